/*
 * Keeps, per thread, eight sets of stage-0 lookup tables, found by a key packed from the diffuse
 * colour and the state, and refills one slot on a miss.
 */
#include "d3d8/ref/StageTables.h"

#include <vector>

namespace d3d8::detail {

namespace {

// Operations above MODULATE4X all reach TexOp's default case, so they can share 7, which keeps an
// operation within its four key bits.
uint64_t OpKey(DWORD op) {
    return op <= D3DTOP_MODULATE4X ? op : 7;
}

} // namespace

uint64_t StageKey(const RasterState& state, uint32_t color) {
    return uint64_t(color) | (OpKey(state.colorOp) << 32) | (OpKey(state.alphaOp) << 36) |
           (uint64_t(state.colorArg1 == D3DTA_TEXTURE) << 40) |
           (uint64_t(state.colorArg2 == D3DTA_TEXTURE) << 41) |
           (uint64_t(state.alphaArg1 == D3DTA_TEXTURE) << 42) |
           (uint64_t(state.alphaArg2 == D3DTA_TEXTURE) << 43);
}

const StageTables& StageTablesFor(const RasterState& state, uint32_t color) {
    const uint64_t key = StageKey(state, color);
    constexpr size_t kKept = 8;
    thread_local std::vector<StageTables> kept(kKept);
    thread_local size_t next = 0;
    // An unused slot's key is all ones and cannot match, since StageKey sets no bit above 43.
    for (const StageTables& t : kept)
        if (t.key == key) return t;
    StageTables& t = kept[next];
    // Slots are refilled in turn, 7 being followed by 0; a hit does not change the order.
    next = (next + 1) % kKept;
    t.key = key;
    for (int ch = 0; ch < 4; ++ch) {
        const bool alpha = ch == 3;
        const DWORD op = alpha ? state.alphaOp : state.colorOp;
        const bool arg1Texture = (alpha ? state.alphaArg1 : state.colorArg1) == D3DTA_TEXTURE;
        const bool arg2Texture = (alpha ? state.alphaArg2 : state.colorArg2) == D3DTA_TEXTURE;
        const uint32_t diffuse = (color >> (ch * 8)) & 255;
        for (uint32_t v = 0; v < 256; ++v)
            t.values[ch][v] = TexOp(op, arg1Texture ? v : diffuse, arg2Texture ? v : diffuse)
                              << (ch * 8);
    }
    return t;
}

} // namespace d3d8::detail
