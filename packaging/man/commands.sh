#!/bin/sh
# The COMMANDS section of vtconf-cli(1), for help2man --include: every command
# of "vtconf-cli --help" with its own --help.
#   commands.sh VTCONF-CLI > commands.h2m
set -eu
cli=$1
here=$(dirname "$0")
echo "[COMMANDS]"
"$cli" --help | sed -n '/^Commands:$/,/^$/p' | sed -n 's/^  \([^ ]*\( [^ ][^ ]*\)\{0,1\}\)  .*/\1/p' |
while read -r command; do
    # "settings set" is two words on the command line.
    # shellcheck disable=SC2086
    "$cli" $command --help | awk -f "$here/command-help.awk"
done
