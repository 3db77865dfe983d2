#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The live view end to end, as a user runs it on a screen: the simulated
# scope, velmorit-capture polling both channels round after round, piped into
# velmorit-plot --show -. The window's title must count the blocks as they
# arrive; Ctrl+Q must end the view with status 0, and the capture then ends
# with its status for a log that cannot be written (the pipe closed).
#
# Runs on an Xvfb of its own, on a free display.
#
# Usage: tst_liveview_x.sh PLOT CAPTURE SIM. Exits 77 (skipped) when a tool is missing.
set -uo pipefail

plot="$(realpath "$1")"
capture="$(realpath "$2")"
sim="$(realpath "$3")"
readonly kSkipped=77
source "$(dirname "$0")/../support/xsession.sh"

for tool in Xvfb xdotool; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is not installed (scripts/test installs it)"
        exit "$kSkipped"
    fi
done

root="$(mktemp -d)"
trap 'stop_all; rm -rf "$root"' EXIT
prepare_program_folder "$root"
if ! start_xvfb "$root" 1280x800x24; then
    echo "FAIL: Xvfb did not start"
    exit 1
fi

"$sim" > "$root/sim.out" 2> "$root/sim.err" &
pids+=("$!")
wait_until grep -q . "$root/sim.out"
device="$(head -n 1 "$root/sim.out")"
if [ -z "$device" ]; then
    echo "FAIL: the simulator did not start: $(cat "$root/sim.err")"
    exit 1
fi

# Both statuses of the pipeline, once it has ended.
(
    cd "$root/work" || exit 1
    export XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime" HOME="$root/home" QT_QPA_PLATFORM=xcb
    "$capture" -q -p "$device" --repeat 0 --every 1 :acq1:mem :acq2:mem 2> "$root/capture.err" \
        | "$plot" --show - 2> "$root/plot.err"
    echo "${PIPESTATUS[*]}" > "$root/statuses"
) &
pids+=("$!")

# The count in the title "velmorit-plot — standard input — N blocks".
title_count() {
    local title
    title="$(xdotool getwindowname "$window" 2> /dev/null)" || return 1
    sed -n 's/^velmorit-plot — standard input — \([0-9]*\) blocks\{0,1\}$/\1/p' <<< "$title"
}
has_window() {
    window="$(xdotool search --name '^velmorit-plot — standard input — ' 2> /dev/null | head -n 1)"
    [ -n "$window" ]
}
count_above() {
    local count
    count="$(title_count)"
    [ -n "$count" ] && [ "$count" -gt "$1" ]
}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! wait_until has_window; then
    echo "FAIL: no live view window; it said: $(cat "$root/plot.err" "$root/capture.err")"
    exit 1
fi
if wait_until count_above 0; then
    first="$(title_count)"
    echo "ok: the title counts $first blocks"
    if wait_until count_above "$((first + 1))"; then
        echo "ok: and then $(title_count): it follows"
    else
        fail "the title stayed at \"$(xdotool getwindowname "$window")\""
    fi
else
    fail "no block reached the view: \"$(xdotool getwindowname "$window")\"; $(cat "$root/plot.err")"
fi

xdotool key --window "$window" ctrl+q
if ! wait_until test -s "$root/statuses"; then
    fail "Ctrl+Q did not end the pipeline"
else
    read -r capture_status plot_status < "$root/statuses"
    [ "$plot_status" = 0 ] || fail "the view ended with status $plot_status: $(cat "$root/plot.err")"
    [ "$capture_status" = 4 ] || fail "the capture ended with status $capture_status, not 4: $(cat "$root/capture.err")"
    grep -q "Broken pipe" "$root/capture.err" || fail "the capture did not say the pipe broke: $(cat "$root/capture.err")"
    [ "$failures" -eq 0 ] && echo "ok: Ctrl+Q ends the view with 0, the capture with 4 (broken pipe)"
fi

[ "$failures" -eq 0 ]
