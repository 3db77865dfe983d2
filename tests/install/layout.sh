# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# What an install holds, for the install and package tests; source it.

# Prints, one a line, every file an install holds, relative to its prefix:
# the window's desktop files named after its AppStream ID $1, and the
# programs after it.
expected_files() {
    local id="$1" program size
    shift
    for program in "$@"; do
        echo "bin/$program"
        echo "share/man/man1/$program.1.gz"
        [ "$program" = velmorit ] || echo "share/bash-completion/completions/$program"
    done
    for size in 32 64 128 256; do
        echo "share/icons/hicolor/${size}x$size/apps/$id.png"
    done
    echo "share/applications/$id.desktop"
    echo "share/applications/velmorit.desktop"
    echo "share/metainfo/$id.metainfo.xml"
    echo "share/doc/velmorit/changelog.gz"
    echo "share/applications/$id.waveforms.desktop"
    echo "share/doc/velmorit/copyright"
    echo "share/doc/velmorit/README.md.gz"
}

# Prints the files under $1, relative to it, sorted like expected_files.
present_files() {
    (cd "$1" && find . -type f -o -type l) | sed 's|^\./||'
}

# Fails, listing the differences, unless the files under $1 are exactly
# those expected for the AppStream ID $2 and the programs after it.
check_files() {
    local root="$1"
    shift
    local differences
    differences="$(diff <(expected_files "$@" | LC_ALL=C sort) <(present_files "$root" | LC_ALL=C sort))" && return 0
    echo "FAIL: $root does not hold exactly the expected files (< missing, > unexpected):"
    echo "$differences"
    return 1
}
