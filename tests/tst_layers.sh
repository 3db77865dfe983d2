#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The layers run one way only. Every target sees the whole source root, so a
# header from the wrong layer would compile; this finds it by the path each
# include names.
set -u
root="$1"
cd "$root" || exit 1

# A folder, and the folders its code may include from besides its own.
# The simulator's scope never shares the program's decoding; only its replay
# reads saved logs, through format/.
rules=(
    "format:"
    "judge:format"
    "comm:"
    "cli:"
    "poll:comm format"
    "ui:poll comm format cli"
    "capture:poll comm format judge cli"
    "plot:format judge cli"
    "sim:cli"
    "sim/replay:format"
)

failures=0
for rule in "${rules[@]}"; do
    folder="${rule%%:*}"
    allowed=" $folder ${rule#*:} "
    # Files of the folder itself, not of a subfolder that has a rule of its own.
    while IFS= read -r line; do
        file="${line%%:*}"
        case "$file" in sim/replay/*) [ "$folder" = sim ] && continue ;; esac
        target="$(sed -E 's/.*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/' <<< "$line")"
        case "$target" in */*) ;; *) continue ;; esac
        layer="${target%%/*}"
        [ "$folder" = sim/replay ] && [ "${target#sim/replay/}" != "$target" ] && continue
        case "$allowed" in
            *" $layer "*) ;;
            *) echo "FAIL: $line: $folder/ may not include from $layer/"; failures=$((failures + 1)) ;;
        esac
    done < <(grep -rn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$folder" --include='*.h' --include='*.cpp')
done
[ "$failures" -eq 0 ] && echo "every include runs down the layers"
[ "$failures" -eq 0 ]
