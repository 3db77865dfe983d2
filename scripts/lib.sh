# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# Shared helpers for the scripts in this folder; source it, don't run it.
set -euo pipefail

VELMORIT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELMORIT_BUILD="${VELMORIT_BUILD:-$VELMORIT_ROOT/build}"

# What a fresh Debian 12 machine lacks to build and test the program.
# help2man makes the man pages from the programs' --help; FFTW 3 makes
# velmorit-plot's spectra and zlib deflates its sigrok sessions; libxcb1-dev lets
# the window and the live view try the X display before Qt does; Qt's CMake
# files look for libxkbcommon-dev and say "Could NOT find XKB" at every
# configure without it, though nothing here links it.
VELMORIT_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-serialport-dev qt6-svg-dev libgl-dev help2man
    libfftw3-dev zlib1g-dev libxcb1-dev libxkbcommon-dev)
# What CPack needs beyond the build to make the Debian package: dpkg-shlibdeps
# for the dependencies, and file, which CPack runs to find the programs;
# and lintian, which checks the package.
VELMORIT_PACKAGING_PACKAGES=(dpkg-dev file lintian)
# What the tests need beyond the build: a cross compiler to check the Windows
# line code against the real Win32 headers, an X server of their own, a
# window manager, and the tools that read and click its windows; the
# validators of the desktop entry and the metainfo, groff for the man pages,
# what makes and checks the package, and bash-completion, whose helpers the
# shell completion uses; Debian's numpy, which reads velmorit-plot's tables
# and computes their figures its own way, and pandas, which reads the long
# table; sigrok-cli, which reads its sessions back; junitparser and jq, which
# read its JUnit reports and JSON Lines; git, which tells the tree's own
# files from others.
VELMORIT_TEST_PACKAGES=(g++-mingw-w64-x86-64 xvfb xauth openbox xdotool x11-utils
    desktop-file-utils appstream groff-base "${VELMORIT_PACKAGING_PACKAGES[@]}" bash-completion python3-numpy
    python3-pandas sigrok-cli python3-junitparser jq git)
# Fonts close to the ones the window was designed with; and DejaVu, which
# fontconfig takes for "sans-serif", the family velmorit-plot's pictures and
# live view are drawn with: without it a machine takes whatever sans-serif
# another package brought (Nimbus Sans, with openbox).
VELMORIT_RUN_PACKAGES=(fonts-liberation2 fonts-dejavu-core)
# What the Windows build, its tests under Wine and its installer need: the
# MinGW-w64 binutils and headers (mingw-w64) and the POSIX-threads g++ the
# kit's Qt was built with; Wine's 64-bit loader, whose package brings reg,
# wineboot and wineserver too; makensis for the installer (nsis); and
# python3, whose zipfile reads the zip back; the X server and the tools that
# find and close the window the installer's Start-menu entry starts (the
# test packages bring them too).
VELMORIT_WINDOWS_PACKAGES=(mingw-w64 g++-mingw-w64-x86-64-posix wine64 nsis python3 xvfb xauth xdotool x11-utils)

# Installs the packages that are missing, with one `apt-get update` first,
# and nothing at all when everything is there already.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Gives the programs a runtime folder of their own in $1 (made, mode 0700)
# when the session has none, as root on a bare machine: Qt's platform
# plugins ask for one and otherwise print "XDG_RUNTIME_DIR not set" with
# every start. A session's own folder is kept.
use_runtime_folder() {
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        mkdir -p -m 700 "$1"
        export XDG_RUNTIME_DIR="$1"
    fi
}

# Configures and builds the tree in $1 with extra CMake arguments after it;
# after a "--", only the targets named there. It configures every time, so
# that a tree made earlier with other options gets these; with nothing
# changed that costs about a second.
build_tree() {
    local dir="$1"
    shift
    local options=()
    while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    cmake -S "$VELMORIT_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
    if [ "$#" -gt 1 ]; then
        shift
        cmake --build "$dir" --target "$@"
    else
        cmake --build "$dir"
    fi
}

# Starts the simulated instrument (extra arguments go to it) and writes a
# pins file into the configuration folder $1 that pins COM1 to it and
# leaves the other probed ports without a device, so nothing real is
# touched. Sets SIM_PID and SIM_DEVICE.
start_simulator() {
    local config="$1"
    shift
    "$VELMORIT_BUILD/velmorit-sim" "$@" > "$config/sim.out" &
    SIM_PID=$!
    local _
    for _ in $(seq 50); do [ -s "$config/sim.out" ] && break; sleep 0.1; done
    SIM_DEVICE="$(head -n 1 "$config/sim.out")"
    if [ -z "$SIM_DEVICE" ]; then
        echo "The simulated instrument did not start." >&2
        return 1
    fi
    mkdir -p "$config/velmorit"
    {
        echo "[Ports]"
        echo "COM1=$SIM_DEVICE"
        for n in $(seq 2 21); do echo "COM$n="; done
    } > "$config/velmorit/ports.ini"
}

# Runs "$@" every tenth of a second until it succeeds; after $1 seconds says
# it gave up waiting for $2 and fails.
wait_until() {
    local seconds="$1" what="$2"
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "Gave up waiting for $what." >&2
            return 1
        fi
        sleep 0.1
    done
}

# The command of the $2-th reply that the simulator logged in $1 (--log).
_answered_command() {
    grep '^answer ' "$1" | sed -n "$2p" | cut -d ' ' -f 4-
}

# True once the simulator's log $1 has at least $2 lines of kind $3.
_logged_at_least() {
    [ "$(grep -c "^$3 " "$1")" -ge "$2" ]
}

# True once the window $1 has logged $2 replies: presses "save to
# 'scope.csv'" and counts the time stamps in the file; there is one from the
# start-up and one for each reply.
_window_logged() {
    xdotool mousemove --window "$1" "${DEMO_SAVE[@]}" click 1
    [ -f scope.csv ] && [ "$(grep -c '^Polled At: ' scope.csv)" -ge $(($2 + 1)) ]
}

# True when two looks at the window $1, into $2, come out the same: nothing
# is left to repaint.
_window_settled() {
    import -window "$1" "$2.last.png"
    local same=1
    if [ -f "$2" ] && compare -metric AE "$2" "$2.last.png" null: 2>/dev/null; then same=0; fi
    mv -f "$2.last.png" "$2"
    return "$same"
}

# Where the buttons are in the window, from its top-left corner.
DEMO_STEP=(212 76)
DEMO_SAVE=(308 76)

# An X display number that no X server holds, for xvfb-run -n: no lock
# file, no socket file and no abstract socket. xvfb-run -a looks at the
# lock files alone, and an X server in another root on the same machine (a
# chroot's test run) holds an abstract socket that a server started on the
# same number cannot take, so that its clients reach the other server.
free_x_display() {
    local n
    for ((n = 99; n < 1000; n++)); do
        if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
        if [ -r /proc/net/unix ] && grep -qE "@/tmp/\.X11-unix/X$n\$" /proc/net/unix; then continue; fi
        echo "$n"
        return 0
    done
    echo "No free X display number from 99 to 999." >&2
    return 1
}

# Presses "step.." in the window $1 and waits until the simulator (its --log
# $2) gave its $3-th answer, to the command $4.
step_answered() {
    local wid="$1" simlog="$2" n="$3" command="$4" sent
    xdotool mousemove --window "$wid" "${DEMO_STEP[@]}" click 1
    wait_until 60 "an answer to \"$command\"" _logged_at_least "$simlog" "$n" answer || return 1
    sent="$(_answered_command "$simlog" "$n")"
    if [ "$sent" != "$command" ]; then
        echo "Step $n sent \"$sent\", not \"$command\"." >&2
        return 1
    fi
}

# Waits until the simulator (its --log $2) has written its $3-th reply, to
# the command $4, and the window $1 has logged it.
step_logged() {
    wait_until 60 "the reply to \"$4\" to be written" _logged_at_least "$2" "$3" written \
        && wait_until 60 "the window to log the reply to \"$4\"" _window_logged "$1" "$3"
}

# The demo session that drive_demo_window runs under Xvfb; see there.
demo_session() {
    local app="$1" simlog="$2" shot="$3" field="$4"
    shift 4
    "$app" &
    DEMO_APP_PID=$!
    trap 'kill "$DEMO_APP_PID" 2>/dev/null || true' EXIT
    local found wid
    found="$(timeout 60 xdotool search --sync --onlyvisible --name '^Velmorit - sends')" || {
        echo "The window did not show." >&2
        return 1
    }
    wid="${found%%$'\n'*}"
    # The port probe's empty line: the program reached the simulator.
    wait_until 30 "the program to probe the simulator's line" grep -q '^silent [0-9.]* 0 $' "$simlog"

    local n=0 command
    for command in "$@" ${field:+"$field"}; do
        n=$((n + 1))
        step_answered "$wid" "$simlog" "$n" "$command"
        [ "$n" -le "$#" ] || break # the field's check: its command went out
        step_logged "$wid" "$simlog" "$n" "$command"
        if [ "$n" -eq "$#" ] && [ -n "$shot" ]; then
            # The pointer back where the last step left it, and the picture
            # once the buttons are drawn at rest.
            xdotool mousemove --window "$wid" "${DEMO_STEP[@]}"
            rm -f "$shot"
            wait_until 30 "the window to settle" _window_settled "$wid" "$shot"
        fi
    done
    kill "$DEMO_APP_PID"
    wait "$DEMO_APP_PID" || true
}

# Runs the program under Xvfb in the folder $2 with the settings folder $1,
# where start_simulator (given --log) left the simulator's log. Presses
# "step.." once for each COMMAND after $4 and waits each time until the
# simulator answered that very command and the window logged the reply,
# which it checks by saving scope.csv. Then, when $3 is given, takes a
# picture of the window into it; when $4 is given, checks that the command
# field shows it by stepping once more. Fails, naming what did not happen,
# when anything takes too long.
drive_demo_window() {
    local config="$1" folder="$2"
    shift 2
    local display
    display="$(free_x_display)" || return 1
    (cd "$folder" && XDG_CONFIG_HOME="$config" xvfb-run -n "$display" -s "-screen 0 1280x800x24" \
        bash -c 'source "$0" && demo_session "$@"' "$VELMORIT_ROOT/scripts/lib.sh" \
        "$VELMORIT_BUILD/velmorit" "$config/sim.out" "$@")
}

# Fails unless the file $1 holds each of the texts after it.
check_contains() {
    local file="$1" text
    shift
    for text in "$@"; do
        if ! grep -qF -- "$text" "$file"; then
            echo "$file lacks \"$text\"." >&2
            return 1
        fi
    done
}

# Puts the finished file $1 in place as $2, whole: a copy beside it, then a
# rename.
install_picture() {
    cp "$1" "$2.new"
    mv -f "$2.new" "$2"
}
