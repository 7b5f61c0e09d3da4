// A triangle set up for drawing: its edges and the planes of its attributes over the pixel grid,
// in fixed point. Made by the rasteriser, read by the span shader.
#pragma once

#include <algorithm>
#include <cstdint>

namespace d3d8::detail {

// The interpolated attributes: colour, texture coordinates (s = u * texWidth, t = v * texHeight)
// and depth.
enum Channel { kR, kG, kB, kA, kS, kT, kZ, kChannels };

// An attribute plane in fixed point (32 fraction bits): value(i, j) = base + (i - i0) * dx +
// (j - j0) * dy, evaluated with wrapping 64-bit arithmetic (exact wherever the value fits).
struct Plane {
    int64_t base, dx, dy;
    bool operator==(const Plane&) const = default;
};

struct Edge {
    int64_t a, b, c; // E(i, j) = a * i + b * j + c; inside when E >= 0
};

struct Triangle {
    int64_t i0, j0, i1, j1; // bounding box in pixels (centres inside it)
    Edge edges[3];
    Plane planes[kChannels];
};

// An 8-bit colour channel from its fixed-point value, rounded and clamped.
inline uint32_t ColorFromFixed(int64_t v) {
    const int64_t c = (v + (int64_t(1) << 31)) >> 32;
    return uint32_t(std::clamp<int64_t>(c, 0, 255));
}

// A 16-bit depth value from its fixed-point value, rounded and clamped.
inline uint16_t DepthFromFixed(int64_t v) {
    const int64_t z = (v + (int64_t(1) << 31)) >> 32;
    return uint16_t(std::clamp<int64_t>(z, 0, UINT16_MAX));
}

} // namespace d3d8::detail
