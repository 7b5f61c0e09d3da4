// The rules every drawing device follows, so that the same calls give the same pixels on each:
// - vertex positions are snapped to 1/kSubpixels pixel; pixel centres lie at integer coordinates;
// - the top-left fill rule (a centre exactly on a left or top edge is inside, on a right or bottom
//   edge outside), so triangles sharing an edge never overlap nor leave gaps;
// - colour, texture coordinates and depth are interpolated affinely (RHW is 1);
// - point sampling of texel (floor((u + kTexelNudge) * W), floor((v + kTexelNudge) * H)) with
//   wrapping (the tiny nudge makes coordinates exactly on a texel boundary robust); no texture
//   reads as opaque white;
// - stage-0 colour and alpha operations SELECTARG1, SELECTARG2, MODULATE, MODULATE2X, MODULATE4X
//   (DISABLE gives the diffuse colour) on 8-bit values, rounded to nearest:
//   round(ModulateScale(op) * a * b / 255), at most 255;
// - blending out = min(255, round(src * srcFactor / 255) + round(dst * destFactor / 255)) per
//   channel;
// - writes to an R5G6B5 target keep the top 5, 6, 5 bits of the 8-bit channels;
// - depth test less-or-equal against a 16-bit buffer (z * kDepthScale rounded), depth written on
//   pass.
// The reference device implements them exactly (ref/Rasterizer.h); the OpenGL device's shaders
// take their constants from here. The conformance tests hold both devices to them.
#pragma once

#include "d3d8/D3D8.h"

#include <cstdint>

namespace d3d8::detail {

// Positions are snapped to 1/256 pixel.
inline constexpr int64_t kSubpixels = 256;

// Texture coordinates are moved by 2^-22 (a few float steps) before sampling, so that a
// coordinate landing exactly on a texel boundary (u = 0 on a quad's edge, the end of a cell) takes
// the same texel on both devices, whatever the last bit of OpenGL's interpolation.
inline constexpr int kTexelNudgeBits = 22;
inline constexpr double kTexelNudge = 1.0 / double(int64_t(1) << kTexelNudgeBits);

// A depth of 0..1 is stored as 0..kDepthScale in the 16-bit depth buffer.
inline constexpr double kDepthScale = 65535.0;

// The factor a stage-0 operation multiplies the product of its arguments by: 1, 2 or 4 for the
// modulations, 0 for the operations that select one argument (or none).
constexpr int ModulateScale(DWORD op) {
    switch (op) {
    case D3DTOP_MODULATE:
        return 1;
    case D3DTOP_MODULATE2X:
        return 2;
    case D3DTOP_MODULATE4X:
        return 4;
    default:
        return 0;
    }
}

} // namespace d3d8::detail
