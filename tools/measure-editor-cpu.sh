#!/usr/bin/env bash
# What the plug-in's editor costs its host, as a share of one core: the built
# bundle hosted with audio running in real time and the editor in a real window
# on an X server of this script's own (Xvfb), measured as the host process plus
# the X server over some seconds, with no editor, the editor open, and the editor
# hidden (as hosts "close" it), each idle and with a note held. Prints every
# round, the medians, and what the editor adds over no editor. CPU times come
# from /proc, so they hold on a busy machine; take the medians.
#
#   bash tools/measure-editor-cpu.sh                    # 3 rounds of 9 s per state
#   bash tools/measure-editor-cpu.sh --rounds 5 --seconds 6
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESTREL_BUILD_DIR:-$root/build}"

command -v Xvfb > /dev/null || { echo "Xvfb is needed (tools/deps.sh installs it)" >&2; exit 1; }

if [ ! -d "$build" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
cmake --build "$build" --target vestrel-editor-cpu --parallel 4 > /dev/null

# A display number nobody uses.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done

Xvfb ":$display" -screen 0 1920x1200x24 -nolisten tcp -noreset > /dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2> /dev/null || true' EXIT

for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.05
done

# Settings and presets the plug-in writes stay out of the user's home.
home="$(mktemp -d)"
trap 'kill "$xvfb" 2> /dev/null || true; rm -rf "$home"' EXIT

DISPLAY=":$display" HOME="$home" "$build/tools/vestrel-editor-cpu" --x-server-pid "$xvfb" "$@"
