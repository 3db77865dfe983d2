#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The installed bash completion: each program's file, loaded as
# bash-completion loads it, completes that program, and the completions
# that matter come out for the installed programs: options from their
# --help, the speeds for -b, files for -o and -c, serial devices and pinned
# port numbers for -p, a log file or a device as the argument.
#
# Usage: tst_completion.sh PREFIX "PROGRAM..."
set -uo pipefail

prefix="$1"
read -r -a programs <<< "$2"
helpers=/usr/share/bash-completion/bash_completion
if [ ! -f "$helpers" ]; then
    echo "FAIL: bash-completion is not installed (scripts/test installs it)"
    exit 1
fi

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder/config/velmorit" "$folder/work/logs"
touch "$folder/work/night.csv" "$folder/work/commands.txt"
cat > "$folder/config/velmorit/ports.ini" << 'EOF'
; the bench
[Ports]
COM1=/dev/null
COM2=
 COM12 = /dev/null
[Other]
COM5=/dev/null
EOF

# Completes the words after the program (the last one being completed)
# with the program's installed file in a bash of its own; prints the
# choices, one a line, sorted.
complete_words() {
    local program="$1"
    shift
    (cd "$folder/work" && env -i PATH="$PATH" HOME="$folder" XDG_CONFIG_HOME="$folder/config" LC_ALL=C \
        bash --norc --noprofile -c '
        source "$1" || exit 1
        source "$2" || exit 1
        shift 2
        # As bash itself calls it: the completion the file set for the name.
        function=$(complete -p "$(basename "$1")" 2> /dev/null | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        [ -n "$function" ] || { echo "no completion for $(basename "$1")" >&2; exit 1; }
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' \
        bash "$helpers" "$prefix/share/bash-completion/completions/$program" "$prefix/bin/$program" "$@")
}

# check PROGRAM "EXPECTED" WORD...: the completions, joined by spaces.
check() {
    local program="$1" expected="$2"
    shift 2
    local got
    got="$(complete_words "$program" "$@" | xargs)"
    [ "$got" = "$expected" ] || fail "$program $*<TAB>: \"$got\", expected \"$expected\""
}

# Serial devices of this machine, for the cases that list them all.
devices="$(ls -d /dev/ttyACM* /dev/ttyUSB* /dev/ttyS* /dev/serial/by-id/* /dev/serial/by-path/* 2> /dev/null | LC_ALL=C sort | xargs)"
sorted() { printf '%s\n' "$@" | LC_ALL=C sort | xargs; }

for program in "${programs[@]}"; do
    [ "$program" = velmorit ] && continue
    [ -f "$prefix/share/bash-completion/completions/$program" ] || fail "no completion installed for $program"
done

if [[ " ${programs[*]} " == *" velmorit-capture "* ]]; then
    check velmorit-capture "110 115200 1200 14400 19200 2400 300 38400 4800 56000 57600 600 9600" -b ""
    check velmorit-capture "9600" --baud=96
    check velmorit-capture "night.csv" -o ni
    check velmorit-capture "commands.txt" --commands co
    check velmorit-capture "logs" -o lo
    check velmorit-capture "$(sorted 1 12 $devices)" -p ""
    check velmorit-capture "/dev/null" --port /dev/nu
    check velmorit-capture "--timeout" --ti
    check velmorit-capture "--quiet" -q --qu
    check velmorit-capture "" --repeat ""
fi
if [[ " ${programs[*]} " == *" velmorit-plot "* ]]; then
    check velmorit-plot "night.csv" ni
    check velmorit-plot "night.csv" -o ni
    check velmorit-plot "--per-page" --per
    check velmorit-plot "" --blocks ""
    check velmorit-plot "flattop hann rect" --spectrum --window ""
    check velmorit-plot "flattop" --window f
    check velmorit-plot "csv json junit png sr svg text" --format ""
    check velmorit-plot "sr svg" --format s
    check velmorit-plot "long wide" --layout ""
    check velmorit-plot "json junit" --limits rig.limits --report ""
fi
if [[ " ${programs[*]} " == *" velmorit-sim "* ]]; then
    check velmorit-sim "--replay --reply-gap" --re
    check velmorit-sim "night.csv" --replay ni
    check velmorit-sim "/dev/null" /dev/nu
    check velmorit-sim "$devices" ""
    check velmorit-sim "" --baud ""
fi

[ "$failures" -eq 0 ]
