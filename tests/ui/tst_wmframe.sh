#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The program's window as a user sees it on a screen with a window manager:
# the outer frame (the window plus the decoration openbox draws around it)
# after start-up and after each of two presses of "memoSize", read from
# outside with xwininfo and _NET_FRAME_EXTENTS. Once on a bare X server,
# where there is no frame to fit and nothing may change.
#
# Each case runs on an Xvfb of its own, on a free display; nothing of the
# developer's display, settings or serial ports is touched.
#
# Usage: tst_wmframe.sh PROGRAM. Exits 77 (skipped) when a tool is missing.
set -uo pipefail

program="$(realpath "$1")"
readonly kSkipped=77
source "$(dirname "$0")/../support/xsession.sh"

for tool in Xvfb openbox xdotool xprop xwininfo; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is not installed (scripts/test installs it)"
        exit "$kSkipped"
    fi
done

root="$(mktemp -d)"
trap 'stop_all; rm -rf "$root"' EXIT

# The outer frame of window $1 as "left,top widthxheight": the client's
# place and size widened by the frame extents (none without a manager).
outer_frame() {
    local info extents left=0 right=0 top=0 bottom=0
    info="$(xwininfo -id "$1" 2> /dev/null)" || return 1
    extents="$(xprop -id "$1" _NET_FRAME_EXTENTS 2> /dev/null | sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = //p')"
    if [ -n "$extents" ]; then
        IFS=', ' read -r left right top bottom <<< "$extents"
    fi
    awk -v l="$left" -v r="$right" -v t="$top" -v b="$bottom" '
        /Absolute upper-left X:/ { x = $NF }
        /Absolute upper-left Y:/ { y = $NF }
        /^  Width:/ { w = $NF }
        /^  Height:/ { h = $NF }
        END { printf "%d,%d %dx%d\n", x - l, y - t, w + l + r, h + t + b }' <<< "$info"
}

is_viewable() {
    xwininfo -id "$1" 2> /dev/null | grep -q 'Map State: IsViewable'
}

has_frame_extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2> /dev/null | grep -q ' = '
}

manager_running() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'
}

# Resizes window $1 from outside, as a user dragging its edge would, to
# the outer height $2.
user_resizes() {
    local info width height outer
    info="$(xwininfo -id "$1")"
    width="$(awk '/^  Width:/ { print $NF }' <<< "$info")"
    height="$(awk '/^  Height:/ { print $NF }' <<< "$info")"
    outer="$(outer_frame "$1")"
    outer="${outer#*x}"
    xdotool windowsize "$1" "$width" $(($2 - (outer - height)))
}

frame_is() {
    [ "$(outer_frame "$1")" = "$2" ]
}

failures=0
# Waits for window $1's outer frame to be $2; $3 names the moment.
expect_frame() {
    if wait_until frame_is "$1" "$2"; then
        echo "ok: $case_name, $3: $2"
    else
        echo "FAIL: $case_name, $3: expected $2, got $(outer_frame "$1")"
        failures=$((failures + 1))
        return 1
    fi
}

# One case: window manager (openbox or none), screen resolution, the centre
# of "memoSize" inside the window, and the outer frame expected after
# start-up, after the first press and after the second.
run_case() {
    local manager="$1" dpi="$2" button="$3" start="$4" first="$5" second="$6"
    local dir="$root/$case_name"
    prepare_program_folder "$dir"

    # Tall enough for the tall log at 144 dpi: a manager moves a window that
    # does not fit.
    if ! start_xvfb "$dir" 1600x1500x24; then
        echo "FAIL: $case_name: Xvfb did not start"
        failures=$((failures + 1))
        return
    fi

    if [ "$manager" = openbox ]; then
        HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" openbox --sm-disable > "$dir/openbox.log" 2>&1 &
        pids+=("$!")
        if ! wait_until manager_running; then
            echo "FAIL: $case_name: openbox did not start on $DISPLAY: $(cat "$dir/openbox.log" "$dir/xvfb.log")"
            failures=$((failures + 1))
            return
        fi
    fi

    (cd "$dir/work" && exec env -u WAYLAND_DISPLAY -u QT_ENABLE_HIGHDPI_SCALING -u QT_SCALE_FACTOR \
        -u QT_SCREEN_SCALE_FACTORS -u QT_SCALE_FACTOR_ROUNDING_POLICY -u QT_AUTO_SCREEN_SCALE_FACTOR \
        QT_QPA_PLATFORM=xcb QT_FONT_DPI="$dpi" XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime" \
        HOME="$dir/home" "$program") > "$dir/program.log" 2>&1 &
    local app=$!
    pids+=("$app")

    window=""
    wait_until found_window "$app"
    if [ -z "$window" ]; then
        echo "FAIL: $case_name: no window; the program said: $(cat "$dir/program.log")"
        failures=$((failures + 1))
        return
    fi
    # Until the manager has framed the window, its client size is its
    # outer size and would pass for the right one.
    if ! wait_until is_viewable "$window" || { [ "$manager" = openbox ] && ! wait_until has_frame_extents "$window"; }; then
        echo "FAIL: $case_name: the window was not shown framed"
        failures=$((failures + 1))
        return
    fi

    expect_frame "$window" "$start" "after start-up" || return
    xdotool mousemove --window "$window" "${button%,*}" "${button#*,}" click 1
    expect_frame "$window" "$first" "after the first press of memoSize" || return
    xdotool mousemove --window "$window" "${button%,*}" "${button#*,}" click 1
    expect_frame "$window" "$second" "after the second press" || return
    # The fit is done once: a height the user gives is kept, and the next
    # press goes by it.
    user_resizes "$window" 1000
    local resized="${second%x*}x1000"
    expect_frame "$window" "$resized" "resized by the user" || return
    xdotool mousemove --window "$window" "${button%,*}" "${button#*,}" click 1
    expect_frame "$window" "$second" "after a press at the user's height" || return

    if ! kill -0 "$app" 2> /dev/null; then
        echo "FAIL: $case_name: the program ended: $(cat "$dir/program.log")"
        failures=$((failures + 1))
    fi
}

# At 144 dpi the text is 20 pixels high instead of 13: every size grows by
# 20/13, the place on the screen stays.
while read -r case_name manager dpi button start_at start first_at first second_at second; do
    run_case "$manager" "$dpi" "$button" "$start_at $start" "$first_at $first" "$second_at $second" < /dev/null
    stop_all
done << 'EOF'
bare-x          none     96  357,172  795,120 465x392  795,120 465x843   795,120 465x392
openbox         openbox  96  357,172  795,120 465x392  795,120 465x843   795,120 465x392
openbox-144dpi  openbox  144 549,265  795,120 715x603  795,120 715x1297  795,120 715x603
EOF

[ "$failures" -eq 0 ]
