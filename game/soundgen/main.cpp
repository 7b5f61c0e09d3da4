// zarvo_soundgen <folder>: writes the game's sounds into folder/sound.
// zarvo_soundgen --examples <folder>: writes the example programs' sounds into folder.
#include "SoundGen.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const bool examples = argc == 3 && std::string(argv[1]) == "--examples";
    if (argc != 2 && !examples) {
        std::fprintf(stderr, "usage: %s [--examples] <folder>\n",
                     argc > 0 ? argv[0] : "zarvo_soundgen");
        return 2;
    }
    const std::string error =
        examples ? soundgen::WriteExampleSounds(argv[2]) : soundgen::WriteSounds(argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "zarvo_soundgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
