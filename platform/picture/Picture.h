// Picture files: BMP and PNG data decoded into ARGB pixels (for the texture loader and for the
// graphics that check what they load), and ARGB pixels written as PNG (screenshots).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace picture {

enum class Format { Bmp, Png };

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> argb; // 0xAARRGGBB, top row first
    bool hasAlpha = false;      // false: every pixel is opaque
    Format format = Format::Bmp;
};

// Decodes BMP (through SDL, with bit-field layouts read here) or PNG (through libpng). Declared
// sizes are checked against maxWidth x maxHeight before anything is allocated for the pixels.
// False, with `out` empty, for unknown, truncated, corrupt or oversized data.
bool Decode(const void* data, size_t size, uint32_t maxWidth, uint32_t maxHeight, Pixels& out);

// Writes 0xAARRGGBB pixels (top row first) as an 8-bit RGBA PNG file. False when the file cannot
// be written.
bool SavePng(const std::string& path, const std::vector<uint32_t>& argb, int width, int height);

} // namespace picture
