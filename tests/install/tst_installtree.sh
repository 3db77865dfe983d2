#!/usr/bin/env bash
# The tree a `cmake --install` made: exactly the expected files; a desktop
# entry and a metainfo file that validate and point at what is installed;
# man pages that render cleanly and carry the project's version; and a
# window, started from the tree under Xvfb, whose WM_CLASS is the one the
# entry names, so the desktop groups the running window under it.
#
# Usage: tst_installtree.sh PREFIX VERSION "PROGRAM..."
set -uo pipefail

prefix="$1"
version="$2"
read -r -a programs <<< "$3"
source "$(dirname "$0")/layout.sh"
source "$(dirname "$0")/../support/xsession.sh"

for tool in desktop-file-validate appstreamcli groff Xvfb xdotool xprop; do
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

check_files "$prefix" "${programs[@]}" || failures=$((failures + 1))

entry="$prefix/share/applications/velmorit.desktop"
# The value of key $1 in the desktop entry's main group.
entry_value() {
    sed -n '/^\[Desktop Entry\]/,/^\[/p' "$entry" | sed -n "s/^$1=//p"
}
if [ -f "$entry" ]; then
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
    [ "$(entry_value Name)" = "GDS-1062 Velmorit" ] || fail "the entry's Name is \"$(entry_value Name)\""
    [ "$(entry_value Terminal)" = false ] || fail "the entry does not say Terminal=false"
    exec_program="$(entry_value Exec)"
    exec_program="${exec_program%% *}"
    [ -x "$prefix/bin/$exec_program" ] || fail "the entry starts \"$exec_program\", which is not in bin/"
    icon="$(entry_value Icon)"
    [ -f "$prefix/share/icons/hicolor/32x32/apps/$icon.png" ] || fail "the entry's icon \"$icon\" is not installed"
fi

# The live view's entry: velmorit-plot --show on the file it is given.
waveforms="$prefix/share/applications/io.github.velmorit.velmorit.waveforms.desktop"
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

metainfo="$prefix/share/metainfo/org.velmorit.velmorit.metainfo.xml"
if [ -f "$metainfo" ]; then
    report="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "appstreamcli rejects $metainfo: $report"
    provided="$(sed -n 's|^ *<binary>\(.*\)</binary>$|\1|p' "$metainfo" | LC_ALL=C sort | xargs)"
    wanted="$(printf '%s\n' "${programs[@]}" | LC_ALL=C sort | xargs)"
    [ "$provided" = "$wanted" ] || fail "the metainfo provides \"$provided\", the tree has \"$wanted\""
    latest="$(sed -n 's|^ *<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)"
    [ "$latest" = "$version" ] || fail "the metainfo's latest release is \"$latest\", the project is at $version"
    launched="$(sed -n 's|^ *<launchable type="desktop-id">\(.*\)</launchable>$|\1|p' "$metainfo" | head -n 1)"
    [ "$launched" = velmorit.desktop ] || fail "the metainfo launches \"$launched\""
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
    # WM_CLASS(STRING) = "velmorit", "GDS-1062 Velmorit"
    local classes
    classes="$(xprop -id "$window" WM_CLASS | sed 's/^[^=]*= //')"
    [ "$classes" = "\"velmorit\", \"$(entry_value StartupWMClass)\"" ] \
        || fail "the window's WM_CLASS is $classes; the entry's StartupWMClass is \"$(entry_value StartupWMClass)\""
}
[ -x "$prefix/bin/velmorit" ] && [ -f "$entry" ] && window_class

[ "$failures" -eq 0 ]
