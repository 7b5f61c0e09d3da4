// zarvo_picturegen <folder>: writes the game's pictures into folder/monster, folder/tile and
// folder/ui. zarvo_picturegen --examples <folder>: writes the example programs' pictures;
// --coins <folder>: the coins example's.
#include "PictureGen.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string option = argc == 3 ? argv[1] : "";
    if (argc != 2 && option != "--examples" && option != "--coins") {
        std::fprintf(stderr, "usage: %s [--examples | --coins] <folder>\n",
                     argc > 0 ? argv[0] : "zarvo_picturegen");
        return 2;
    }
    const std::string error = option == "--examples" ? picturegen::WriteExamplePictures(argv[2])
                              : option == "--coins"  ? picturegen::WriteCoinsPictures(argv[2])
                                                     : picturegen::WritePictures(argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "zarvo_picturegen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
