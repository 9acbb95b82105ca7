#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests of the Windows build:
#   scripts/wine-run.sh WINE-LOADER PREFIX PROGRAM [ARGUMENTS...]
# The prefix (unless WINEPREFIX is set) is made once, under a lock, so that
# tests started in parallel do not all boot it. No window system is needed.
set -euo pipefail
wine="$1" prefix="$2"
shift 2
export WINEPREFIX="${WINEPREFIX:-$prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
booted="$WINEPREFIX/.vtconf-booted"
if [ ! -f "$booted" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (flock 9; [ -f "$booted" ] || { "$wine" wineboot -i >/dev/null 2>&1 && touch "$booted"; }) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
