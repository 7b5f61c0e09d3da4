#!/usr/bin/env bash
# Builds the browser version into DIR (default build-web): the libraries for WebAssembly first
# (once, cached in DIR/deps), then the engine, the game's page and the test pages, with Debian's
# emscripten. The pages are DIR/game/game.html and the others beside it; see the README for how
# to open them. The game's page and the seeded scene are built threaded too, into DIR/threads
# (its libraries in DIR/threads/deps), and run that build when the page is cross-origin isolated.
#
#   tools/web/build.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=$(mkdir -p "${1:-build-web}" && cd "${1:-build-web}" && pwd)
# emcc's JavaScript tools need Debian's node modules (acorn).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=${ZARVO_JOBS:-$(nproc)}

# configure FOLDER DEPS [CMAKE OPTION...]
configure() {
    local folder=$1 deps=$2
    shift 2
    # The picture generator runs at build time under Node.js (the emulator of this cross build).
    local toolchain
    toolchain="$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake"
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release -DZARVO_BUILD_TESTS=OFF \
        -DZARVO_BUILD_BENCH=OFF -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" -DZARVO_WEB_DEPS="$deps" "$@" \
        >/dev/null
}

# The threaded build first: the other build's pages find it at configure time.
bash tools/web/deps.sh --threads "$dir/threads/deps"
configure "$dir/threads" "$dir/threads/deps/prefix" -DZARVO_WEB_THREADS=ON
cmake --build "$dir/threads" -j"$jobs"

bash tools/web/deps.sh "$dir/deps"
configure "$dir" "$dir/deps/prefix" -DZARVO_WEB_THREADS=OFF \
    -DZARVO_WEB_THREADED_BUILD="$dir/threads"
cmake --build "$dir" -j"$jobs"
