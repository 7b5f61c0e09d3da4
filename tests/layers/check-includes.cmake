cmake_minimum_required(VERSION 3.25)
# The layers by their includes (cmake -DSOURCE=<repository> -DPUBLIC="<platform public headers>"
# -P): nothing under engine/ includes a system library's header (SDL, OpenGL, FreeType,
# fontconfig, libpng, zlib), and of the platform it includes only the public headers, the ones
# installed with the package.
file(GLOB_RECURSE files ${SOURCE}/engine/*.h ${SOURCE}/engine/*.cpp)
set(problems "")
foreach(f ${files})
    file(STRINGS ${f} includes REGEX "^#include")
    foreach(line ${includes})
        if(line MATCHES "[<\"](SDL|SDL2/|epoxy/|GL/|GLES|ft2build|freetype|FT_|fontconfig/|png\\.h|zlib\\.h)")
            list(APPEND problems "${f}: ${line}")
        elseif(line MATCHES "\"((win|vcl|d3d8|dinput8|gdi|picture|audio)/[^\"]+)\"")
            if(NOT CMAKE_MATCH_1 IN_LIST PUBLIC)
                list(APPEND problems "${f}: ${line} (not a public platform header)")
            endif()
        endif()
    endforeach()
endforeach()
if(problems)
    list(JOIN problems "\n" text)
    message(FATAL_ERROR "The engine reaches past the platform's public headers:\n${text}")
endif()
