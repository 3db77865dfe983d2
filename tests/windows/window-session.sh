#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The window under Wine on an X server with no window manager (xvfb-run),
# in the current folder:
#
#   window-session.sh WINE-RUN VELMORIT.EXE SIMLOG COMMAND...
#
# types 9 into the port field and presses "set", then presses "step.." once
# for each COMMAND, waiting each time until the simulator (its --log in
# SIMLOG) answered that very command and the window logged the reply, which
# it checks by saving scope.csv, as the Linux demo does.
source "$(dirname "$0")/../../scripts/lib.sh"

wine_run="$1" exe="$2" simlog="$3"
shift 3
"$wine_run" "$exe" &
app=$!
trap 'kill "$app" 2>/dev/null || true' EXIT

# Wine names its X windows after the Windows window's title, and xwininfo
# lists them with it.
_wine_window() {
    wid="$(xwininfo -root -tree | grep -F '"Velmorit - sends commands and captures output"' \
        | awk '{print $1; exit}')"
    [ -n "$wid" ] && xwininfo -id "$wid" | grep -q 'Map State: IsViewable'
}
wid=
wait_until 120 "the window to show under Wine" _wine_window
# The start-up probe reached COM9: its empty line.
wait_until 60 "the window to probe COM9" _logged_at_least "$simlog" 1 silent

# The number typed over the field's text, then "set": the window keeps it
# in the registry and probes again before it opens COM9.
xdotool mousemove --window "$wid" 72 18 click --repeat 3 1
xdotool type 9
xdotool mousemove --window "$wid" 116 20 click 1
wait_until 60 "the window to probe again after \"set\"" _logged_at_least "$simlog" 2 silent

n=0
for command in "$@"; do
    n=$((n + 1))
    step_answered "$wid" "$simlog" "$n" "$command" || exit 1
    step_logged "$wid" "$simlog" "$n" "$command" || exit 1
done
kill "$app"
wait "$app" || true
