# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# Shared by the tests that start the program on an X server of their own;
# source it, don't run it. Each X server runs on a free display, so nothing
# of the developer's display, settings or serial ports is touched.

readonly kDeadline=30

# Processes to stop at the end, the last started first (the program before
# its window manager before its X server).
pids=()
stop_all() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2> /dev/null
        wait "${pids[i]}" 2> /dev/null
    done
    pids=()
}

# Runs "$@" until it succeeds; fails once kDeadline seconds have passed.
wait_until() {
    local deadline=$((SECONDS + kDeadline))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# Makes folder $1 the program's own: a configuration in which no port
# leads to a device, a working folder, a home and a runtime folder.
prepare_program_folder() {
    mkdir -p "$1/config/velmorit" "$1/work" "$1/home" "$1/runtime"
    chmod 700 "$1/runtime"
    {
        echo "[Ports]"
        for n in $(seq 1 21); do echo "COM$n="; done
    } > "$1/config/velmorit/ports.ini"
}

# Starts Xvfb with screen geometry $2 (WxHxD), its files in folder $1, and
# points DISPLAY at it once it answers. Fails, with the server's words on
# standard error, when it does not come up.
start_xvfb() {
    : > "$1/display"
    # Without -noreset the server starts over whenever its last client
    # leaves, and refuses the next one meanwhile.
    Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp -noreset 3> "$1/display" > "$1/xvfb.log" 2>&1 &
    pids+=("$!")
    if ! wait_until grep -q '[0-9]' "$1/display"; then
        cat "$1/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n 1 "$1/display")"
    # The number is out before the server takes clients on every system.
    if ! wait_until xprop -root > /dev/null 2>&1; then
        cat "$1/xvfb.log" >&2
        return 1
    fi
}

# Sets `window` to the program's window; also succeeds once program $1 has
# ended, leaving `window` empty.
found_window() {
    window="$(xdotool search --name '^Velmorit - sends commands and captures output$' 2> /dev/null | head -n 1)"
    [ -n "$window" ] || ! kill -0 "$1" 2> /dev/null
}
