// Must not compile: FreeType's include folder does not reach the engine or programs on it.
#include <ft2build.h>

int main() {
    return 0;
}
