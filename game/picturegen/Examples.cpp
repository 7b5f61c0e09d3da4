// The pictures of the engine's example programs: two monster sheets, a piece of the floor, the
// pointer and a sheet of digits for a font made of image cells. Written as PNG, the format most
// programs on the engine will load.
#include "Paint.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace picturegen {

using namespace paint;

namespace {

Picture Crop(const Picture& from, int x0, int y0, int width, int height) {
    Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* s = from.At(x0 + x, y0 + y);
            uint8_t* d = p.At(x, y);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    return p;
}

// Which of the seven segments (a top, b top right, c bottom right, d bottom, e bottom left,
// f top left, g middle) light each digit.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Distance from (x, y) to the segment from (ax, ay) to (bx, by).
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = Clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0, 1);
    const double px = ax + t * dx - x, py = ay + t * dy - y;
    return std::sqrt(px * px + py * py);
}

// Six cells of the floor in a 3 x 2 sheet: grass, flowers, cobbles, sand, a pond and rocks.
Picture FloorSample(const Picture& floor) {
    const int cells[6] = {0, 6, 9, 13, 19, 22};
    const int columns = FloorWidth / FloorTileWidth;
    Picture p(3 * FloorTileWidth, 2 * FloorTileHeight);
    for (int i = 0; i < 6; ++i) {
        const Picture cell =
            Crop(floor, cells[i] % columns * FloorTileWidth, cells[i] / columns * FloorTileHeight,
                 FloorTileWidth, FloorTileHeight);
        for (int y = 0; y < FloorTileHeight; ++y)
            for (int x = 0; x < FloorTileWidth; ++x) {
                const uint8_t* s = cell.At(x, y);
                uint8_t* d = p.At(i % 3 * FloorTileWidth + x, i / 3 * FloorTileHeight + y);
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
    }
    return p;
}

} // namespace

Picture DigitsPicture() {
    Picture p(DigitWidth * DigitCount, DigitHeight);
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x) PutKey(p, x, y);
    // Segment end points in a cell, slanted a little to the right.
    const double left = 6, right = 18, top = 5, middle = 20, bottom = 35, slant = 0.08;
    auto shear = [&](double x, double y) { return x + (middle - y) * slant; };
    const double ends[7][4] = {
        {left, top, right, top},       {right, top, right, middle},  {right, middle, right, bottom},
        {left, bottom, right, bottom}, {left, middle, left, bottom}, {left, top, left, middle},
        {left, middle, right, middle},
    };
    const Rgb hot{255, 214, 90}, edge{200, 90, 20};
    for (int cell = 0; cell < DigitCount; ++cell) {
        for (int y = 0; y < DigitHeight; ++y)
            for (int x = 0; x < DigitWidth; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                double d = 1e9;
                if (cell < 10) {
                    for (int s = 0; s < 7; ++s)
                        if (kSegments[cell] & (1 << s))
                            d = std::min(d, SegmentDistance(
                                                cx, cy, shear(ends[s][0], ends[s][1]), ends[s][1],
                                                shear(ends[s][2], ends[s][3]), ends[s][3]));
                } else { // the colon
                    for (double dy : {13.0, 27.0}) {
                        const double ox = cx - shear(12, dy), oy = cy - dy;
                        d = std::min(d, std::sqrt(ox * ox + oy * oy) - 1.5);
                    }
                }
                if (d < 2.6) Put(p, cell * DigitWidth + x, y, Mix(hot, edge, Smooth(0.8, 2.6, d)));
            }
    }
    return p;
}

std::string SavePng(const Picture& picture, const std::string& path) {
    if (picture.Width <= 0 || picture.Height <= 0) return "empty picture for " + path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "cannot write " + path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::string error;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        error = "cannot encode " + path;
    } else {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(picture.Width), png_uint_32(picture.Height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 9);
        png_write_info(png, info);
        for (int y = 0; y < picture.Height; ++y)
            png_write_row(png, const_cast<png_bytep>(picture.At(0, y)));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0 && error.empty()) error = "cannot write " + path;
    return error;
}

std::string WriteExamplePictures(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder + ": " + ec.message();
    const fs::path root(folder);
    const std::pair<const char*, Picture> pictures[] = {
        {"slime.png", MonsterPicture(5)},
        {"ghost.png", MonsterPicture(6)},
        {"floor.png", FloorSample(FloorPicture())},
        {"pointer.png", FingerPicture()},
        {"digits.png", DigitsPicture()},
    };
    for (const auto& [name, picture] : pictures)
        if (std::string error = SavePng(picture, (root / name).string()); !error.empty())
            return error;
    return {};
}

} // namespace picturegen
