#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The Windows programs under Wine against the Linux simulator, compared
# with the Linux programs against another simulator giving the same
# replies: the capture tool's log, the window's scope.csv and the port it
# keeps in the registry, and velmorit-plot's tables, session and picture.
#
#   endtoend.sh WORK
#
# VELMORIT_BUILD is the Linux tree, VELMORIT_WINDOWS_BUILD the Windows one,
# WINEPREFIX a prefix made for the run, whose COM9 leads through the link
# $WINEPREFIX/com9-line (under-wine.sh says why): Wine makes com1, com2...
# itself, for the machine's /dev/ttyS*, every time it starts. Run it where those devices
# are masked (scripts/test binds /dev/null over them): on virtual machines
# /dev/ttyS0 is the console, and the window's port probe would write to it.
source "$(dirname "$0")/../../scripts/lib.sh"
source "$VELMORIT_ROOT/scripts/windows.sh"

work="$1"
wine_run="$VELMORIT_WINDOWS_BUILD/wine-run"
rm -rf "$work"
mkdir -p "$work"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Starts a simulator of its own for the side $1 in $work/$1, its log of
# what it heard and answered in sim.out there, and links COM9 to it; extra
# arguments go to the simulator.
simulator_for() {
    mkdir -p "$work/$1"
    local side="$1"
    shift
    start_simulator "$work/$side" --log "$@"
    ln -sfn "$SIM_DEVICE" "$WINEPREFIX/com9-line"
}

stop_simulator() {
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
}

# A log without its time stamps: the one thing two runs write differently.
without_stamps() {
    sed 's/^Polled At: [^\r]*/Polled At: <stamp>/' "$1"
}

same_log() {
    if ! cmp -s <(without_stamps "$1") <(without_stamps "$2"); then
        fail "$3: $1 and $2 differ beyond their time stamps: $(diff <(without_stamps "$1") <(without_stamps "$2") | head -n 3 | tr '\n' ' ')"
        return 1
    fi
}

capture_commands=("*idn?" "*lrn?" ":acq1:mem" ":acq2:mem")
# The simulators are unpaced: each block lands on the pseudo-terminal at
# once, 8015 bytes, more than the line's queue and a poll's read, which the
# Windows line must take whole all the same.
pace=()

# --- velmorit-capture ----------------------------------------------------
simulator_for capture-linux "${pace[@]}"
(cd "$work/capture-linux" && "$VELMORIT_BUILD/velmorit-capture" -q -p "$SIM_DEVICE" --timeout 2 \
    -o capture.csv "${capture_commands[@]}") || fail "velmorit-capture on Linux ended with status $?"
stop_simulator
simulator_for capture-windows "${pace[@]}"
(cd "$work/capture-windows" && "$wine_run" "$VELMORIT_WINDOWS_BUILD/velmorit-capture.exe" -q -p 9 --timeout 2 \
    -o capture.csv "${capture_commands[@]}") || fail "velmorit-capture.exe under Wine ended with status $?"
# (Its --list-ports is not checked here: under Wine it lists the COM1
# Wine maps for ttyS0, not a COM9 made by a dosdevices link.)
stop_simulator
if [ -s "$work/capture-windows/capture.csv" ] \
    && same_log "$work/capture-linux/capture.csv" "$work/capture-windows/capture.csv" "velmorit-capture"; then
    echo "PASS: velmorit-capture.exe on COM9 logs what velmorit-capture logs"
elif [ ! -s "$work/capture-windows/capture.csv" ]; then
    fail "velmorit-capture.exe wrote no log"
fi

# --- a port that goes away mid-reply --------------------------------------
# The simulator, at 9600 bit/s so that a block takes 8 s on the wire, ends
# once it has begun the block's reply: both tools must say the line went
# away, with the status for it, and keep what came. Under Wine a COM port
# whose other end has closed reads nothing, without failing; only its state
# tells.
answered() {
    grep -q "^answer .* :acq1:mem\$" "$1"
}
for side in linux windows; do
    simulator_for "lost-$side" --baud 9600
    if [ "$side" = linux ]; then
        lost_tool=("$VELMORIT_BUILD/velmorit-capture" -p "$SIM_DEVICE")
    else
        lost_tool=("$wine_run" "$VELMORIT_WINDOWS_BUILD/velmorit-capture.exe" -p 9)
    fi
    (cd "$work/lost-$side" && exec "${lost_tool[@]}" -q --timeout 20 -o capture.csv "*idn?" ":acq1:mem" 2> err.txt) &
    lost_pid=$!
    wait_until 60 "the simulator's reply to :acq1:mem ($side)" answered "$work/lost-$side/sim.out" || true
    stop_simulator
    lost_status=0
    wait "$lost_pid" || lost_status=$?
    if [ "$lost_status" -eq 2 ] && grep -q ": the device went away" "$work/lost-$side/err.txt" \
        && grep -q '^Polled At: ' "$work/lost-$side/capture.csv"; then
        echo "PASS: velmorit-capture ($side) says the line went away mid-reply, with status 2, and keeps the log"
    else
        fail "velmorit-capture ($side) on a line gone mid-reply: status $lost_status, $(tr '\r\n' '  ' < "$work/lost-$side/err.txt")"
    fi
done

# Ctrl+C ends a run that repeats until interrupted with 130, the replies
# completed before it in the log. Wine hands a SIGINT sent to the program's
# process to its console handlers as Ctrl+C; Ctrl+Break and the console's
# closing have no such stand-in here.
simulator_for capture-stop "${pace[@]}"
(cd "$work/capture-stop" && exec "$wine_run" "$VELMORIT_WINDOWS_BUILD/velmorit-capture.exe" -q -p 9 --timeout 2 \
    --repeat 0 -o capture.csv "*idn?") &
app=$!
_two_replies() { [ "$(grep -c '^Polled At: ' "$work/capture-stop/capture.csv" 2>/dev/null)" -ge 3 ]; }
if wait_until 60 "velmorit-capture.exe to log two replies" _two_replies; then
    kill -INT "$app"
    status=0
    wait "$app" || status=$?
    last="$(tail -n 1 "$work/capture-stop/capture.csv" | tr -d '\r')"
    if [ "$status" -ne 130 ]; then
        fail "velmorit-capture.exe stopped by Ctrl+C ended with status $status, not 130"
    elif [ "$last" != "$(grep -m 1 -A 1 -xF $'*idn?\r' "$work/capture-linux/capture.csv" | tail -n 1 | tr -d '\r')" ]; then
        fail "velmorit-capture.exe stopped by Ctrl+C left a log ending in \"$last\", not a whole reply"
    else
        echo "PASS: velmorit-capture.exe stopped by Ctrl+C ends with 130, its log ending in a whole reply"
    fi
else
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    fail "velmorit-capture.exe --repeat 0 did not log two replies"
fi
stop_simulator

# --- the window ----------------------------------------------------------
window_commands=("*lrn?" ":acq1:mem" ":acq2:mem")
simulator_for window-linux "${pace[@]}"
# On the X server, where xdotool finds it: scripts/test runs the suites offscreen.
(unset QT_QPA_PLATFORM && drive_demo_window "$work/window-linux" "$work/window-linux" "" "" "${window_commands[@]}") \
    || fail "the Linux window did not log its three replies"
stop_simulator
simulator_for window-windows "${pace[@]}"
display="$(free_x_display)"
(cd "$work/window-windows" && xvfb-run -n "$display" -s "-screen 0 1280x800x24 -noreset" \
    bash "$VELMORIT_ROOT/tests/windows/window-session.sh" "$wine_run" "$VELMORIT_WINDOWS_BUILD/velmorit.exe" \
    "$work/window-windows/sim.out" "${window_commands[@]}") || fail "the window under Wine did not log its three replies"
stop_simulator
if [ -f "$work/window-windows/scope.csv" ] \
    && same_log "$work/window-linux/scope.csv" "$work/window-windows/scope.csv" "the window"; then
    echo "PASS: velmorit.exe on COM9 saves the scope.csv the Linux window saves"
fi
# The field's number, kept where the window keeps it on Windows.
stored="$("$VELMORIT_WINE" reg query 'HKCU\ketrandil.ini\ComPort' /v lastComPort 2>&1 | tr -d '\r')"
if grep -qE '^ +lastComPort +REG_SZ +9$' <<<"$stored"; then
    echo "PASS: the registry holds the port, 9"
else
    fail "HKCU\\ketrandil.ini\\ComPort lastComPort is not 9: $(tr '\n' ' ' <<<"$stored")"
fi

# --- velmorit-plot -------------------------------------------------------
log="$work/capture-linux/capture.csv"
plot_linux=("$VELMORIT_BUILD/velmorit-plot")
plot_windows=("$wine_run" "$VELMORIT_WINDOWS_BUILD/velmorit-plot.exe")
for side in linux windows; do
    mkdir -p "$work/plot-$side"
    cp "$log" "$work/plot-$side/scope.csv"
done
for side in linux windows; do
    declare -n plot="plot_$side"
    (
        cd "$work/plot-$side"
        "${plot[@]}" --measure scope.csv > measure.txt
        "${plot[@]}" --format csv scope.csv > table.csv
        "${plot[@]}" -o x.sr scope.csv
        "${plot[@]}" -o x.png scope.csv
    ) || fail "velmorit-plot ($side) ended with status $?"
    unset -n plot
done
# A sigrok session is a zip whose members carry the time they were written,
# as the log's stamps do: its members are compared, by name, order and bytes.
zip_members() {
    python3 -c 'import hashlib, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist(): print(i.filename, i.compress_type, hashlib.sha256(z.read(i)).hexdigest())' "$1"
}
for side in linux windows; do
    zip_members "$work/plot-$side/x.sr" > "$work/plot-$side/x.sr.members" || true
done
plot_same=1
for file in measure.txt table.csv x.sr.members; do
    if [ ! -s "$work/plot-linux/$file" ] || ! cmp -s "$work/plot-linux/$file" "$work/plot-windows/$file"; then
        fail "velmorit-plot.exe's $file is not the Linux one's"
        plot_same=0
    fi
done
[ "$plot_same" -eq 1 ] && echo "PASS: velmorit-plot.exe's --measure, --format csv and the .sr's members are the Linux bytes"
# A picture: a PNG of the size the Linux program draws. Its pixels are
# not compared: the fonts differ.
png_linux="$(file -b "$work/plot-linux/x.png")"
png_windows="$(file -b "$work/plot-windows/x.png" 2>&1)"
if [[ "$png_windows" == "PNG image data, "* ]] && [ "${png_windows%%, 8-bit*}" = "${png_linux%%, 8-bit*}" ]; then
    echo "PASS: velmorit-plot.exe draws a PNG ($png_windows)"
else
    fail "velmorit-plot.exe's x.png is \"$png_windows\", the Linux one \"$png_linux\""
fi

[ "$failures" -eq 0 ]
