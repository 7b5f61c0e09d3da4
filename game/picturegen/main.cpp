// zarvo_picturegen <folder>: writes the game's pictures into folder/monster, folder/tile and
// folder/ui. zarvo_picturegen --examples <folder>: writes the example programs' pictures.
#include "PictureGen.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const bool examples = argc == 3 && std::string(argv[1]) == "--examples";
    if (argc != 2 && !examples) {
        std::fprintf(stderr, "usage: %s [--examples] <folder>\n",
                     argc > 0 ? argv[0] : "zarvo_picturegen");
        return 2;
    }
    const std::string error = examples ? picturegen::WriteExamplePictures(argv[2])
                                       : picturegen::WritePictures(argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "zarvo_picturegen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
