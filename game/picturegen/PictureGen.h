// The generator of the game's nine pictures: seven monster sheets, the floor and the pointer.
// Every picture is drawn in code from fixed seeds, so two runs give the same pixels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace picturegen {

// An RGB picture, 3 bytes per pixel, rows from the top. Pure lime (0, 255, 0) is transparent.
struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;

    Picture() = default;
    Picture(int width, int height);

    const uint8_t* At(int x, int y) const {
        return &Pixels[(size_t(y) * size_t(Width) + size_t(x)) * 3];
    }
    uint8_t* At(int x, int y) { return &Pixels[(size_t(y) * size_t(Width) + size_t(x)) * 3]; }
    bool IsKey(int x, int y) const;
    bool operator==(const Picture& other) const = default;
};

// One monster sheet: five rows of walking frames (up, up-right, right, down-right, down).
struct MonsterKind {
    const char* Name;
    int Width;
    int Height;
    int TileWidth;
    int TileHeight() const { return Height / 5; }
    int FramesPerRow() const { return Width / TileWidth; }
};

inline constexpr int MonsterKindCount = 7;
extern const std::array<MonsterKind, MonsterKindCount> MonsterKinds;

inline constexpr int FloorWidth = 800;
inline constexpr int FloorHeight = 480;
inline constexpr int FloorTileWidth = 160;
inline constexpr int FloorTileHeight = 80;
inline constexpr int FingerWidth = 31;
inline constexpr int FingerHeight = 26;

// kind indexes MonsterKinds; out of range gives an empty picture.
Picture MonsterPicture(int kind);
Picture FloorPicture();
Picture FingerPicture();

// Writes a picture as a 24-bit Windows bitmap. Returns an empty string or the error.
std::string SaveBitmap(const Picture& picture, const std::string& path);

// The example programs' font: the digits 0 to 9 and a colon in cells of DigitWidth x DigitHeight.
inline constexpr int DigitWidth = 24;
inline constexpr int DigitHeight = 40;
inline constexpr int DigitCount = 11;
Picture DigitsPicture();

// Writes a picture as an 8-bit RGB PNG file. Returns an empty string or the error.
std::string SavePng(const Picture& picture, const std::string& path);

// Writes the example programs' pictures into folder: slime.png and ghost.png (monster sheets),
// floor.png (six floor cells), pointer.png and digits.png. Returns an empty string or the error.
std::string WriteExamplePictures(const std::string& folder);

// The coins example's pictures: meadow tiles (4 x 2 cells), the hero's walk and the blob's hop
// (4 cells each), a coin turning (CoinsCoinFrames cells). Pure lime is transparent.
inline constexpr int CoinsTileSize = 32;
inline constexpr int CoinsSpriteSize = 32;
inline constexpr int CoinsCoinSize = 24;
inline constexpr int CoinsCoinFrames = 6;
Picture CoinsTilesPicture();
Picture CoinsHeroPicture();
Picture CoinPicture();
Picture CoinsBlobPicture();
// Writes them into folder: tiles.png, hero.png, coin.png, blob.png.
std::string WriteCoinsPictures(const std::string& folder);

// Writes all nine pictures below folder: monster/<Name>.bmp, tile/floor.bmp, ui/finger.bmp,
// creating the sub-folders. Returns an empty string or the first error.
std::string WritePictures(const std::string& folder);

} // namespace picturegen
