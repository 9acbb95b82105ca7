#!/usr/bin/env bash
# The manual pages made from the programs' help: every command, option and
# setting name the help lists is in the page, every environment variable the
# programs read is in a page, and man reads each page without a warning.
#   man_pages_test.sh SOURCE-DIR BUILD-DIR
set -uo pipefail
src=$1 build=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A page as plain text: roff's escaped hyphens and font changes undone.
text_of() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(em/-/g' "$build/packaging/$1.1"; }
# The option words of a help text's option lists ("  --name ARG  what").
options_in() { sed -n 's/^  \(--*[a-z][a-z0-9-]*\).*/\1/p'; }

check_page() {  # PAGE WORD...: each WORD is in the page
    local page=$1 text word
    shift
    text=$(text_of "$page") || { fail "$page.1 missing"; return; }
    for word in "$@"; do
        grep -qF -- "$word" <<<"$text" || fail "$page.1 lacks '$word'"
    done
}

for program in vtconf vtconf-cli vtconf-report; do
    [ -f "$build/packaging/$program.1" ] || { fail "$program.1 was not made"; continue; }
    mapfile -t words < <("$build/$program" --help 2>/dev/null | options_in)
    [ ${#words[@]} -ge 3 ] || fail "$program --help lists no options"
    check_page "$program" "${words[@]}"
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$build/packaging/$program.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $program.1: $warnings"
done

# vtconf-cli: each command with its own options and the settings' names.
cli=$build/vtconf-cli
mapfile -t commands < <("$cli" --help | sed -n '/^Commands:$/,/^$/s/^  \([^ ]*\( [^ ][^ ]*\)\{0,1\}\)  .*/\1/p')
[ ${#commands[@]} -ge 10 ] || fail "vtconf-cli --help lists ${#commands[@]} commands"
for command in "${commands[@]}"; do
    # shellcheck disable=SC2086  # "settings set" is two words
    mapfile -t words < <("$cli" $command --help | options_in)
    check_page vtconf-cli ".SS \"$command" "${words[@]}"
done
mapfile -t names < <("$cli" settings set --help | sed -n '/^Names and values:$/,$s/^  \([a-z-]*\) .*/\1/p')
[ ${#names[@]} -ge 10 ] || fail "settings set --help lists ${#names[@]} names"
check_page vtconf-cli "${names[@]}"

# Every variable a program reads (getenv, env, or a constant named ...Env),
# tests aside, is described in at least one page; the Windows build's own
# (USERNAME, LOCALAPPDATA, COMPUTERNAME) have no page.
all_pages=$(for p in vtconf vtconf-cli vtconf-report; do text_of "$p" 2>/dev/null; done)
mapfile -t variables < <(cd "$src" && grep -rhoE --include='*.cpp' --include='*.h' \
    -e 'env\("[A-Z_]+"\)' -e 'Env = "[A-Z_]+"' --exclude-dir=tests --exclude-dir='build*' . |
    grep -oE '"[A-Z_]+"' | tr -d '"' | grep -vxE 'USERNAME|LOCALAPPDATA|COMPUTERNAME' | sort -u)
[ ${#variables[@]} -ge 5 ] || fail "found only ${#variables[@]} environment variables in the sources"
for v in "${variables[@]}"; do
    grep -qE "^\.BR? $v( |\$)" <<<"$all_pages" || fail "no page describes $v"
done

[ $failures -eq 0 ] && echo "manual pages: ${#commands[@]} commands, ${#variables[@]} variables: ok"
exit $((failures > 0))
