// What a draw is rasterised with: the texture, stage 0 and the blend, and how its colours go onto
// the target.
#pragma once

#include "d3d8/D3D8.h"

#include <cstdint>

namespace d3d8::detail {

// Where a draw takes its shaded texels from: ARGB, and with premultiplied ones their inverse
// alphas; argb is nullptr when the draw shades each texel itself.
struct ShadedTexels {
    const uint32_t* argb = nullptr;
    const uint8_t* inverse = nullptr;
};

struct RasterState {
    const uint32_t* texels = nullptr; // ARGB, texWidth * texHeight, both powers of two
    int texWidth = 0, texHeight = 0;
    // The texels with stage 0 already applied for the fan's one diffuse colour, if any.
    ShadedTexels shaded;
    DWORD colorOp = D3DTOP_MODULATE, colorArg1 = D3DTA_TEXTURE, colorArg2 = D3DTA_DIFFUSE;
    DWORD alphaOp = D3DTOP_SELECTARG1, alphaArg1 = D3DTA_TEXTURE, alphaArg2 = D3DTA_DIFFUSE;
    bool blend = false;
    DWORD srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO;
    bool depthTest = false;
    DWORD cullMode = D3DCULL_NONE;
};

// How a draw's colours go onto the target: replacing it (blending off, or ONE and ZERO), over it
// by the source's alpha (SRCALPHA and INVSRCALPHA: the fast paths have their own kernels), or
// with any other factors.
enum class BlendKind { Replace, AlphaOver, General };

inline BlendKind BlendKindOf(const RasterState& state) {
    if (!state.blend || (state.srcBlend == D3DBLEND_ONE && state.destBlend == D3DBLEND_ZERO))
        return BlendKind::Replace;
    if (state.srcBlend == D3DBLEND_SRCALPHA && state.destBlend == D3DBLEND_INVSRCALPHA)
        return BlendKind::AlphaOver;
    return BlendKind::General;
}

} // namespace d3d8::detail
