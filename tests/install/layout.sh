# What an install holds, for the install and package tests; source it.

# Prints, one a line and sorted, every file an install of the programs
# "$@" holds, relative to its prefix.
expected_files() {
    local program size
    for program in "$@"; do
        echo "bin/$program"
        echo "share/man/man1/$program.1.gz"
    done
    for size in 32 64 128 256; do
        echo "share/icons/hicolor/${size}x$size/apps/velmorit.png"
    done
    echo "share/applications/velmorit.desktop"
    echo "share/applications/io.github.velmorit.velmorit.waveforms.desktop"
    echo "share/metainfo/org.velmorit.velmorit.metainfo.xml"
}

# Prints the files under $1, relative to it, sorted like expected_files.
present_files() {
    (cd "$1" && find . -type f -o -type l) | sed 's|^\./||'
}

# Fails, listing the differences, unless the files under $1 are exactly
# those expected for the programs after it.
check_files() {
    local root="$1"
    shift
    local differences
    differences="$(diff <(expected_files "$@" | LC_ALL=C sort) <(present_files "$root" | LC_ALL=C sort))" && return 0
    echo "FAIL: $root does not hold exactly the expected files (< missing, > unexpected):"
    echo "$differences"
    return 1
}
