#!/usr/bin/env bash
# Builds Vestrel, installs the VST3 bundle for this user and renders a short demo
# phrase through the installed bundle to a WAV file.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VESTREL_BUILD_DIR:-$root/build}"

"$root/tools/deps.sh"
"$root/tools/build.sh"

destination="$HOME/.vst3"
mkdir -p "$destination"
rm -rf "$destination/Vestrel.vst3"
cp -r "$build/source/Vestrel_artefacts/Release/VST3/Vestrel.vst3" "$destination/"
echo "Installed $destination/Vestrel.vst3"

"$build/tools/vestrel-render" --plugin "$destination/Vestrel.vst3" \
    --preset "$root/resources/presets/acid_runner.xml" --out "$root/vestrel-demo.wav"
