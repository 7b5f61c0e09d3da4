// zarvo_picturegen <folder>: writes the game's pictures into folder/monster, folder/tile and
// folder/ui.
#include "PictureGen.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argc > 0 ? argv[0] : "zarvo_picturegen");
        return 2;
    }
    const std::string error = picturegen::WritePictures(argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "zarvo_picturegen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
