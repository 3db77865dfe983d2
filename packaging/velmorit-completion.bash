# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# Bash completion for velmorit-capture, velmorit-plot and velmorit-sim,
# installed once under each program's name.
#
# The options, and what each option's value is, come from the program's own
# --help, so an option added there needs nothing here: a value shown as
# <file> completes file names, <port> serial devices and the port numbers
# pinned to one, and a value whose description says "one of A, B, C" those
# choices (velmorit-capture's speeds). An argument listed as log completes
# file names, one listed as device serial devices.

# Prints the options and arguments that the help of program $1 lists, one a
# line: "option US NAMES US VALUE US DESCRIPTION" (NAMES separated by
# spaces, VALUE empty for an option without one) and "argument US NAME",
# the fields parted by the unit separator (octal 037), which no help
# holds and which, unlike a tab, read does not merge when a field is empty.
_velmorit_help_table()
{
    "$1" --help 2> /dev/null | awk '
        function flush() {
            if (names != "")
                printf "option\037%s\037%s\037%s\n", names, value, description
            names = ""
        }
        /^Options:$/ { flush(); section = "options"; next }
        /^Arguments:$/ { flush(); section = "arguments"; next }
        /^[^ ]/ { flush(); section = ""; next }
        section == "options" && /^  -/ {
            flush()
            rest = substr($0, 3)
            value = ""
            while (match(rest, /^-[-A-Za-z0-9]+/)) {
                names = names (names == "" ? "" : " ") substr(rest, 1, RLENGTH)
                rest = substr(rest, RLENGTH + 1)
                if (substr(rest, 1, 2) != ", ")
                    break
                rest = substr(rest, 3)
            }
            if (match(rest, /^ <[^>]+>/)) {
                value = substr(rest, 3, RLENGTH - 3)
                rest = substr(rest, RLENGTH + 1)
            }
            sub(/^ +/, "", rest)
            description = rest
            next
        }
        section == "options" && /^   / {
            line = $0
            sub(/^ +/, "", line)
            description = description " " line
            next
        }
        section == "arguments" && /^  [^ ]/ { printf "argument\037%s\n", $1 }
        END { flush() }'
}

# Serial devices present, in the order the program counts them.
_velmorit_devices()
{
    local device devices=()
    for device in /dev/ttyACM* /dev/ttyUSB* /dev/ttyS* /dev/serial/by-id/* /dev/serial/by-path/*; do
        [ -e "$device" ] && devices+=("$device")
    done
    printf '%s\n' "${devices[@]}"
}

# The port numbers the pins file gives a device, as in COM3=/dev/ttyUSB0.
_velmorit_pinned_ports()
{
    local pins="${XDG_CONFIG_HOME:-$HOME/.config}/velmorit/ports.ini"
    [ -r "$pins" ] || return 0
    awk '
        /^[ \t]*\[/ { section = $0; gsub(/[ \t]/, "", section); next }
        section == "[Ports]" && match($0, /^[ \t]*[Cc][Oo][Mm][0-9]+[ \t]*=[ \t]*[^ \t\r]/) {
            number = $0
            sub(/^[ \t]*[Cc][Oo][Mm]/, "", number)
            sub(/[^0-9].*/, "", number)
            print number + 0
        }' "$pins"
}

# Completes $cur as a serial device, or as a path once it holds a "/"
# (a pseudo-terminal, a link of one's own); with "ports", also as a
# pinned port number.
_velmorit_complete_device()
{
    local choices
    choices="$(_velmorit_devices)"
    [ "$1" = ports ] && choices="$(_velmorit_pinned_ports)"$'\n'"$choices"
    local IFS=$'\n'
    COMPREPLY=($(compgen -W "$choices" -- "$cur"))
    if [[ $cur == */* ]]; then
        _filedir
    fi
}

_velmorit()
{
    local cur prev words cword split
    _init_completion -s || return

    local table
    table="$(_velmorit_help_table "$1")"
    [ -n "$table" ] || return 0

    # The value of the option before, or after its "=".
    local kind names value description
    if [[ $prev == -* ]]; then
        while IFS=$'\037' read -r kind names value description; do
            [ "$kind" = option ] || continue
            [[ " $names " == *" $prev "* ]] || continue
            [ -n "$value" ] || break
            case "$value" in
                file) _filedir ;;
                port) _velmorit_complete_device ports ;;
                *)
                    if [[ $description == *"one of "* ]]; then
                        local choices="${description#*one of }"
                        choices="${choices%%.*}"
                        COMPREPLY=($(compgen -W "${choices//,/ }" -- "$cur"))
                    fi
                    ;;
            esac
            return 0
        done <<< "$table"
    fi
    $split && return 0

    if [[ $cur == -* ]]; then
        local options=()
        while IFS=$'\037' read -r kind names value description; do
            [ "$kind" = option ] && options+=($names)
        done <<< "$table"
        COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))
        return 0
    fi

    local argument
    argument="$(sed -n 's/^argument\o037//p' <<< "$table" | head -n 1)"
    case "$argument" in
        log | file) _filedir ;;
        device) _velmorit_complete_device ;;
    esac
}
complete -F _velmorit velmorit-capture velmorit-plot velmorit-sim
