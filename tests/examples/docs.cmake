# Builds the API reference and fails on any Doxygen warning (cmake -DBUILD=<build folder> -P).
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target docs RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the docs target failed")
endif()
file(READ ${BUILD}/docs/warnings.txt warnings)
if(NOT warnings STREQUAL "")
    message(FATAL_ERROR "Doxygen warnings:\n${warnings}")
endif()
