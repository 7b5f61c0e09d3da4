// The span shader of the reference device: stage 0, the depth test and the blend over the pixels of
// one row of a triangle (or of a whole rectangle), in chunks where it can.
#pragma once

#include "d3d8/ref/RasterState.h"
#include "d3d8/ref/RasterTarget.h"
#include "d3d8/ref/Triangle.h"

#include <cstddef>
#include <cstdint>

namespace d3d8::detail {

// Shades and writes the pixels of a draw's spans. Made once per draw, it keeps everything about the
// state that does not change within the draw; the target and the state must outlive it.
class SpanShader {
public:
    SpanShader(const RasterTarget& target, const RasterState& state);

    // Per triangle: whether the diffuse colour is constant, and which colour. Its lookup tables
    // are made when a span first needs them (shaded texels make them unnecessary).
    void BeginTriangle(const Triangle& tri);

    // Fills rows top..bottom, columns lo..hi of rectangle `tri` when its texels come straight from
    // shaded texels along texture rows (every row of the rectangle then takes the same columns of
    // the texture) and its depth needs no test; false when it does not fit that, drawing nothing.
    // The texels and the blend are those of Span.
    bool FillFromShadedRows(const Triangle& tri, int64_t lo, int64_t hi, int64_t top,
                            int64_t bottom);

    // Draws row j's pixels i .. i + n - 1, whose attributes start at v0 and move by d a pixel
    // (fixed point, per Channel).
    void Span(int j, int64_t i, int64_t n, const int64_t* v0, const int64_t* d);

private:
    // The helpers of the spans are defined in SpanShader.cpp, their one caller; inline, so that
    // they are inlined into the loops that run them per span and per pixel. The texel at (s, t),
    // wrapped; opaque white without a texture.
    inline uint32_t Texel(int64_t s, int64_t t) const;

    // Stage 0 of one texel under diffuse colour `diffuse`.
    inline uint32_t Combine(uint32_t texel, uint32_t diffuse) const;

    // Source colour src over target colour dst, by the draw's blend.
    inline uint32_t Blend(uint32_t src, uint32_t dst) const;

    // Where the texture row of coordinate t starts among the texels.
    inline uint32_t RowStart(int64_t t) const;

    // How many of the next `count` pixels (at least one), from s on by ds along a texture row,
    // take texels side by side in the texture, for 0 < |ds| < 2: pixel k takes texel
    // floor((s + k * ds) / 2^32), which for s = x * 2^32 + f moves one texel a pixel (forward, or
    // backward for a mirrored sprite) as long as the fraction f plus what each step adds beyond a
    // whole texel stays within [0, 2^32). 0 where ds is outside.
    inline int RunLength(int64_t s, int64_t ds, int count) const;

    // Draws `run` pixels from out on with the shaded texels of one run from column x of the
    // texture row starting at rowStart: straight from the texture, or reversed first.
    inline void PutRun(uint32_t* out, size_t rowStart, uint32_t x, int run, bool reversed) const;

    // The shaded texels (and their inverse alphas, where premultiplied) of the next `count`
    // pixels, gathered into src (and inverse); s and t move past them.
    inline void ShadedSources(uint32_t* src, uint8_t* inverse, int count, int64_t& s, int64_t& t,
                              int64_t ds, int64_t dt) const;

    // Source colours of up to kChunk pixels.
    template <bool kConstColor>
    inline void Sources(uint32_t* src, int count, int64_t& s, int64_t& t, int64_t ds, int64_t dt,
                        int64_t* c, const int64_t* dc) const;

    // Span on a 32-bit target that is replaced or blended over, with no depth to test: source
    // colours a chunk at a time (or straight from shaded texels), then written many at once.
    void ChunkedSpan(int j, int64_t i, int64_t n, const int64_t* v0, const int64_t* d);

    // Span pixel by pixel: any target, blend and depth test.
    template <class Pixel>
    void SpanT(int j, int64_t i, int64_t n, const int64_t* v0, const int64_t* d);

    // Depth 0 over columns lo..hi of rows top..bottom: kept for later where the target allows.
    inline void ZeroDepth(int64_t lo, int64_t hi, int64_t top, int64_t bottom) const;

    // Writes `count` source colours over target pixels: copied or alpha blended, from plain
    // colours or from premultiplied ones with their inverse alphas.
    inline void Put(uint32_t* out, const uint32_t* from, const uint8_t* inverse, int count) const;

    // The stage-0 lookup tables for the triangle's constant colour.
    inline void EnsureLut();

    const RasterTarget& target_;
    const RasterState& state_;
    const uint32_t* texels_ = nullptr;
    int wmask_ = 0, hmask_ = 0, twShift_ = 0;
    BlendKind blend_ = BlendKind::Replace;
    bool depth_ = false;
    bool opaqueTarget_ = false;
    bool constColor_ = false;
    bool lutValid_ = false;
    uint32_t lutColor_ = 0;
    const uint32_t* lut_[4] = {};
};

} // namespace d3d8::detail
