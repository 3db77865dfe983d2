#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The scripts' handling of the MinGW kit (scripts/windows.sh), on a small
# stand-in for its tarball: a missing kit skips the Windows part in one
# line, a damaged one fails in one line and leaves nothing half unpacked or
# half built, a good one is unpacked once and again only when what is
# unpacked differs from it.
set -uo pipefail
root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The stand-in: every file the scripts require, with a line in each.
source "$root/scripts/lib.sh"
set +e
source "$root/scripts/windows.sh"
mkdir -p "$work/src/velmorit-mingw-kit"
for file in "${_KIT_FILES[@]}"; do
    mkdir -p "$(dirname "$work/src/velmorit-mingw-kit/$file")"
    echo "$file" > "$work/src/velmorit-mingw-kit/$file"
done
tar -C "$work/src" -cJf "$work/good.tar.xz" velmorit-mingw-kit
head -c "$(($(stat -c %s "$work/good.tar.xz") / 2))" "$work/good.tar.xz" > "$work/cut.tar.xz"
tar -C "$work/src" -cJf "$work/lacking.tar.xz" --exclude=Qt6SerialPort.dll velmorit-mingw-kit

# Runs windows_kit in a shell of its own for the tarball $1 and the folder
# $2; sets status and problem.
kit() {
    problem="$(VELMORIT_KIT_TARBALL="$1" VELMORIT_KIT="$2" bash -c '
        source "$0/scripts/lib.sh"; source "$0/scripts/windows.sh"
        status=0; windows_kit > /dev/null || status=$?; echo "$VELMORIT_KIT_PROBLEM"; exit $status' "$root")"
    status=$?
}

one_line() {
    [ -n "$1" ] && [ "$(wc -l <<<"$1")" -eq 1 ]
}

# Missing, damaged, lacking: each refused with its reason, nothing left.
while IFS='|' read -r name tarball folder want words; do
    rm -rf "$work/opt"
    mkdir -p "$work/opt"
    if [ "$folder" = lacking ]; then
        cp -r "$work/src/velmorit-mingw-kit" "$work/opt/"
        rm "$work/opt/velmorit-mingw-kit/bin/libzlib.dll"
    fi
    kit "$tarball" "$work/opt/velmorit-mingw-kit"
    if [ "$status" -ne "$want" ] || ! one_line "$problem" || ! grep -qF -- "$words" <<<"$problem"; then
        fail "$name: status $status, \"$problem\"; expected $want and \"$words\""
    fi
    if [ "$folder" != lacking ] && [ -n "$(ls -A "$work/opt")" ]; then
        fail "$name: left $(ls -A "$work/opt" | tr '\n' ' ')in the kit's parent folder"
    fi
done <<EOF
no tarball, no folder|$work/none.tar.xz|none|1|there is no Windows kit, neither $work/none.tar.xz nor
a tarball cut short|$work/cut.tar.xz|none|2|The Windows kit $work/cut.tar.xz is damaged: 
a tarball lacking a DLL|$work/lacking.tar.xz|none|2|it lacks velmorit-mingw-kit/bin/Qt6SerialPort.dll.
no tarball, an unpacked kit lacking a DLL|$work/none.tar.xz|lacking|2|it lacks bin/libzlib.dll
EOF

# A good tarball: unpacked, then left alone while the folder holds it, and
# unpacked again over a file that was changed since.
rm -rf "$work/opt"
mkdir -p "$work/opt"
kit "$work/good.tar.xz" "$work/opt/velmorit-mingw-kit"
if [ "$status" -ne 0 ] || ! cmp -s "$work/src/velmorit-mingw-kit/bin/Qt6Core.dll" "$work/opt/velmorit-mingw-kit/bin/Qt6Core.dll"; then
    fail "a good tarball: status $status, \"$problem\", or not unpacked"
fi
inode="$(stat -c %i "$work/opt/velmorit-mingw-kit")"
kit "$work/good.tar.xz" "$work/opt/velmorit-mingw-kit"
if [ "$status" -ne 0 ] || [ "$(stat -c %i "$work/opt/velmorit-mingw-kit")" != "$inode" ]; then
    fail "an unpacked kit the same as its tarball was unpacked again"
fi
echo changed > "$work/opt/velmorit-mingw-kit/bin/Qt6Core.dll"
kit "$work/good.tar.xz" "$work/opt/velmorit-mingw-kit"
if [ "$status" -ne 0 ] || ! cmp -s "$work/src/velmorit-mingw-kit/bin/Qt6Core.dll" "$work/opt/velmorit-mingw-kit/bin/Qt6Core.dll"; then
    fail "an unpacked kit with a changed file was not unpacked again"
fi
# A damaged tarball over a kit unpacked before: the old kit is kept whole.
kit "$work/cut.tar.xz" "$work/opt/velmorit-mingw-kit"
if [ "$status" -ne 2 ] || [ "$(ls -A "$work/opt")" != velmorit-mingw-kit ] \
    || ! cmp -s "$work/src/velmorit-mingw-kit/bin/Qt6Core.dll" "$work/opt/velmorit-mingw-kit/bin/Qt6Core.dll"; then
    fail "a damaged tarball over an unpacked kit: status $status, or the kit was touched"
fi

# The scripts: scripts/package --windows makes nothing from a damaged kit,
# and the Windows part of scripts/test skips without one, each in one line.
rm -rf "$work/opt" "$work/package"
err="$(VELMORIT_KIT_TARBALL="$work/cut.tar.xz" VELMORIT_KIT="$work/opt/velmorit-mingw-kit" \
    VELMORIT_PACKAGE_BUILD="$work/package" bash "$root/scripts/package" --windows 2>&1 > /dev/null)"
status=$?
if [ "$status" -ne 1 ] || ! one_line "$err" || [[ "$err" != "No Windows package made: The Windows kit "*" is damaged: "* ]] \
    || [ -e "$work/package" ] || [ -e "$work/opt" ]; then
    fail "scripts/package --windows with a damaged kit: status $status, \"$err\", or something made"
fi
out="$(VELMORIT_KIT_TARBALL="$work/none.tar.xz" VELMORIT_KIT="$work/opt/velmorit-mingw-kit" \
    bash -c 'source "$0/scripts/lib.sh"; source "$0/scripts/windows.sh"; windows_part' "$root" 2>&1)"
status=$?
if [ "$status" -ne 0 ] || ! one_line "$out" || [[ "$out" != "Skipped the Windows part: there is no Windows kit, "* ]]; then
    fail "the Windows part without a kit: status $status, \"$out\""
fi

[ "$failures" -eq 0 ] && echo "the kit is refused, skipped or unpacked as it should be"
[ "$failures" -eq 0 ]
