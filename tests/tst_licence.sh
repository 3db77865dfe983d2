#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# Every source, script and CMake file of the tree names its licence and its
# copyright holders in its first lines, so that a file copied out alone
# still says under which terms it may be used.
set -u
root="$1"
cd "$root" || exit 1
if ! command -v git > /dev/null; then
    echo "SKIP: git is not installed (scripts/test installs it), so the tree's own files cannot be told from others"
    exit 77
fi
if ! files="$(git ls-files 2> /dev/null)"; then
    # git's own reason: not a checkout, or one it does not trust (owned by
    # another user), ...
    echo "SKIP: git ls-files in $root: $(git ls-files 2>&1 > /dev/null | head -n 1)"
    exit 77
fi

failures=0
while IFS= read -r file; do
    [ -f "$file" ] || continue
    case "$file" in
        *.cpp | *.h | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.sh | *.py | *.bash) ;;
        *) head -c 2 "$file" | grep -q '^#!' || continue ;;
    esac
    opening="$(head -n 4 "$file")"
    if ! grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' <<< "$opening" \
        || ! grep -q 'Copyright the Velmorit authors' <<< "$opening"; then
        echo "FAIL: $file does not open with its licence and copyright lines"
        failures=$((failures + 1))
    fi
done <<< "$files"
[ "$failures" -eq 0 ] && echo "every source, script and CMake file names its licence"
[ "$failures" -eq 0 ]
