// Textures with a constant stage-0 operation already applied: a draw that covers many pixels with
// one diffuse colour reads its shaded texels from such a copy instead of shading each pixel.
#pragma once

#include "d3d8/DeviceBase.h"
#include "d3d8/ref/RasterState.h"

#include <array>
#include <cstdint>
#include <vector>

namespace d3d8::detail {

// A texture's texels with a constant stage-0 operation already applied, for up to four keys
// (diffuse colour, operations and whether they are blended over the target), each as of the
// texture version it was made from. The reference device keeps one with each of its textures.
// Texels to be blended over the target are kept premultiplied by their alpha, with 255 - alpha
// beside them, which halves the blend's work.
struct ShadedCopy {
    uint64_t key = ~uint64_t(0);
    uint64_t version = 0;
    uint64_t pixelsDrawn = 0; // drawn without them since the key took the slot
    std::vector<uint32_t> argb;
    std::vector<uint8_t> inverse; // premultiplied copies only
};
struct ShadedCache final : TextureData {
    std::array<ShadedCopy, 4> slots;
};

// The texels of `cache`'s texture (state.texels, of version `version`) shaded for a fan whose
// vertices all have diffuse colour `color` and which covers about `pixels` pixels, once drawing
// with that colour has cost about as much as making them (a quarter of the texels); none until
// then. Copies pushed out of the cache go to `retired` (their texels stay where they were), so
// that drawing recorded with them can still read them.
ShadedTexels ShadedTexelsFor(ShadedCache& cache, const RasterState& state, uint64_t version,
                             uint32_t color, int64_t pixels, std::vector<ShadedCopy>& retired);

} // namespace d3d8::detail
