#!/usr/bin/env bash
# Checks the bash completion of sumbrix: options, and file names after -@ and -v and as the
# file specification, in a scratch folder. Usage: test-completion.sh COMPLETION-FILE
set -euo pipefail
source "$1"
compopt() { :; }  # only valid while readline completes; not needed here
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir sub
touch list.txt sums.txt 'two words.txt'

fails=0
# Completes the words given (the last one is completed) and compares the sorted replies.
expect() {
    local want=$1
    shift
    COMP_WORDS=(sumbrix "$@")
    COMP_CWORD=$#
    _sumbrix
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|')
    if [[ $got != "$want" ]]; then
        echo "FAIL: sumbrix $* -> '$got', expected '$want'"
        fails=$((fails + 1))
    fi
}

expect '-crc'                                  -c
expect '-@|-crc|-md5|-o|-r|-sha512|-v'         -
expect '-md5'                                  -r -m
expect '-@list.txt '                           -@l
expect '-vsub/|-vsums.txt '                    -vs
expect '-@two\ words.txt '                     -@t
expect 'list.txt|sub|sums.txt|two words.txt'   -sha512 ''
expect 'sub|sums.txt'                          s

[[ $fails -eq 0 ]] && echo "completion: all cases pass"
exit "$fails"
