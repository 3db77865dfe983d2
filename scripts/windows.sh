# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The Windows build's helpers for scripts/test and scripts/package: the MinGW
# kit, the cross-built tree and the Wine prefix. Source it after lib.sh.

# The kit's CMake and pkg-config files name this folder: unpacked anywhere
# else, they point back here.
VELMORIT_KIT="${VELMORIT_KIT:-/opt/velmorit-mingw-kit}"
VELMORIT_KIT_TARBALL="${VELMORIT_KIT_TARBALL:-$VELMORIT_ROOT/../shared/windows/velmorit-mingw-kit.tar.xz}"
VELMORIT_WINDOWS_BUILD="${VELMORIT_WINDOWS_BUILD:-$VELMORIT_ROOT/build-windows}"
# Debian's wine64 puts its loader here, not on the PATH.
VELMORIT_WINE="${VELMORIT_WINE:-/usr/lib/wine/wine64}"
VELMORIT_KIT_PROBLEM=

# What the Windows build cannot do without: the toolchain, the libraries the
# programs link and the plugins they load.
_KIT_FILES=(mingw.cmake bin/qt-cmake lib/cmake/Qt6/qt.toolchain.cmake lib/pkgconfig/fftw3.pc
    include/zlib.h bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6SerialPort.dll
    bin/Qt6Svg.dll bin/Qt6Test.dll bin/libfftw3-3.dll bin/libzlib.dll bin/libstdc++-6.dll
    bin/libgcc_s_seh-1.dll bin/libwinpthread-1.dll plugins/platforms/qwindows.dll
    plugins/platforms/qoffscreen.dll plugins/styles/qwindowsvistastyle.dll)

# Prints the first of the kit's files that the folder $1 lacks; fails when it
# lacks none.
_kit_lacks() {
    local file
    for file in "${_KIT_FILES[@]}"; do
        if [ ! -s "$1/$file" ]; then
            echo "$file"
            return 0
        fi
    done
    return 1
}

# Makes the kit ready in $VELMORIT_KIT, from the tarball when that is there
# and the folder does not hold what the tarball holds. Returns 0 when the kit
# is ready; 1 when there is none, 2 when it is damaged, with the reason in
# one line in VELMORIT_KIT_PROBLEM. A damaged tarball leaves the folder as it
# was: it is unpacked beside it and put in place whole.
windows_kit() {
    local tarball="$VELMORIT_KIT_TARBALL" lacking err
    if [ ! -e "$tarball" ]; then
        if [ ! -e "$VELMORIT_KIT" ]; then
            VELMORIT_KIT_PROBLEM="there is no Windows kit, neither $tarball nor $VELMORIT_KIT"
            return 1
        fi
        if lacking="$(_kit_lacks "$VELMORIT_KIT")"; then
            VELMORIT_KIT_PROBLEM="The Windows kit in $VELMORIT_KIT is damaged: it lacks $lacking (and there is no $tarball)."
            return 2
        fi
        return 0
    fi
    # xz checks the stream's own checksums; a cut or altered tarball fails here.
    if ! err="$(xz -t -- "$tarball" 2>&1)"; then
        VELMORIT_KIT_PROBLEM="The Windows kit $tarball is damaged: ${err//$'\n'/ }"
        return 2
    fi
    local listing file
    if ! listing="$(tar -tJf "$tarball" 2>&1)"; then
        VELMORIT_KIT_PROBLEM="The Windows kit $tarball is damaged: ${listing//$'\n'/ }"
        return 2
    fi
    for file in "${_KIT_FILES[@]}"; do
        if ! grep -qxF "velmorit-mingw-kit/$file" <<<"$listing"; then
            VELMORIT_KIT_PROBLEM="The Windows kit $tarball is damaged: it lacks velmorit-mingw-kit/$file."
            return 2
        fi
    done
    local parent
    parent="$(dirname "$VELMORIT_KIT")"
    # Unpacked already, and unchanged since (tar compares every file's
    # contents, size and mode).
    if [ "$(basename "$VELMORIT_KIT")" = velmorit-mingw-kit ] && [ -d "$VELMORIT_KIT" ] \
        && tar -C "$parent" -dJf "$tarball" >/dev/null 2>&1; then
        return 0
    fi
    mkdir -p "$parent"
    local new
    new="$(mktemp -d "$parent/.velmorit-mingw-kit.XXXXXX")"
    if ! err="$(tar -C "$new" -xJf "$tarball" 2>&1)"; then
        rm -rf "$new"
        VELMORIT_KIT_PROBLEM="The Windows kit $tarball could not be unpacked into $parent: ${err//$'\n'/ }"
        return 2
    fi
    rm -rf "$VELMORIT_KIT.old"
    if [ -e "$VELMORIT_KIT" ]; then mv "$VELMORIT_KIT" "$VELMORIT_KIT.old"; fi
    mv "$new/velmorit-mingw-kit" "$VELMORIT_KIT"
    rm -rf "$new" "$VELMORIT_KIT.old"
    echo "Unpacked the Windows kit into $VELMORIT_KIT."
}

# Cross-builds the tree in $1 with the kit, extra CMake arguments after it.
build_windows_tree() {
    local dir="$1"
    shift
    PKG_CONFIG_LIBDIR="$VELMORIT_KIT/lib/pkgconfig" "$VELMORIT_KIT/bin/qt-cmake" -S "$VELMORIT_ROOT" -B "$dir" \
        -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORIT_WINE="$VELMORIT_WINE" "$@"
    cmake --build "$dir"
}

# Wine opens the machine's /dev/ttyS* as COM1, COM2...: on virtual machines
# ttyS0 is the console, which the window's port probe would write to. Binds
# /dev/null over them, for the mount namespace of the caller alone (unshare
# -m, as root); Wine still maps them, to nothing. The prefix's wineserver,
# which opens the devices, must start in that namespace.
mask_serial_devices() {
    local device
    for device in /dev/ttyS*; do
        if [ -e "$device" ]; then mount --bind /dev/null "$device"; fi
    done
}

# Makes a fresh Wine prefix in $1 and exports WINEPREFIX for it. Every Wine
# program of the run then shares it and its wineserver: a prefix's first
# start (wineboot) takes some 30 seconds.
fresh_wine_prefix() {
    rm -rf "$1"
    mkdir -p "$(dirname "$1")"
    export WINEPREFIX="$1"
    # No Mono or Gecko to offer, and no menu entries made on this machine's
    # desktop for what the tests install.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export WINEDEBUG="${WINEDEBUG:--all}"
    "$VELMORIT_WINE" wineboot -i
    "$(dirname "$VELMORIT_WINE")/wineserver" -w
}

# The Windows part of scripts/test: with the kit at hand, cross-builds the
# programs and the suites into $VELMORIT_WINDOWS_BUILD and makes the
# installer there, then runs the suites, the end-to-end checks against the
# Linux simulator and the installer's check under Wine, all in a mount
# namespace of their own where the machine's serial devices are /dev/null.
# Without the kit it says in one line why it skipped them; a damaged kit
# fails it, in one line, before anything is built.
windows_part() {
    local kit=0
    windows_kit || kit=$?
    if [ "$kit" -eq 1 ]; then
        echo "Skipped the Windows part: $VELMORIT_KIT_PROBLEM."
        return 0
    elif [ "$kit" -ne 0 ]; then
        echo "$VELMORIT_KIT_PROBLEM" >&2
        return 1
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Skipped the Windows part: it hides the machine's serial ports from Wine in a mount namespace, which takes root."
        return 0
    fi
    ensure_packages "${VELMORIT_WINDOWS_PACKAGES[@]}"
    build_windows_tree "$VELMORIT_WINDOWS_BUILD" -DBUILD_TESTING=ON
    rm -f "$VELMORIT_WINDOWS_BUILD"/velmorit-*-win64.*
    (cd "$VELMORIT_WINDOWS_BUILD" && cpack)
    unshare -m bash "$VELMORIT_ROOT/tests/windows/under-wine.sh"
}
