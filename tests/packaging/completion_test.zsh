#!/usr/bin/env zsh
# The zsh completion of vtconf-cli and vtconf-report on the built programs,
# its calls to zsh's completion system (compadd, _files, compset) recorded.
#   completion_test.zsh COMPLETION-DIR PROGRAM-DIR
emulate -L zsh
setopt pipe_fail
fpath=($1 $fpath)
autoload -Uz _vtconf
path=($2 $path)
integer failures=0

work=$(mktemp -d)
trap 'rm -rf $work' EXIT
cd $work || exit 1
export VTCONF_RECORDS=$work/records.sqlite XDG_RUNTIME_DIR=$work VDOSIM_DEVICES=2

typeset -a offered
compadd() { [[ $1 == -S ]] && shift 2; [[ $1 == -- ]] && shift; offered+=("$@") }
_files() { offered+=("<files>") }
compset() { }

# LINE (the cursor at its end) offers WORDS, in this order.
expect() {
  local line=$1 expected=$2
  local -a words=(${(z)line})
  [[ $line == *' ' ]] && words+=("")
  local CURRENT=${#words} PREFIX=${words[-1]}
  offered=()
  _vtconf
  [[ "${offered[*]}" == $expected ]] || { print "FAIL: '$line' offers '${offered[*]}', not '$expected'"; (( failures++ )) }
}

expect "vtconf-cli settings " "show set save load"
expect "vtconf-cli settings set weighting=" "weighting=A weighting=C weighting=Z"
expect "vtconf-cli settings set hist" "history="
expect "vtconf-cli log --weighting " "A C Z"
expect "vtconf-cli --simulator --serial " "012345 012346"
expect "vtconf-cli settings save " "<files>"
expect "vtconf-report --lang " "pl en"
expect "vtconf-report " "<files>"

(( failures == 0 )) && print "zsh completion: ok"
exit $(( failures > 0 ))
