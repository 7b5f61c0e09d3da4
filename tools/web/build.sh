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
emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZARVO_BUILD_TESTS=OFF \
    -DZARVO_BUILD_BENCH=OFF -DZARVO_WEB_DEPS="$PWD/$dir/deps/prefix" >/dev/null
cmake --build "$dir" -j"${ZARVO_JOBS:-$(nproc)}"
