#!/usr/bin/env bash
# Checks a 32-bit Windows driver library of ours the way the binding will use
# it: every one of the 96 entry points exported under its plain name (as
# GetProcAddress asks for it), each defined __stdcall (decorated _Name@N: the
# callee pops N bytes of arguments), and every definition of a name (the stub
# and the library's own) popping the same number of bytes.
#   scripts/check-stdcall-exports.sh OBJDUMP DLL
set -euo pipefail
objdump="$1" dll="$2"
exports=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^[ \t]*\[/ {print $NF}')
symbols=$("$objdump" -t "$dll" | awk '/\(scl +2\)/ {print $NF}')
# X(ret, Name, ...) and XN(ret, Name, ...); XH(X, ret, Member, ...) is UsbK_Member.
names=$(sed -n -e 's/^ *XN\{0,1\}(\([A-Z_]*\), \([A-Za-z0-9_]*\),.*/\2/p' \
               -e 's/^ *XH(X, \([A-Z_]*\), \([A-Za-z0-9_]*\),.*/UsbK_\2/p' "$(dirname "$0")/../usblink/usbk_api.h")
[ "$(wc -w <<<"$names")" -eq 96 ] || { echo "expected 96 entry points in usbk_api.h"; exit 1; }
bad=0
for name in $names; do
  if ! grep -qx "$name" <<<"$exports"; then echo "$dll: $name not exported under its plain name"; bad=1; continue; fi
  if grep -qx "_${name}" <<<"$symbols"; then echo "$dll: $name has a definition without __stdcall"; bad=1; fi
  pops=$(grep -E "^_${name}@[0-9]+$" <<<"$symbols" | sed 's/.*@//' | sort -u)
  if [ -z "$pops" ]; then echo "$dll: $name is not __stdcall"; bad=1
  elif [ "$(wc -l <<<"$pops")" -ne 1 ]; then echo "$dll: $name defined with different argument sizes:" $pops; bad=1
  fi
done
[ $bad -eq 0 ] && echo "$dll: 96 entry points, plain names, __stdcall"
exit $bad
