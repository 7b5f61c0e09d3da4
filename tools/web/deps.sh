#!/usr/bin/env bash
# Builds the libraries the engine links (SDL2, SDL2_mixer, zlib, libpng, FreeType) for WebAssembly from
# Debian's source packages, with Debian's emscripten, into DIR/prefix (default build-web/deps).
# Each library is built once: a stamp naming its source version marks it done, so a second run
# only checks the stamps. --threads builds them for the threaded pages (every object of a threaded
# link must be compiled with -pthread); keep those in a folder of their own.
#
#   tools/web/deps.sh [--threads] [DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
flags=()
if [ "${1:-}" = --threads ]; then
    flags=(-pthread)
    shift
fi
dir=$(mkdir -p "${1:-$root/build-web/deps}" && cd "${1:-$root/build-web/deps}" && pwd)
prefix=$dir/prefix
jobs=${ZARVO_JOBS:-$(nproc)}
# emcc's JavaScript tools need Debian's node modules (acorn), which a Node.js from elsewhere does
# not search.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$dir/src" "$dir/build" "$dir/stamps" "$prefix/lib" "$prefix/include"

# Fetches (once) the source package and prints the folder it unpacked into.
source_of() {
    local package=$1 pattern=$2 found
    found=$(find "$dir/src" -maxdepth 1 -type d -name "$pattern" | sort | tail -n 1)
    if [ -z "$found" ]; then
        (cd "$dir/src" && apt-get source -qq "$package" >/dev/null 2>&1) ||
            { echo "deps: apt-get source $package failed (is there a deb-src entry?)" >&2; exit 1; }
        found=$(find "$dir/src" -maxdepth 1 -type d -name "$pattern" | sort | tail -n 1)
    fi
    [ -n "$found" ] || { echo "deps: no source folder for $package" >&2; exit 1; }
    echo "$found"
}

# Runs the build of one library unless its stamp says this version is in the prefix.
build() {
    local name=$1 src=$2 stamp
    stamp=$dir/stamps/$name-$(basename "$src")
    if [ -f "$stamp" ]; then return; fi
    local start=$SECONDS
    echo "deps: building $(basename "$src") for WebAssembly"
    "build_$name" "$src"
    touch "$stamp"
    echo "deps: $(basename "$src") took $((SECONDS - start)) s"
}

build_zlib() {
    local z=$1 out=$dir/build/zlib
    rm -rf "$out" && mkdir -p "$out"
    for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
        inftrees trees uncompr zutil; do
        emcc -O2 "${flags[@]}" -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$z/$f.c" -o "$out/$f.o"
    done
    emar rcs "$prefix/lib/libz.a" "$out"/*.o
    cp "$z/zlib.h" "$z/zconf.h" "$prefix/include/"
}

build_png() {
    local p=$1 out=$dir/build/png
    rm -rf "$out" && mkdir -p "$out"
    cp "$p/scripts/pnglibconf.h.prebuilt" "$out/pnglibconf.h"
    for f in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset \
        pngtrans pngwio pngwrite pngwtran pngwutil; do
        emcc -O2 "${flags[@]}" -DPNG_ARM_NEON_OPT=0 -I"$out" -I"$p" -I"$prefix/include" \
            -c "$p/$f.c" -o "$out/$f.o"
    done
    emar rcs "$prefix/lib/libpng16.a" "$out"/*.o
    ln -sf libpng16.a "$prefix/lib/libpng.a"
    cp "$p/png.h" "$p/pngconf.h" "$out/pnglibconf.h" "$prefix/include/"
}

# FreeType uses the zlib above: with its own inflate copy it would clash with libz.a.
build_freetype() {
    local out=$dir/build/freetype
    rm -rf "$out"
    emcmake cmake -S "$1" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="${flags[*]}" -DBUILD_SHARED_LIBS=OFF \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$prefix/include" >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
    ninja -C "$out" -j"$jobs" install >>"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
}

# SDL2 with its Emscripten video, input, timer and file back ends. Its configure step asks emcc
# some 160 questions, a second each; with the emscripten they were recorded for, the answers in
# sdl2-checks.cmake stand in.
build_sdl2() {
    local out=$dir/build/sdl2 seed=()
    rm -rf "$out"
    # (sed reads the whole answer: head would close the pipe early, failing it under pipefail.)
    if emcc --version | sed -n 1p | grep -q ' 3\.1\.6 '; then
        seed=(-C "$root/tools/web/sdl2-checks.cmake")
    fi
    emcmake cmake "${seed[@]}" -S "$1" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="${flags[*]}" -DSDL_SHARED=OFF \
        -DSDL_STATIC=ON -DSDL_TEST=OFF \
        >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
    ninja -C "$out" -j"$jobs" install >>"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
}

# SDL2_mixer with the decoders its source carries (stb_vorbis, dr_flac, dr_mp3: Debian's source
# has no libogg, libvorbis, libFLAC or mpg123 to build), over the SDL2 above: without SDL2_DIR it
# would take emscripten's own port, which it cannot fetch.
build_sdl2_mixer() {
    local out=$dir/build/sdl2_mixer
    rm -rf "$out"
    emcmake cmake -S "$1" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="${flags[*]}" -DBUILD_SHARED_LIBS=OFF \
        -DSDL2_DIR="$prefix/lib/cmake/SDL2" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
        -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_FLAC=ON \
        -DSDL2MIXER_FLAC_LIBFLAC=OFF -DSDL2MIXER_FLAC_DRFLAC=ON -DSDL2MIXER_MP3=ON \
        -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_MOD=OFF \
        -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_WAVE=ON \
        >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
    ninja -C "$out" -j"$jobs" install >>"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
}

src=$(source_of zlib 'zlib-*')
build zlib "$src"
src=$(source_of libpng1.6 'libpng1.6-*')
build png "$src"
src=$(source_of freetype 'freetype-*')
build freetype "$src"
src=$(source_of libsdl2 'libsdl2-[0-9]*')
build sdl2 "$src"
src=$(source_of libsdl2-mixer 'libsdl2-mixer-*')
build sdl2_mixer "$src"
