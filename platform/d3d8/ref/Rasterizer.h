// The reference device's rasteriser: it draws triangle fans by the rules of d3d8/DeviceRules.h,
// exactly, and in the same bits whichever of its paths a draw takes:
// - positions in fixed point (1/kSubpixels pixel), edge functions in 64-bit integers; colour,
//   texture coordinates and depth interpolated in fixed point with 32 fraction bits from the
//   triangle's planes (Triangle.h);
// - axis-aligned rectangles whose two triangles have identical planes (seen from the corners where
//   the set-up's arithmetic allows, else by setting up both) are filled directly; the pixels are
//   exactly those of the two-triangle path;
// - spans are shaded in chunks (SpanShader.h): the stage-0 results looked up in tables per
//   constant colour (StageTables.h), or taken from a copy of the texture with them applied, kept
//   in the texture once it has earned its cost (ShadedTexelCache.h); then blended four or eight
//   pixels at a time (BlendKernels.h);
// - a target may be drawn in bands of rows, each on its own thread: every pixel depends only on
//   the draws before it, so the bits do not depend on how the rows are split.
// The conformance tests check each path against the plain one, at several thread counts and both
// vector widths.
#pragma once

#include "d3d8/DeviceBase.h"
#include "d3d8/ref/RasterState.h"
#include "d3d8/ref/RasterTarget.h"

namespace d3d8::detail {

// Draws a triangle fan (v[0], v[k], v[k + 1]) for k = 1 .. count - 2.
void RasterizeFan(const RasterTarget& target, const RasterState& state, const Vertex* v, int count);

// Test hook: with false every quad takes the two-triangle path.
void SetRectangleFastPath(bool enabled);

} // namespace d3d8::detail
