#!/usr/bin/env bash
# Installs what the project needs to build, test and run, from Debian's packages. Installs only
# what is missing, so a second run costs a few seconds.
set -euo pipefail

ZARVO_PACKAGES=(
    build-essential cmake pkg-config git
    libsdl2-dev libsdl2-mixer-dev libepoxy-dev libfreetype-dev libfontconfig-dev libpng-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-liberation fonts-noto-mono
    libgl1-mesa-dri libglx-mesa0 libegl-mesa0
    xvfb xdotool x11-utils imagemagick
    clang libclang-rt-14-dev
    doxygen clang-format
)

missing=()
for p in "${ZARVO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO=sudo
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
