// The 8-bit arithmetic of blending one pixel, shared by the span shader, the blend kernels and the
// shaded-texel cache. Inline: it runs for every pixel.
#pragma once

#include <cstdint>

namespace d3d8::detail {

// round(a * b / 255) for 8-bit a and b.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// round(a * b / 255) for the two channels in bits 0-7 and 16-23 of `pair` at once.
inline uint32_t MulPair(uint32_t pair, uint32_t f) {
    uint32_t t = pair * f + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// The premultiplied form of `c`: each channel, alpha included, times alpha / 255, rounded.
inline uint32_t Premultiply(uint32_t c) {
    const uint32_t a = c >> 24;
    return MulPair(c & 0x00FF00FFu, a) | (MulPair((c >> 8) & 0x00FF00FFu, a) << 8);
}

// Sets the bits of `mask` in n pixels (the alpha of a target that has none).
inline void OrPixels(uint32_t* pixels, int n, uint32_t mask) {
    if (mask)
        for (int k = 0; k < n; ++k) pixels[k] |= mask;
}

} // namespace d3d8::detail
