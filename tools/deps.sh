#!/usr/bin/env bash
# Installs the Debian packages Vestrel needs to build, test and render, and
# nothing when they are all present already.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git python3
    juce-modules-source juce-tools
    libxsimd-dev
    libpng-dev zlib1g-dev
    libgtest-dev libbenchmark-dev valgrind
    ccache xvfb xauth
    openbox xdotool
    qemu-user
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
