# Tab completion for vtconf-cli and vtconf-report (bash). The candidates come
# from the program itself ("--complete WORD..."), so that this file holds no
# list of commands, options or settings that could fall out of step.

_vtconf_complete() {
    local program=${COMP_WORDS[0]} line=${COMP_LINE:0:COMP_POINT}
    # The words up to the cursor, split at blanks only, so that "weighting="
    # and "--output=day" stay whole.
    local -a words
    read -ra words <<<"$line"
    [[ -z $line || $line == *[[:space:]] ]] && words+=("")
    local typed=${words[-1]}
    # Bash replaces only what follows the typed word's last word-break
    # character (such as '=' or ':'); the candidates are trimmed to match.
    local rest=${typed##*[$COMP_WORDBREAKS]}
    local head=$((${#typed} - ${#rest})) candidate serial
    COMPREPLY=()
    while IFS= read -r candidate; do
        case $candidate in
        :file)
            compopt -o filenames 2>/dev/null
            while IFS= read -r candidate; do COMPREPLY+=("$candidate"); done < <(compgen -f -- "$rest")
            ;;
        :serial)
            # The attached dosimeters, as "vtconf-cli list" shows them.
            local -a list=("$program")
            [[ " ${words[*]} " == *" --simulator "* ]] && list+=(--simulator)
            while read -r serial _; do
                [[ $serial == "$rest"* ]] && COMPREPLY+=("$serial")
            done < <(timeout 10 "${list[@]}" list 2>/dev/null)
            ;;
        *) COMPREPLY+=("${candidate:head}") ;;
        esac
    done < <("$program" --complete "${words[@]:1}" 2>/dev/null)
    # A setting's name goes on to its value without a space.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return 0
}
complete -F _vtconf_complete vtconf-cli vtconf-report
