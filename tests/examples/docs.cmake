# Builds the API reference and fails on any Doxygen warning (cmake -DBUILD=<build folder> -P).
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target docs RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the docs target failed")
endif()
# The engine's reference and the platform layer's, each with its own log.
foreach(log warnings.txt warnings-platform.txt)
    file(READ ${BUILD}/docs/${log} warnings)
    if(NOT warnings STREQUAL "")
        message(FATAL_ERROR "Doxygen warnings (${log}):\n${warnings}")
    endif()
endforeach()
