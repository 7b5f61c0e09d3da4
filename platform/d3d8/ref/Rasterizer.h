// The reference device's triangle rasteriser. Its rules are the ones both devices follow:
// - vertex positions are snapped to 1/256 pixel; pixel centres lie at integer coordinates;
// - the top-left fill rule (a centre exactly on a left or top edge is inside, on a right or bottom
//   edge outside), so triangles sharing an edge never overlap nor leave gaps;
// - colour, texture coordinates and depth are interpolated affinely (RHW is 1), in fixed point
//   with 32 fraction bits, from the triangle's planes;
// - point sampling of texel (floor((u + 2^-22) * W), floor((v + 2^-22) * H)) with wrapping (the
//   tiny nudge makes coordinates exactly on a texel boundary robust); no texture reads as
//   opaque white;
// - stage-0 colour and alpha operations SELECTARG1, SELECTARG2, MODULATE, MODULATE2X, MODULATE4X
//   (DISABLE gives the diffuse colour) on 8-bit values, rounded to nearest: round(k * a * b / 255);
// - blending out = min(255, round(src * srcFactor / 255) + round(dst * destFactor / 255)) per
//   channel;
// - writes to an R5G6B5 target keep the top 5, 6, 5 bits of the 8-bit channels;
// - depth test less-or-equal against a 16-bit buffer (z * 65535 rounded), depth written on pass.
// Axis-aligned rectangles whose two triangles have identical planes are filled directly; the
// pixels are exactly those of the two-triangle path. For speed, spans are shaded in chunks (the
// stage-0 results looked up in tables per constant colour, or taken from a copy of the texture
// with them applied, kept in the texture once it has earned its cost), then blended four pixels
// at a time; every path gives the same bits. A target may be drawn in bands of rows, each on its
// own thread: every pixel depends only on the draws before it, so the bits do not depend on how
// the rows are split.
#pragma once

#include "d3d8/DeviceBase.h"

#include <array>
#include <climits>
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

// The texels of `cache`'s texture (state.texels, of version `version`) shaded for a fan whose
// vertices all have diffuse colour `color` and which covers about `pixels` pixels, once drawing
// with that colour has cost about as much as making them (a quarter of the texels); none until
// then. Copies pushed out of the cache go to `retired` (their texels stay where they were), so
// that drawing recorded with them can still read them.
ShadedTexels ShadedTexelsFor(ShadedCache& cache, const RasterState& state, uint64_t version,
                             uint32_t color, int64_t pixels, std::vector<ShadedCopy>& retired);

// Writes the zeros of `rects` into target's depth buffer and empties the list.
void WriteZeroDepth(const RasterTarget& target, std::vector<ZeroRect>& rects);

// Draws a triangle fan (v[0], v[k], v[k + 1]) for k = 1 .. count - 2.
void RasterizeFan(const RasterTarget& target, const RasterState& state, const Vertex* v, int count);

// Test hook: with false every quad takes the two-triangle path.
void SetRectangleFastPath(bool enabled);

// Test hook: with false the eight-pixel (AVX2) paths are left alone even where the processor has
// them, and the four-pixel (SSE2) ones run.
void SetWideVectors(bool enabled);

} // namespace d3d8::detail
