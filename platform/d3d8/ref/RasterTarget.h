// The target a draw goes into: its pixels, its depth buffer, the rows being drawn, and the depth-0
// rectangles kept for later.
#pragma once

#include "d3d8/D3D8.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace d3d8::detail {

// A rectangle of the depth buffer (columns left..right, rows top..bottom) that holds 0 but has not
// been written yet. Drawing at depth 0 is what sprites do, and nothing reads those zeros unless a
// later draw tests another depth against them or a clear covers part of them, so they are written
// only then.
struct ZeroRect {
    int left, top, right, bottom;
};

struct RasterTarget {
    int width = 0, height = 0;
    D3DFORMAT format = D3DFMT_A8R8G8B8; // A8R8G8B8, X8R8G8B8 (4 bytes) or R5G6B5 (2 bytes)
    uint8_t* pixels = nullptr;
    int pitch = 0;                      // bytes
    uint16_t* depth = nullptr;          // width * height values, or nullptr
    int rowBegin = 0, rowEnd = INT_MAX; // only rows rowBegin <= y < rowEnd are drawn
    // Where rectangles drawn at depth 0 go instead of being written (nullptr: written at once).
    std::vector<ZeroRect>* zeroDepth = nullptr;
};

// Writes the zeros of one rectangle into target's depth buffer (if it has one).
void WriteZeroRect(const RasterTarget& target, const ZeroRect& rect);
// Writes the zeros of `rects` into target's depth buffer and empties the list.
void WriteZeroDepth(const RasterTarget& target, std::vector<ZeroRect>& rects);

// An ARGB colour as an R5G6B5 target pixel: the top 5, 6, 5 bits of the channels, as drawing and
// clearing write them.
inline uint16_t Pack565(uint32_t c) {
    return uint16_t(((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x001Fu));
}

} // namespace d3d8::detail
