#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The part of plot-console.sh that needs an X server (xvfb-run), in a
# folder holding scope.csv, the FIFO in.fifo and feed, what is sent
# through it:
#
#   plot-console-view.sh WINE-RUN WINDOWS-BUILD
#
# Wine names its X windows after the Windows windows' titles, and the live
# view's title counts the blocks it has read.
source "$(dirname "$0")/../../scripts/lib.sh"

wine_run="$1" build="$2"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The X window whose title starts with $1, in WID; fails while there is none.
_titled() {
    WID="$(xwininfo -root -tree | grep -F " \"$1" | awk '{print $1; exit}')"
    [ -n "$WID" ]
}
_gone() {
    ! kill -0 "$1" 2>/dev/null
}
_title_is() {
    xwininfo -root -tree | grep -qF " \"$1\""
}

# --- --show - from a pipe ------------------------------------------------
"$wine_run" "$build/velmorit-plot.exe" --show - < in.fifo 2> view.err &
app=$!
sleep 3600 > in.fifo &
holder=$!
# In the background: a view that does not read would hold it for good.
cat feed > in.fifo &
feeder=$!
if wait_until 120 "the live view to show both blocks from its pipe" \
    _title_is "velmorit-plot — standard input — 2 blocks"; then
    kill "$holder" 2>/dev/null || true
    if wait_until 30 "the live view to see the end of its pipe" grep -qF "end of standard input" view.err; then
        kill -INT "$app"
        status=0
        wait "$app" || status=$?
        if [ "$status" -eq 130 ]; then
            echo "PASS: velmorit-plot.exe --show - reads both blocks from a pipe, sees its end, and Ctrl+C ends it with 130"
        else
            fail "velmorit-plot.exe --show - stopped by Ctrl+C ended with status $status, not 130"
        fi
    else
        fail "velmorit-plot.exe --show - did not tell the end of its pipe: $(tr '\n' ' ' < view.err)"
    fi
else
    fail "velmorit-plot.exe --show - did not show the two blocks of its pipe: $(tr '\n' ' ' < view.err)"
fi
kill "$feeder" "$holder" "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true

# --- No DISPLAY among the Windows program's variables --------------------
# Windows names no display: a program that asks for DISPLAY there must not
# refuse to start. cmd drops the variable from what the program is given,
# while Wine itself still draws on this X server.
windows_path() {
    echo "Z:${1//\//\\}"
}
while IFS='|' read -r name title command; do
    "$wine_run" cmd /c "set DISPLAY=&& $command" > nodisplay.out 2>&1 &
    app=$!
    if wait_until 120 "$name to show with no DISPLAY" _titled "$title"; then
        echo "PASS: $name starts with no DISPLAY among its variables"
        # Its X client cut off: Wine ends the program with it.
        xdotool windowkill "$WID" || true
    else
        fail "$name did not start with no DISPLAY among its variables: $(tr '\r\n' '  ' < nodisplay.out)"
    fi
    wait_until 30 "$name to end" _gone "$app" || kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
done <<EOF
velmorit-plot.exe --show|velmorit-plot — scope.csv|$(windows_path "$build/velmorit-plot.exe") --show scope.csv
the window|Velmorit - sends commands and captures output|$(windows_path "$build/velmorit.exe")
EOF

[ "$failures" -eq 0 ]
