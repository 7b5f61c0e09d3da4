#!/usr/bin/env bash
# Installs what the browser build and its tests need, from Debian's packages: emscripten, Chromium,
# the tools that fetch source packages, the bundled fonts; and a deb-src entry so that the
# dependency build can fetch the sources of SDL2, zlib, libpng and FreeType. Installs only what is
# missing, so a second run costs a second or two.
set -euo pipefail

ZARVO_WEB_PACKAGES=(emscripten chromium dpkg-dev fonts-liberation nodejs npm)

SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
updated=""

src_list=/etc/apt/sources.list.d/zarvo-web-deb-src.sources
if ! grep -rqs --include="*.list" --include="*.sources" '^Types:.*deb-src\|^deb-src ' \
    /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "Adding a deb-src entry for Debian 12 ($src_list)"
    $SUDO tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    $SUDO apt-get update -qq
    updated=1
fi

missing=()
for p in "${ZARVO_WEB_PACKAGES[@]}"; do
    # A Node.js from elsewhere (with its own npm) serves as well as Debian's.
    case "$p" in nodejs | npm) command -v "${p/nodejs/node}" >/dev/null && continue ;; esac
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    [ -n "$updated" ] || $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
