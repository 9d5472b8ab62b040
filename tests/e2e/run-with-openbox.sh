#!/usr/bin/env bash
# Runs a command on a virtual display of its own, managed by openbox: a reparenting
# window manager that focuses a window's frame on every click, as desktop ones do.
# The display is private to the command, so nothing else on the machine can take
# its keyboard focus, and it goes when the command ends.
#
# With --no-window-manager first, the display has no window manager at all (the
# command sees VESTREL_WINDOW_MANAGER=none): windows keep the focus they take.
set -euo pipefail

window_manager=openbox
if [ "${1:-}" = "--no-window-manager" ]; then
    window_manager=none
    shift
fi

tools=(Xvfb)
[ "$window_manager" = openbox ] && tools+=(openbox)

for tool in "${tools[@]}"; do
    if ! command -v "$tool" > /dev/null; then
        echo "$tool is missing (tools/deps.sh installs it)" >&2
        exit 1
    fi
done

work="$(mktemp -d)"
xvfb_pid=""
openbox_pid=""

cleanup() {
    [ -n "$openbox_pid" ] && kill "$openbox_pid" 2> /dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number and writes it once it accepts connections.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!

for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
done

if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$(head -n 1 "$work/display")"

if [ "$window_manager" = openbox ]; then
    openbox --sm-disable > "$work/openbox.log" 2>&1 &
    openbox_pid=$!
fi

# Under openbox, the command itself waits until openbox manages the display.
VESTREL_WINDOW_MANAGER="$window_manager" "$@"
