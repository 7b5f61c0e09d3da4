// Stage 0 of the texture stages: its operation on one 8-bit channel, and tables of its results
// for every texel value under a constant diffuse colour.
#pragma once

#include "d3d8/DeviceRules.h"
#include "d3d8/ref/RasterState.h"

#include <algorithm>
#include <cstdint>

namespace d3d8::detail {

// Stage-0 operation `op` on arguments a1 and a2 (DISABLE gives the diffuse colour, a2).
inline uint32_t TexOp(DWORD op, uint32_t a1, uint32_t a2) {
    switch (op) {
    case D3DTOP_SELECTARG1:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
        return std::min<uint32_t>(255, (uint32_t(ModulateScale(op)) * a1 * a2 + 127) / 255);
    default:
        return a2;
    }
}

// What stage 0 makes of the texels under a constant diffuse colour depends on: the colour, the
// operations, and which arguments are the texture (bits 0 to 43).
uint64_t StageKey(const RasterState& state, uint32_t color);

// Stage-0 results for every texel value of each channel (b, g, r, a), already in the channel's
// place, for a constant diffuse colour.
struct StageTables {
    uint64_t key = ~uint64_t(0);
    uint32_t values[4][256];
};

// The tables for `state`'s stage-0 operations and diffuse colour `color`. Recently used ones are
// kept per thread, as quads in a row mostly share their colour; the four channels' tables are
// made and kept together, so the ones returned stay valid until the next call on this thread.
const StageTables& StageTablesFor(const RasterState& state, uint32_t color);

} // namespace d3d8::detail
