#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The tree a `cmake --install` made: exactly the expected files; a desktop
# entry and a metainfo file that validate, are named after the AppStream
# ID and point at what is installed; the entry of the old name, hidden from
# the menu and starting the same program; man pages that render cleanly and
# carry the project's version; and a window, started from the tree under
# Xvfb, whose WM_CLASS is the one the entry names, so the desktop groups the
# running window under it.
#
# Usage: tst_installtree.sh PREFIX VERSION APP_ID "PROGRAM..."
set -uo pipefail

prefix="$1"
version="$2"
app_id="$3"
read -r -a programs <<< "$4"
source "$(dirname "$0")/layout.sh"
source "$(dirname "$0")/../support/xsession.sh"

for tool in desktop-file-validate appstreamcli dpkg-parsechangelog groff Xvfb xdotool xprop; do
    if ! command -v "$tool" > /dev/null; then
        echo "FAIL: $tool is not installed (scripts/test installs it)"
        exit 1
    fi
done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

check_files "$prefix" "$app_id" "${programs[@]}" || failures=$((failures + 1))

entry="$prefix/share/applications/$app_id.desktop"
legacy_entry="$prefix/share/applications/velmorit.desktop"
# The value of key $2 in the main group of the desktop entry $1.
entry_value() {
    sed -n '/^\[Desktop Entry\]/,/^\[/p' "$1" | sed -n "s/^$2=//p"
}
# Checks what both entries must hold: they validate, start a program from
# bin/ and show an installed icon.
check_entry() {
    desktop-file-validate "$1" || fail "desktop-file-validate rejects $1"
    [ "$(entry_value "$1" Name)" = "GDS-1062 Velmorit" ] || fail "$1: the Name is \"$(entry_value "$1" Name)\""
    [ "$(entry_value "$1" Terminal)" = false ] || fail "$1 does not say Terminal=false"
    local program icon
    program="$(entry_value "$1" Exec)"
    program="${program%% *}"
    [ -x "$prefix/bin/$program" ] || fail "$1 starts \"$program\", which is not in bin/"
    icon="$(entry_value "$1" Icon)"
    [ -f "$prefix/share/icons/hicolor/32x32/apps/$icon.png" ] || fail "$1: the icon \"$icon\" is not installed"
}
if [ -f "$entry" ]; then
    check_entry "$entry"
    [ "$(entry_value "$entry" NoDisplay)" != true ] || fail "$entry is hidden from the menu"
fi
if [ -f "$legacy_entry" ]; then
    check_entry "$legacy_entry"
    [ "$(entry_value "$legacy_entry" NoDisplay)" = true ] || fail "$legacy_entry shows in the menu beside $entry"
    [ "$(entry_value "$legacy_entry" Exec)" = "$(entry_value "$entry" Exec)" ] \
        || fail "$legacy_entry starts \"$(entry_value "$legacy_entry" Exec)\", $entry \"$(entry_value "$entry" Exec)\""
fi

# The live view's entry: velmorit-plot --show on the file it is given.
waveforms="$prefix/share/applications/$app_id.waveforms.desktop"
if [ -f "$waveforms" ]; then
    desktop-file-validate "$waveforms" || fail "desktop-file-validate rejects $waveforms"
    name="$(sed -n 's/^Name=//p' "$waveforms")"
    [ "$name" = "Velmorit Waveforms" ] || fail "the live view's entry is named \"$name\""
    command="$(sed -n 's/^Exec=//p' "$waveforms")"
    [ "$command" = "velmorit-plot --show %f" ] || fail "the live view's entry runs \"$command\""
    [ -x "$prefix/bin/velmorit-plot" ] || fail "velmorit-plot is not in bin/"
    icon="$(sed -n 's/^Icon=//p' "$waveforms")"
    [ -f "$prefix/share/icons/hicolor/32x32/apps/$icon.png" ] || fail "the live view's icon \"$icon\" is not installed"
fi

metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
if [ -f "$metainfo" ]; then
    report="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "appstreamcli rejects $metainfo: $report"
    provided="$(sed -n 's|^ *<binary>\(.*\)</binary>$|\1|p' "$metainfo" | LC_ALL=C sort | xargs)"
    wanted="$(printf '%s\n' "${programs[@]}" | LC_ALL=C sort | xargs)"
    [ "$provided" = "$wanted" ] || fail "the metainfo provides \"$provided\", the tree has \"$wanted\""
    releases="$(sed -n 's|^ *<release version="\([^"]*\)".*|\1|p' "$metainfo" | xargs)"
    [ "${releases%% *}" = "$version" ] || fail "the metainfo's latest release is \"${releases%% *}\", the project is at $version"
    changelog="$prefix/share/doc/velmorit/changelog.gz"
    if [ -f "$changelog" ]; then
        logged="$(gzip -dc "$changelog" | dpkg-parsechangelog -l - --all --format rfc822 | sed -n "s/^Version: //p" | xargs)"
        [ "$logged" = "$releases" ] || fail "the changelog has versions \"$logged\", the metainfo \"$releases\""
    fi
    id="$(sed -n 's|^  <id>\(.*\)</id>$|\1|p' "$metainfo")"
    [ "$id" = "$app_id" ] || fail "the metainfo's ID is \"$id\", its file is named after $app_id"
    launched="$(sed -n 's|^ *<launchable type="desktop-id">\(.*\)</launchable>$|\1|p' "$metainfo" | head -n 1)"
    [ "$launched" = "$app_id.desktop" ] || fail "the metainfo launches \"$launched\""
    for launchable in $(sed -n 's|^ *<launchable type="desktop-id">\(.*\)</launchable>$|\1|p' "$metainfo"); do
        [ -f "$prefix/share/applications/$launchable" ] || fail "the metainfo names $launchable, which is not installed"
    done
fi

for program in "${programs[@]}"; do
    page="$prefix/share/man/man1/$program.1.gz"
    [ -f "$page" ] || continue
    warnings="$(gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -ww -z -Kutf8 2>&1)"
    [ -z "$warnings" ] || fail "$page: $warnings"
    title="$(gzip -dc "$page" | grep '^\.TH')"
    grep -q "\"$program $version\"" <<< "$title" || fail "$page does not give version $version: $title"
done

# The window's WM_CLASS, on an X server of its own.
root="$(mktemp -d)"
trap 'stop_all; rm -rf "$root"' EXIT

has_class() {
    xprop -id "$1" WM_CLASS 2> /dev/null | grep -q ' = '
}

window_class() {
    prepare_program_folder "$root"
    if ! start_xvfb "$root" 1280x800x24; then
        fail "Xvfb did not start"
        return
    fi
    (cd "$root/work" && exec env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$root/config" \
        XDG_RUNTIME_DIR="$root/runtime" HOME="$root" "$prefix/bin/velmorit") > "$root/program.log" 2>&1 &
    local app=$!
    pids+=("$app")
    window=""
    wait_until found_window "$app"
    if [ -z "$window" ] || ! wait_until has_class "$window"; then
        fail "the installed program showed no window with a class: $(cat "$root/program.log")"
        return
    fi
    # WM_CLASS(STRING) = "velmorit", "io.github.velmorit.velmorit"
    local classes wanted
    classes="$(xprop -id "$window" WM_CLASS | sed 's/^[^=]*= //')"
    wanted="$(entry_value "$entry" StartupWMClass)"
    [ "$wanted" = "$app_id" ] || fail "the entry's StartupWMClass is \"$wanted\", not its ID $app_id"
    [ "$classes" = "\"velmorit\", \"$wanted\"" ] \
        || fail "the window's WM_CLASS is $classes; the entry's StartupWMClass is \"$wanted\""
}
[ -x "$prefix/bin/velmorit" ] && [ -f "$entry" ] && window_class

[ "$failures" -eq 0 ]
