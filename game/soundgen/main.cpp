// zarvo_soundgen <folder>: writes the game's sounds into folder/sound.
// zarvo_soundgen --examples <folder>: writes the example programs' sounds into folder;
// --coins <folder>: the coins example's.
#include "SoundGen.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string option = argc == 3 ? argv[1] : "";
    if (argc != 2 && option != "--examples" && option != "--coins") {
        std::fprintf(stderr, "usage: %s [--examples | --coins] <folder>\n",
                     argc > 0 ? argv[0] : "zarvo_soundgen");
        return 2;
    }
    const std::string error = option == "--examples" ? soundgen::WriteExampleSounds(argv[2])
                              : option == "--coins"  ? soundgen::WriteCoinsSounds(argv[2])
                                                     : soundgen::WriteSounds(argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "zarvo_soundgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
