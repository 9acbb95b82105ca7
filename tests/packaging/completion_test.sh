#!/usr/bin/env bash
# The bash completion of vtconf-cli and vtconf-report, called as bash calls it
# (COMP_WORDS, COMP_CWORD, COMP_LINE, COMP_POINT) on the built programs: the
# words each line completes to, with their files and the virtual dosimeters'
# serials.
#   completion_test.sh COMPLETION-FILE PROGRAM-DIR
set -uo pipefail
completion=$1 programs=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch day.csv shift.vtu notes.txt
# The virtual dosimeters' records and locks stay here.
export PATH=$programs:$PATH VTCONF_RECORDS=$work/records.sqlite XDG_RUNTIME_DIR=$work VDOSIM_DEVICES=2

# shellcheck source=/dev/null
source "$completion"
for program in vtconf-cli vtconf-report; do
    [ "$(complete -p "$program")" = "complete -F _vtconf_complete $program" ] ||
        fail "no completion for $program: $(complete -p "$program" 2>&1)"
done

# LINE (the cursor at its end) completes to WORDS, in this order.
expect() {
    local line=$1 expected=$2
    COMP_LINE=$line COMP_POINT=${#line}
    # Split as bash splits: at blanks and after its word-break characters.
    read -ra COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *[[:space:]] || $line == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _vtconf_complete "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ "${COMPREPLY[*]}" = "$expected" ] || fail "'$line' completes to '${COMPREPLY[*]}', not '$expected'"
}

expect "vtconf-cli " "list prepare status settings clock start stop memory format calibrate records log"
expect "vtconf-cli settings s" "show set save"
expect "vtconf-cli settings set weighting=" "A C Z"
expect "vtconf-cli settings set start-mode=b" "button"
expect "vtconf-cli settings set weigh" "weighting="
expect "vtconf-cli settings set logger-st" "logger-start-trigger= logger-stop-trigger= logger-start-level= logger-stop-level="
expect "vtconf-cli log --time-constant " "fast slow impulse"
expect "vtconf-cli log --time-constant=i" "impulse"
expect "vtconf-cli log --ou" "--output"
expect "vtconf-cli log --output=d" "day.csv"
expect "vtconf-cli --simulator --serial " "012345 012346"
expect "vtconf-cli --simulator --serial=012346" "012346"
expect "vtconf-cli --simulator prepare --serial 012345 --serial 0" "012345 012346"
expect "vtconf-cli settings load s" "shift.vtu"
expect "vtconf-cli status " ""
expect "vtconf-report --lang " "pl en"
expect "vtconf-report d" "day.csv"
expect "vtconf-report day.csv --f" "--force"

[ $failures -eq 0 ] && echo "bash completion: ok"
exit $((failures > 0))
