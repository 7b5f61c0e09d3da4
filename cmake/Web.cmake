# The browser build (Emscripten): the libraries come from tools/web/deps.sh, built for
# WebAssembly into ZARVO_WEB_DEPS, and stand in for the desktop's under the same target names.
# The OpenGL device runs on WebGL2 (no libepoxy); fonts come from files packed into the page (no
# fontconfig, see platform/gdi/FaceMatchWeb.cpp).
set(ZARVO_WEB_DEPS ${PROJECT_BINARY_DIR}/deps/prefix CACHE PATH
    "Where tools/web/deps.sh installed SDL2, SDL2_mixer, zlib, libpng and FreeType for WebAssembly")
foreach(lib SDL2 SDL2_mixer freetype png16 z)
    if(NOT EXISTS ${ZARVO_WEB_DEPS}/lib/lib${lib}.a)
        message(FATAL_ERROR "${ZARVO_WEB_DEPS}/lib/lib${lib}.a is missing: run tools/web/deps.sh "
                            "${PROJECT_BINARY_DIR}/deps first (tools/web/build.sh does both)")
    endif()
endforeach()

# Two builds: without threads, and with them (ZARVO_WEB_THREADS: the reference device draws its
# bands on web workers; a page may only run it when cross-origin isolated, so tools/web/build.sh
# builds it into the other build's threads/ and the other build's pages pick one of the two).
option(ZARVO_WEB_THREADS
       "Build the browser pages with threads (they need a cross-origin isolated page)" OFF)
if(ZARVO_WEB_THREADS)
    # Workers made when the page starts: the reference device's helpers (one per core beside the
    # main thread, at most this many). A thread asked for beyond them only starts once the main
    # thread has returned to the browser.
    set(ZARVO_WEB_THREAD_POOL 2 CACHE STRING "Web workers a threaded page starts with")
    add_compile_options(-pthread)
    add_compile_definitions(ZARVO_WEB_THREAD_POOL=${ZARVO_WEB_THREAD_POOL})
    # The heap grows as a program needs; emcc warns that script code then reaches it more slowly,
    # which here is the present's one copy a frame and the sound's buffers.
    add_link_options(-pthread -sPTHREAD_POOL_SIZE=${ZARVO_WEB_THREAD_POOL}
                     -Wno-pthreads-mem-growth)
    set(ZARVO_WEB_THREADED_BUILD "")
else()
    # The threaded build whose pages this build's pages run when the page is cross-origin isolated;
    # none (every page on one thread) when it was not built.
    set(threaded "")
    if(EXISTS ${PROJECT_BINARY_DIR}/threads/CMakeCache.txt)
        set(threaded ${PROJECT_BINARY_DIR}/threads)
    endif()
    set(ZARVO_WEB_THREADED_BUILD ${threaded} CACHE PATH
        "The threaded browser build (ZARVO_WEB_THREADS) that isolated pages run; empty: none")
endif()

# The engine catches exceptions (form streams, pictures, the application's handler).
add_compile_options(-fexceptions)
# WebAssembly's 128-bit vectors: the SSE2 pixel kernels compile onto them (the same pixels as the
# plain path), and loops elsewhere may use them too.
add_compile_options(-msimd128 -msse2)
add_link_options(-fexceptions)

function(zarvo_web_library name lib)
    add_library(${name} INTERFACE IMPORTED)
    set_target_properties(${name} PROPERTIES
        INTERFACE_LINK_LIBRARIES "${ZARVO_WEB_DEPS}/lib/lib${lib}.a;${ARGN}")
endfunction()
zarvo_web_library(zarvo_web_z z)
target_include_directories(zarvo_web_z INTERFACE ${ZARVO_WEB_DEPS}/include)
add_library(ZLIB::ZLIB ALIAS zarvo_web_z)
zarvo_web_library(PkgConfig::SDL2 SDL2)
target_include_directories(PkgConfig::SDL2 INTERFACE ${ZARVO_WEB_DEPS}/include/SDL2
                                                    ${ZARVO_WEB_DEPS}/include)
# The sound: a program that opens audio needs two of emscripten's library functions it does not
# keep by itself. Their names begin with '$', which the build tools would escape on the command
# line, so the list is given as a file.
zarvo_web_library(SDL2_mixer::SDL2_mixer SDL2_mixer PkgConfig::SDL2)
set(ZARVO_WEB_AUDIO_FUNCS ${PROJECT_BINARY_DIR}/audio-library-funcs.json)
file(WRITE ${ZARVO_WEB_AUDIO_FUNCS} "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
target_link_options(SDL2_mixer::SDL2_mixer INTERFACE
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${ZARVO_WEB_AUDIO_FUNCS}")
zarvo_web_library(PNG::PNG png16 zarvo_web_z)
zarvo_web_library(PkgConfig::FREETYPE freetype zarvo_web_z)
target_include_directories(PkgConfig::FREETYPE INTERFACE ${ZARVO_WEB_DEPS}/include/freetype2)
# The OpenGL device's library is the browser's WebGL2.
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)
target_link_options(PkgConfig::EPOXY INTERFACE -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
add_library(PkgConfig::FONTCONFIG INTERFACE IMPORTED)
find_package(Threads REQUIRED)

# The fonts a page can pack, the files of the table in FaceMatchWeb.cpp.
set(ZARVO_WEB_FONT_DIR /usr/share/fonts/truetype/liberation CACHE PATH
    "Where the Liberation fonts packed into the pages are (Debian's fonts-liberation)")
set(ZARVO_WEB_FONTS)
foreach(family Sans Serif Mono)
    foreach(style Regular Bold Italic BoldItalic)
        list(APPEND ZARVO_WEB_FONTS Liberation${family}-${style}.ttf)
    endforeach()
endforeach()

# Makes `target` a page: NAME.html (from web/page.html.in), NAME.js, NAME.wasm and NAME.data
# with the given folders packed in (each FOLDER@/PATH, as --preload-file takes) and the fonts in
# /fonts: those named after FONTS, or all of ZARVO_WEB_FONTS. SOUND: the page plays sound, and
# says that it starts with the first key or click (the browsers' rule). THREADS: the page is built
# in the threaded build too, and runs that one when the page is cross-origin isolated; the
# threaded build makes only such pages.
function(zarvo_web_page target)
    cmake_parse_arguments(PAGE "SOUND;THREADS" "TITLE" "PACK;FONTS" ${ARGN})
    if(ZARVO_WEB_THREADS AND NOT PAGE_THREADS)
        set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    if(NOT PAGE_FONTS)
        set(PAGE_FONTS ${ZARVO_WEB_FONTS})
    endif()
    # (SHELL: keeps each option with its value: CMake would merge the repeated option words.)
    set(pack)
    foreach(font ${PAGE_FONTS})
        list(APPEND pack "SHELL:--preload-file ${ZARVO_WEB_FONT_DIR}/${font}@/fonts/${font}")
    endforeach()
    foreach(item ${PAGE_PACK})
        list(APPEND pack "SHELL:--preload-file ${item}")
    endforeach()
    target_link_options(${target} PRIVATE ${pack} -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
        -sEXPORTED_RUNTIME_METHODS=ENV,FS)
    set_target_properties(${target} PROPERTIES SUFFIX .js)
    set(ZARVO_PAGE_TITLE ${PAGE_TITLE})
    get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT dir)
        set(dir ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    set(ZARVO_PAGE_SCRIPT ${target}.js)
    set(ZARVO_PAGE_THREADED_SCRIPT "")
    if(PAGE_THREADS AND ZARVO_WEB_THREADED_BUILD)
        # The same page in the threaded build, at the same place under it.
        file(RELATIVE_PATH below ${PROJECT_BINARY_DIR} ${dir}/${target}.js)
        file(RELATIVE_PATH ZARVO_PAGE_THREADED_SCRIPT ${dir} ${ZARVO_WEB_THREADED_BUILD}/${below})
    endif()
    set(ZARVO_PAGE_PROGRAM ${target})
    set(ZARVO_PAGE_SOUND "")
    if(PAGE_SOUND)
        set(ZARVO_PAGE_SOUND "Sound starts with the first key or click on the page.")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/web/page.html.in ${dir}/${target}.html @ONLY)
endfunction()
