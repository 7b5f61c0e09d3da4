#!/usr/bin/env bash
# Builds the example programs the way the README tells a user to: install the engine into a
# prefix, then configure and build examples/ as a project of its own that only knows
# find_package(zarvo). Arguments: the engine's build folder, the prefix, the examples' build folder.
set -euo pipefail
build=$1 prefix=$2 out=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$prefix" "$out"
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$here/examples" -B "$out" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="${CXX:-c++}" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$out" -j"$(nproc)"
