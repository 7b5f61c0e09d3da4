# Writes a C++ source holding a text file as a string constant (cmake -P, with -DIN=... -DOUT=...
# -DNAME=...). The output is rewritten only when it changes.
file(READ ${IN} content)
set(delim "zarvo_text")
file(WRITE ${OUT}.tmp "// Generated from ${IN}; do not edit.\nextern const char* const ${NAME};\nconst char* const ${NAME} = R\"${delim}(${content})${delim}\";\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
