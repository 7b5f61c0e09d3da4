/*
 * Finds, and once it pays off builds, a copy of a texture with the stage operation for one diffuse
 * colour already applied. A key claims its slot and starts counting pixels before any texels
 * exist, so early draws get an empty result and must shade for themselves. When no slot has the
 * key, the one with the fewest pixels drawn gives way.
 */
#include "d3d8/ref/ShadedTexelCache.h"

#include "d3d8/ref/PixelMath.h"
#include "d3d8/ref/StageTables.h"

#include <algorithm>

namespace d3d8::detail {

ShadedTexels ShadedTexelsFor(ShadedCache& cache, const RasterState& state, uint64_t version,
                             uint32_t color, int64_t pixels, std::vector<ShadedCopy>& retired) {
    const bool premultiplied = BlendKindOf(state) == BlendKind::AlphaOver;
    const uint64_t key = StageKey(state, color) | (uint64_t(premultiplied) << 44);
    ShadedCopy* slot = nullptr;
    for (auto& candidate : cache.slots)
        if (candidate.key == key) slot = &candidate;
    if (!slot) {
        slot = &cache.slots[0];
        for (auto& candidate : cache.slots)
            if (candidate.pixelsDrawn < slot->pixelsDrawn) slot = &candidate;
        if (!slot->argb.empty()) retired.push_back(std::move(*slot));
        *slot = ShadedCopy{};
        slot->key = key;
    }
    // Counting every use keeps well-used copies from eviction.
    slot->pixelsDrawn += uint64_t(std::max<int64_t>(pixels, 0));
    auto texels = [slot] {
        return ShadedTexels{slot->argb.data(),
                            slot->inverse.empty() ? nullptr : slot->inverse.data()};
    };
    if (slot->version == version && !slot->argb.empty()) return texels();
    const size_t count = size_t(state.texWidth) * size_t(state.texHeight);
    // A 64 by 64 texture has 4096 texels, so its copy is made once 1024 pixels are counted, this
    // draw's included. The count outlives a texture change, so a copy already earned is remade at
    // the next draw.
    if (slot->pixelsDrawn * 4 < count) return {};
    const auto& lut = StageTablesFor(state, color).values;
    slot->argb.resize(count);
    const uint32_t* from = state.texels;
    for (size_t k = 0; k < count; ++k) {
        const uint32_t texel = from[k];
        slot->argb[k] = lut[0][texel & 255] | lut[1][(texel >> 8) & 255] |
                        lut[2][(texel >> 16) & 255] | lut[3][texel >> 24];
    }
    if (premultiplied) {
        slot->inverse.resize(count);
        for (size_t k = 0; k < count; ++k) {
            slot->inverse[k] = uint8_t(255 - (slot->argb[k] >> 24));
            slot->argb[k] = Premultiply(slot->argb[k]);
        }
    }
    slot->version = version;
    return texels();
}

} // namespace d3d8::detail
