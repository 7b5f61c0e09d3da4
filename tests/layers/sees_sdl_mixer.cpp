// Must not compile: the sound library's header (in SDL's include folder) does not reach the engine
// or programs on it.
#include <SDL_mixer.h>

int main() {
    return 0;
}
