#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# What scripts/test runs under Wine, in a mount namespace of its own (unshare
# -m, as root): the suites through ctest, the end-to-end checks and the
# installer's. VELMORIT_BUILD is the Linux tree, VELMORIT_WINDOWS_BUILD the
# Windows one, built and packed.
source "$(dirname "$0")/../../scripts/lib.sh"
source "$VELMORIT_ROOT/scripts/windows.sh"

mask_serial_devices

# One prefix for the whole run: its first start takes some 30 seconds.
fresh_wine_prefix "$VELMORIT_WINDOWS_BUILD/wineprefix"
# COM9, for the end-to-end checks. Wine's mount manager reads the links in
# dosdevices when the prefix's wineserver starts, and a COM link made while
# it runs opens as no device ("file not found"); it follows a link's chain
# at every open, though. So COM9 is made now, while no wineserver runs,
# and leads through com9-line, which each check points at its simulator.
ln -sfn /dev/null "$WINEPREFIX/com9-line"
ln -sfn "$WINEPREFIX/com9-line" "$WINEPREFIX/dosdevices/com9"
trap '"$(dirname "$VELMORIT_WINE")/wineserver" -k > /dev/null 2>&1 || true' EXIT

status=0
(cd "$VELMORIT_WINDOWS_BUILD" && QT_QPA_PLATFORM=offscreen ctest --no-tests=error --output-on-failure --timeout 300 -j4) \
    || status=1
bash "$VELMORIT_ROOT/tests/windows/endtoend.sh" "$VELMORIT_WINDOWS_BUILD/endtoend" || status=1
bash "$VELMORIT_ROOT/tests/windows/plot-console.sh" "$VELMORIT_WINDOWS_BUILD/plot-console" || status=1
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$VELMORIT_WINDOWS_BUILD/CMakeCache.txt")"
bash "$VELMORIT_ROOT/packaging/windows/installer-check" "$VELMORIT_WINDOWS_BUILD/velmorit-$version-win64.exe" \
    "$VELMORIT_WINDOWS_BUILD/velmorit-$version-win64.zip" "$version" || status=1
exit "$status"
