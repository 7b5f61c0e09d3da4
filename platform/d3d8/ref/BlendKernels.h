// Blending many pixels at once: eight at a time with AVX2 where the processor has it (chosen at run
// time), four with SSE2, one by one in the browser build; every width gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace d3d8::detail {

// dst = round(src * sa / 255) + round(dst * (255 - sa) / 255) per channel, alpha included.
void BlendAlphaOver(uint32_t* dst, const uint32_t* src, int n);

// dst = src + round(dst * inverse / 255) per channel, alpha included, where src holds sources
// premultiplied by their alpha (round(c * a / 255)) and inverse 255 - a: the same bits as
// BlendAlphaOver of the plain sources, with half the multiplications.
void BlendPremultiplied(uint32_t* dst, const uint32_t* src, const uint8_t* inverse, int n);

// BlendPremultiplied over `rows` rows of a rectangle, `n` pixels each: target row r starts at
// dst + r * pitch, its sources at src + starts[r] (inverse alphas at inverse + starts[r]); the
// pixels are or-ed with orMask after. One call per rectangle instead of one per row.
void BlendPremultipliedRect(uint32_t* dst, size_t pitch, const uint32_t* src,
                            const uint8_t* inverse, const uint32_t* starts, int rows, int n,
                            uint32_t orMask);

// Test hook: with false the eight-pixel (AVX2) paths are left alone even where the processor has
// them, and the four-pixel (SSE2) ones run.
void SetWideVectors(bool enabled);

} // namespace d3d8::detail
