// Texel layouts of the texture and back-buffer formats, and conversion to and from 0xAARRGGBB.
#pragma once

#include "d3d8/D3D8.h"

#include <cstdint>

namespace d3d8::detail {

// Bytes per texel, 0 for a format textures cannot have.
int BytesPerTexel(D3DFORMAT format);

// 8-bit value of an n-bit channel value (bit replication: the nearest 8-bit value).
inline uint32_t Expand5(uint32_t v) {
    return (v << 3) | (v >> 2);
}
inline uint32_t Expand6(uint32_t v) {
    return (v << 2) | (v >> 4);
}
inline uint32_t Expand4(uint32_t v) {
    return v * 17;
}
inline uint32_t Expand3(uint32_t v) {
    return (v << 5) | (v << 2) | (v >> 1);
}
inline uint32_t Expand2(uint32_t v) {
    return v * 85;
}
// ARGB of an R5G6B5 value (opaque).
inline uint32_t Decode565(uint32_t v) {
    return 0xFF000000u | (Expand5(v >> 11) << 16) | (Expand6((v >> 5) & 63) << 8) | Expand5(v & 31);
}
// The nearest n-bit value of an 8-bit value, for n-bit maximum `max`.
inline uint32_t Narrow(uint32_t v8, uint32_t max) {
    return (v8 * max + 127) / 255;
}

// Reads one texel as ARGB. Formats without alpha read as opaque.
uint32_t DecodeTexel(D3DFORMAT format, const uint8_t* p);
// Writes one ARGB value in the format. Channels are rounded to the nearest value; the unused bits
// of the X formats are 0, so that black is an all-zero texel.
void EncodeTexel(D3DFORMAT format, uint32_t argb, uint8_t* p);

// Decodes the w x h texels at (x, y) of an image with the given row pitch into ARGB rows of
// `dstStride` values (dst points at the (x, y) value).
void DecodeRect(D3DFORMAT format, const uint8_t* bits, int pitch, int x, int y, int w, int h,
                uint32_t* dst, int dstStride);

} // namespace d3d8::detail
