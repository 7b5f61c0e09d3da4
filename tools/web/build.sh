#!/usr/bin/env bash
# Builds the browser version into DIR (default build-web): the libraries for WebAssembly first
# (once, cached in DIR/deps), then the engine, the game's page and the test pages, with Debian's
# emscripten. The pages are DIR/game/game.html and the others beside it; see the README for how
# to open them.
#
#   tools/web/build.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-web}
# emcc's JavaScript tools need Debian's node modules (acorn).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
bash tools/web/deps.sh "$dir/deps"
# The picture generator runs at build time under Node.js (the emulator of this cross build).
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZARVO_BUILD_TESTS=OFF -DZARVO_BUILD_BENCH=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" \
    -DZARVO_WEB_DEPS="$PWD/$dir/deps/prefix" >/dev/null
cmake --build "$dir" -j"${ZARVO_JOBS:-$(nproc)}"
