/*
 * Writes an ARGB pixel buffer to disk as a PNG. SavePng checks the sizes, opens the file and
 * builds a table of row pointers into the caller's buffer. WriteRows then makes the libpng calls
 * that can jump out on an error, and SavePng releases everything on either result.
 */
#include "picture/Picture.h"

#include <png.h>

#include <cstdio>

namespace picture {

namespace {

// libpng reports errors by a long jump back here; nothing with a destructor lives in this frame.
bool WriteRows(png_structp png, png_infop info, FILE* file, png_bytep* rows, int width,
               int height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png); // 0xAARRGGBB in little-endian memory is B, G, R, A
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool SavePng(const std::string& path, const std::vector<uint32_t>& argb, int width, int height) {
    // Multiplying as size_t avoids int overflow. A longer buffer is accepted and its tail ignored.
    if (width <= 0 || height <= 0 || argb.size() < size_t(width) * size_t(height)) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = reinterpret_cast<png_bytep>(
            const_cast<uint32_t*>(argb.data() + size_t(y) * size_t(width)));
    const bool ok = info && WriteRows(png, info, file, rows.data(), width, height);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // Closing comes first in the expression so that it also runs after a failed write; it flushes
    // buffered data, so its failure counts too.
    return std::fclose(file) == 0 && ok;
}

} // namespace picture
