#!/usr/bin/env bash
# Builds Vestrel with its tests and runs the whole suite. Editor tests open real
# windows, so the suite runs inside a virtual X display.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESTREL_BUILD_DIR:-$root/build}"

"$root/tools/deps.sh"
"$root/tools/build.sh"

cd "$build"
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --parallel "$(nproc)" --timeout 600
