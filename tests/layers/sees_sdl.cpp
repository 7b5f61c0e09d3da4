// Must not compile: SDL's include folder does not reach the engine or programs on it.
#include <SDL.h>

int main() {
    return 0;
}
