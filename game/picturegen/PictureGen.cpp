/*
 * Holds the monster table and the pixel storage, and writes the finished pictures to disk as
 * bitmaps through SDL. WritePictures makes the folders first, then draws and saves one picture at
 * a time. Errors travel up as text, and an empty string means success.
 */
#include "PictureGen.h"

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace picturegen {

// The row index is the kind given to MonsterPicture, and the name becomes the file name.
const std::array<MonsterKind, MonsterKindCount> MonsterKinds = {{
    {"Ko", 840, 430, 70},
    {"Salt Viper", 784, 385, 98},
    {"Rn", 1368, 765, 171},
    {"Vy", 540, 320, 54},
    {"Lh", 1722, 555, 123},
    {"Pw", 368, 375, 46},
    {"Xe", 432, 395, 54},
}};

Picture::Picture(int width, int height)
    : Width(width), Height(height), Pixels(size_t(width) * size_t(height) * 3, 0) {}

bool Picture::IsKey(int x, int y) const {
    const uint8_t* p = At(x, y);
    return p[0] == 0 && p[1] == 255 && p[2] == 0;
}

std::string SaveBitmap(const Picture& picture, const std::string& path) {
    if (picture.Width <= 0 || picture.Height <= 0) return "empty picture for " + path;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, picture.Width, picture.Height, 24, SDL_PIXELFORMAT_RGB24);
    if (!surface) return std::string("cannot make a surface: ") + SDL_GetError();
    const size_t rowBytes = size_t(picture.Width) * 3;
    // Copied row by row because SDL may pad its rows, making pitch larger than width * 3.
    for (int y = 0; y < picture.Height; ++y)
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch),
                    picture.At(0, y), rowBytes);
    std::string error;
    if (SDL_SaveBMP(surface, path.c_str()) != 0)
        error = "cannot write " + path + ": " + SDL_GetError();
    // Reached on success and failure alike; the error text is already copied by then.
    SDL_FreeSurface(surface);
    return error;
}

std::string WritePictures(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path root(folder);
    for (const char* sub : {"monster", "tile", "ui"}) {
        std::error_code ec;
        // A folder that already exists is no error, so a repeated run overwrites the files.
        fs::create_directories(root / sub, ec);
        if (ec) return "cannot create " + (root / sub).string() + ": " + ec.message();
    }
    for (int kind = 0; kind < MonsterKindCount; ++kind) {
        const std::string path =
            (root / "monster" / (std::string(MonsterKinds[size_t(kind)].Name) + ".bmp")).string();
        // The first failure ends the run, and files saved before it stay.
        if (std::string error = SaveBitmap(MonsterPicture(kind), path); !error.empty())
            return error;
    }
    if (std::string error = SaveBitmap(FloorPicture(), (root / "tile" / "floor.bmp").string());
        !error.empty())
        return error;
    return SaveBitmap(FingerPicture(), (root / "ui" / "finger.bmp").string());
}

} // namespace picturegen
