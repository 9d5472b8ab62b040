#!/usr/bin/env bash
# Builds Vestrel with its tests and runs the whole suite. Editor tests open real
# windows, so the suite runs inside a virtual X display. The display never resets
# between clients (-noreset): the window-manager atoms the editor tests create
# before JUCE connects would otherwise vanish whenever the last test program of
# the moment disconnects, and the next window would end its process (BadAtom).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESTREL_BUILD_DIR:-$root/build}"

"$root/tools/deps.sh"
"$root/tools/build.sh"

cd "$build"
xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" ctest --output-on-failure --parallel "$(nproc)" --timeout 600
