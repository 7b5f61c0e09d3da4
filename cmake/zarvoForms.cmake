# zarvo_embed_form(<target> <form file> <name>): builds the text form description <form file> into
# <target> as `extern const char* const <name>;`, for a form whose FormDescription() returns it.
# The program is rebuilt whenever the file changes.
set(_ZARVO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/zarvoEmbed.cmake)
function(zarvo_embed_form target file name)
    get_filename_component(in ${file} ABSOLUTE)
    get_filename_component(stem ${file} NAME)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${stem}.cpp)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DNAME=${name} -P ${_ZARVO_EMBED_SCRIPT}
        DEPENDS ${in} ${_ZARVO_EMBED_SCRIPT}
        COMMENT "Embedding the form description ${stem}")
    target_sources(${target} PRIVATE ${out})
endfunction()
