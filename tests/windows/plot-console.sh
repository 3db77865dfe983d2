#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# velmorit-plot.exe under Wine where it differs from Linux: stopped by the
# console's Ctrl+C while it writes an output, its live view fed through a
# pipe, and the live view and the window started with no DISPLAY among
# their variables, as on Windows:
#
#   plot-console.sh WORK
#
# VELMORIT_WINDOWS_BUILD is the Windows tree, WINEPREFIX a prefix made for
# the run. Wine hands a SIGINT sent to a program's process to the console's
# handlers as Ctrl+C, so `kill -INT` stands for the key.
source "$(dirname "$0")/../../scripts/lib.sh"
source "$VELMORIT_ROOT/scripts/windows.sh"

work="$1"
wine_run="$VELMORIT_WINDOWS_BUILD/wine-run"
plot="$VELMORIT_WINDOWS_BUILD/velmorit-plot.exe"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Two blocks: the one-block seed of the fuzz targets, twice.
block="$VELMORIT_ROOT/fuzz/corpus/fuzz_plotlog/block"
cat "$block" "$block" > "$work/two.csv"
# The reader takes 64 KiB at a time: text after the blocks fills the chunk
# the second ends in, so that both are read while the pipe stays open.
python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], "rb").read() + b"a note typed in\r\n" * 5000)' \
    "$work/two.csv" > "$work/feed"

# Opens a FIFO's writing end in the background and keeps it open: sets HOLDER.
hold_open() {
    sleep 3600 > "$1" &
    HOLDER=$!
}

# --- Ctrl+C while a session is written --------------------------------
# The session is written beside out.sr and renamed over it once whole:
# a stop leaves the old out.sr and nothing beside it.
stop="$work/stop"
mkdir -p "$stop"
printf 'the old output\n' > "$stop/out.sr"
mkfifo "$stop/in.fifo"
(cd "$stop" && exec "$wine_run" "$plot" - -o out.sr < in.fifo 2> err) &
app=$!
hold_open "$stop/in.fifo"
# In the background: a program that does not read would hold it for good.
cat "$work/feed" > "$stop/in.fifo" &
feeder=$!
_writing_beside() { compgen -G "$stop/out.sr.*" > /dev/null; }
if wait_until 60 "velmorit-plot.exe to write beside out.sr" _writing_beside; then
    kill -INT "$app"
    status=0
    wait "$app" || status=$?
    if [ "$status" -ne 130 ]; then
        fail "velmorit-plot.exe stopped by Ctrl+C ended with status $status, not 130"
    elif [ "$(cd "$stop" && ls)" != "$(printf 'err\nin.fifo\nout.sr')" ] \
        || [ "$(cat "$stop/out.sr")" != "the old output" ]; then
        fail "velmorit-plot.exe stopped by Ctrl+C left $(cd "$stop" && ls | tr '\n' ' ')with out.sr \"$(head -c 40 "$stop/out.sr")\""
    else
        echo "PASS: velmorit-plot.exe stopped by Ctrl+C ends with 130, the old output whole, nothing beside it"
    fi
else
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    fail "velmorit-plot.exe never wrote beside out.sr: $(cat "$stop/err")"
fi
kill "$feeder" "$HOLDER" 2>/dev/null || true

# --- The window and the live view, under Xvfb --------------------------
# Wine's desktop process starts with the first program of a wineserver and
# keeps the display it found: the programs above ran with none, so the
# prefix's wineserver must have ended before the views start on Xvfb.
"$(dirname "${VELMORIT_WINE:-/usr/lib/wine/wine64}")/wineserver" -w
mkdir -p "$work/view"
cp "$work/two.csv" "$work/view/scope.csv"
mkfifo "$work/view/in.fifo"
cp "$work/feed" "$work/view/feed"
display="$(free_x_display)"
(cd "$work/view" && xvfb-run -n "$display" -s "-screen 0 1280x800x24 -noreset" \
    bash "$VELMORIT_ROOT/tests/windows/plot-console-view.sh" "$wine_run" "$VELMORIT_WINDOWS_BUILD") || failures=$((failures + 1))

[ "$failures" -eq 0 ]
