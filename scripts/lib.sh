# Shared helpers for the scripts in this folder; source it, don't run it.
set -euo pipefail

VELMORIT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELMORIT_BUILD="${VELMORIT_BUILD:-$VELMORIT_ROOT/build}"

# What a fresh Debian 12 machine lacks to build and test the program.
VELMORIT_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-serialport-dev qt6-svg-dev libgl-dev)
# What the tests need beyond the build: an X server of their own, a window
# manager, and the tools that read and click its windows.
VELMORIT_TEST_PACKAGES=(xvfb xauth openbox xdotool x11-utils)
# Fonts close to the ones the window was designed with.
VELMORIT_RUN_PACKAGES=(fonts-liberation2)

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

# Configures (once) and builds the tree in $1 with extra CMake arguments after it.
build_tree() {
    local dir="$1"
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$VELMORIT_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    fi
    cmake --build "$dir"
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

# Runs the program under Xvfb in the folder $2 with the settings folder $1,
# clicks "step.." $3 times (a second apart), then "save to 'scope.csv'" when
# $4 is "save", then, when $5 is given, takes a screenshot of the window into
# it. With no window manager the window sits unframed at 795,120.
drive_demo_window() {
    local config="$1" folder="$2" steps="$3" save="$4" shot="${5:-}"
    (cd "$folder" && XDG_CONFIG_HOME="$config" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
        "$0" & app=$!
        sleep 2
        for _ in $(seq "$1"); do xdotool mousemove 1007 196 click 1; sleep 1; done
        if [ "$2" = save ]; then xdotool mousemove 1103 196 click 1; sleep 1; fi
        if [ -n "$3" ]; then import -window root -crop 465x392+795+120 +repage "$3"; fi
        kill "$app"
    ' "$VELMORIT_BUILD/velmorit" "$steps" "$save" "$shot")
}
