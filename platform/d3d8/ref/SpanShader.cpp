/*
 * Turns interpolated texture coordinates, colour and depth into pixels of the target.
 * BeginTriangle must come first: it settles whether the diffuse colour is constant, and the choice
 * of source rests on that. Span then draws one row at a time, while FillFromShadedRows takes a
 * whole rectangle or declines it. Source colours come from the shaded copy, from lookup tables or
 * from Combine for each pixel. The chunked paths end in Put; 16-bit targets, general blending and
 * depth that needs a test go through SpanT.
 */
#include "d3d8/ref/SpanShader.h"

#include "d3d8/Formats.h"
#include "d3d8/ref/BlendKernels.h"
#include "d3d8/ref/PixelMath.h"
#include "d3d8/ref/StageTables.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace d3d8::detail {

namespace {

// Texels along a row: out[k] = row[((s + k * ds) >> 32) & wmask]; returns s after them. Plain
// loads beat the compiler's vector version of this loop (shuffles) and AVX2 gathers alike.
template <class T>
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
int64_t
RowTexels(const T* row, uint32_t wmask, T* out, int count, int64_t s, int64_t ds) {
    // The mask wraps the coordinate, negative ones too: with 64 columns, texel -1 reads column 63.
    // This holds only for widths that are powers of two.
    for (int k = 0; k < count; ++k) {
        out[k] = row[uint32_t(s >> 32) & wmask];
        s += ds;
    }
    return s;
}

// Texels along any line through the texture, as RowTexels.
template <class T>
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void Texels(const T* texels, uint32_t wmask, uint32_t hmask, int twShift, T* out, int count,
            int64_t s, int64_t t, int64_t ds, int64_t dt) {
    // x stays below 1 << twShift, so OR joins it to the row offset without a carry.
    for (int k = 0; k < count; ++k) {
        const uint32_t x = uint32_t(s >> 32) & wmask;
        const uint32_t y = uint32_t(t >> 32) & hmask;
        out[k] = texels[(y << twShift) | x];
        s += ds;
        t += dt;
    }
}

// The factor of blend mode `f` for source channel s (alpha sa) over target channel d.
uint32_t BlendFactor(DWORD f, uint32_t s, uint32_t sa, uint32_t d) {
    // Factors run from 0 to 255, with 255 standing for one. For the alpha channel the caller's s
    // is the source alpha itself, so the colour modes then act on alpha. Modes not listed count as
    // one.
    switch (f) {
    case D3DBLEND_ZERO:
        return 0;
    case D3DBLEND_ONE:
        return 255;
    case D3DBLEND_SRCCOLOR:
        return s;
    case D3DBLEND_INVSRCCOLOR:
        return 255 - s;
    case D3DBLEND_SRCALPHA:
        return sa;
    case D3DBLEND_INVSRCALPHA:
        return 255 - sa;
    case D3DBLEND_DESTCOLOR:
        return d;
    case D3DBLEND_INVDESTCOLOR:
        return 255 - d;
    default:
        return 255;
    }
}

} // namespace

SpanShader::SpanShader(const RasterTarget& target, const RasterState& state)
    : target_(target), state_(state) {
    texels_ = state.texels;
    if (texels_) {
        // The masks and twShift_ replace modulo and multiplication, so the texture's sides must be
        // powers of two. Without a texture they are left alone, and Texel returns before using
        // them.
        wmask_ = state.texWidth - 1;
        hmask_ = state.texHeight - 1;
        while ((1 << twShift_) < state.texWidth) ++twShift_;
    }
    blend_ = BlendKindOf(state);
    // Asking for the depth test does nothing on a target that has no depth buffer.
    depth_ = state.depthTest && target.depth;
    opaqueTarget_ = target.format != D3DFMT_A8R8G8B8;
}

void SpanShader::BeginTriangle(const Triangle& tri) {
    constColor_ = true;
    for (int ch = kR; ch <= kA; ++ch)
        if (tri.planes[ch].dx != 0 || tri.planes[ch].dy != 0) constColor_ = false;
    if (!constColor_) return;
    // With both slopes zero in all four colour planes, the base value is the colour of every
    // pixel.
    const uint32_t color =
        (ColorFromFixed(tri.planes[kA].base) << 24) | (ColorFromFixed(tri.planes[kR].base) << 16) |
        (ColorFromFixed(tri.planes[kG].base) << 8) | ColorFromFixed(tri.planes[kB].base);
    // Triangles that follow each other in the same colour keep the table already fetched.
    // Otherwise it is only marked stale here, and EnsureLut fetches it if a span turns out to need
    // it.
    if (lutValid_ && color == lutColor_) return;
    lutValid_ = false;
    lutColor_ = color;
}

// Fills columns lo to hi of rows top to bottom, both ends included. On false nothing has been
// drawn and the caller must take another path. The texture column may depend only on x and the
// texture row only on y, which is what the zero slopes check.
bool SpanShader::FillFromShadedRows(const Triangle& tri, int64_t lo, int64_t hi, int64_t top,
                                    int64_t bottom) {
    const Plane& ps = tri.planes[kS];
    const Plane& pt = tri.planes[kT];
    const Plane& pz = tri.planes[kZ];
    const ShadedTexels& shaded = state_.shaded;
    if (!constColor_ || !shaded.argb || target_.format == D3DFMT_R5G6B5 ||
        blend_ == BlendKind::General || ps.dy != 0 || pt.dx != 0)
        return false;
    // Depth 0 passes a less-or-equal test against any unsigned value, so the colours can be drawn
    // without reading the depth buffer. Any other depth has to be tested for each pixel.
    const bool depthZero = pz.dx == 0 && pz.dy == 0 && DepthFromFixed(pz.base) == 0;
    if (depth_ && !depthZero) return false;
    const int count = int(hi - lo + 1);
    const uint64_t di = uint64_t(lo - tri.i0);
    // Worked out in unsigned arithmetic, where overflow wraps; in signed 64-bit integers it would
    // be undefined.
    const int64_t s0 = int64_t(uint64_t(ps.base) + di * uint64_t(ps.dx));
    const int64_t ds = ps.dx;
    // Every row takes the same columns of the texture: in runs of texels side by side (one
    // for a sprite at its size; a sprite placed between pixels repeats a texel here and there)
    // the rows are drawn straight from the texture, run by run.
    struct Run {
        int pixel, texel, count;
    };
    constexpr int kMaxRuns = 16;
    Run runs[kMaxRuns];
    int runCount = 0;
    // Whether runs are possible depends on ds alone, so one probe at the first pixel answers for
    // the whole row.
    bool inRuns = RunLength(s0, ds, 1) > 0;
    for (int done = 0, run = 0; inRuns && done < count; done += run) {
        const int64_t s = int64_t(uint64_t(s0) + uint64_t(done) * uint64_t(ds));
        run = RunLength(s, ds, count - done);
        // A row that needs more than 16 runs falls back to the chunks below. A 64-texel texture
        // repeated at its own size over 640 pixels takes 10 runs; over 1280 it would take 20.
        if (runCount == kMaxRuns)
            inRuns = false;
        else
            runs[runCount++] = Run{done, int(uint32_t(s >> 32) & uint32_t(wmask_)), run};
    }
    // Each row's t is computed from the plane, not added up from the row above, so rows can be
    // drawn from any starting point with the same result.
    auto rowT = [&](int64_t j) {
        return int64_t(uint64_t(pt.base) + uint64_t(j - tri.j0) * uint64_t(pt.dy));
    };
    auto texRowStart = [&](int64_t j) { return RowStart(rowT(j)); };
    const size_t pitch = size_t(target_.pitch) / 4;
    // Only forward steps qualify, because the kernel is given the start of each run and no
    // direction. Mirrored runs go row by row through PutRun, which turns them round.
    if (inRuns && shaded.inverse && ds > 0) {
        // Blended over the target: a few calls a run for the rectangle.
        constexpr int kRows = 64;
        // Offsets of the texture rows for up to 64 target rows at a time, which keeps the array
        // small and on the stack. A rectangle of 100 rows is drawn as 64 and then 36.
        uint32_t starts[kRows];
        for (int64_t first = top; first <= bottom; first += kRows) {
            const int rows = int(std::min<int64_t>(kRows, bottom - first + 1));
            for (int r = 0; r < rows; ++r) starts[r] = texRowStart(first + r);
            auto* out =
                reinterpret_cast<uint32_t*>(target_.pixels) + size_t(first) * pitch + size_t(lo);
            for (int k = 0; k < runCount; ++k)
                BlendPremultipliedRect(out + runs[k].pixel, pitch, shaded.argb + runs[k].texel,
                                       shaded.inverse + runs[k].texel, starts, rows, runs[k].count,
                                       opaqueTarget_ ? 0xFF000000u : 0u);
        }
        if (depth_) ZeroDepth(lo, hi, top, bottom);
        return true;
    }
    // Left for this loop are copies that replace the target, mirrored runs and rows that do not
    // split into runs.
    for (int64_t j = top; j <= bottom; ++j) {
        const size_t rowStart = texRowStart(j);
        auto* out = reinterpret_cast<uint32_t*>(target_.pixels) + size_t(j) * pitch + size_t(lo);
        if (inRuns) {
            for (int k = 0; k < runCount; ++k)
                PutRun(out + runs[k].pixel, rowStart, uint32_t(runs[k].texel), runs[k].count,
                       ds < 0);
        } else {
            constexpr int kChunk = 64;
            uint32_t src[kChunk];
            uint8_t inverse[kChunk];
            // s starts afresh on each row and is carried from chunk to chunk by ShadedSources; t
            // stays put, as its step along a row is 0.
            int64_t s = s0, t = rowT(j);
            for (int done = 0; done < count; done += kChunk) {
                const int n = std::min(kChunk, count - done);
                ShadedSources(src, inverse, n, s, t, ds, 0);
                Put(out + done, src, shaded.inverse ? inverse : nullptr, n);
            }
        }
    }
    if (depth_) ZeroDepth(lo, hi, top, bottom);
    return true;
}

// Draws n pixels of row j from column i. v0 holds the interpolated values at the first pixel and d
// their steps per pixel, both indexed by plane.
void SpanShader::Span(int j, int64_t i, int64_t n, const int64_t* v0, const int64_t* d) {
    // The common case goes in chunks: source colours first, then blending many at once.
    // Depth needs no per-pixel test when the span's depth is constant 0 (it passes
    // less-or-equal everywhere and writes 0).
    if (target_.format != D3DFMT_R5G6B5 && blend_ != BlendKind::General) {
        const bool flatZero = d[kZ] == 0 && DepthFromFixed(v0[kZ]) == 0;
        if (!depth_ || flatZero) {
            if (depth_)
                std::fill_n(target_.depth + size_t(j) * size_t(target_.width) + size_t(i),
                            size_t(n), uint16_t(0));
            ChunkedSpan(j, i, n, v0, d);
            return;
        }
    }
    if (target_.format == D3DFMT_R5G6B5)
        SpanT<uint16_t>(j, i, n, v0, d);
    else
        SpanT<uint32_t>(j, i, n, v0, d);
}

uint32_t SpanShader::Texel(int64_t s, int64_t t) const {
    // Without a texture each texel reads as opaque white.
    if (!texels_) return 0xFFFFFFFFu;
    const uint32_t x = uint32_t(s >> 32) & uint32_t(wmask_);
    const uint32_t y = uint32_t(t >> 32) & uint32_t(hmask_);
    return texels_[(y << twShift_) | x];
}

uint32_t SpanShader::Combine(uint32_t texel, uint32_t diffuse) const {
    uint32_t out = 0;
    // Channel 3 is alpha and follows its own operation and arguments. An argument other than
    // D3DTA_TEXTURE takes the diffuse colour.
    for (int ch = 0; ch < 4; ++ch) {
        const int shift = ch * 8;
        const bool alpha = ch == 3;
        const uint32_t t = (texel >> shift) & 255, c = (diffuse >> shift) & 255;
        const DWORD op = alpha ? state_.alphaOp : state_.colorOp;
        const DWORD arg1 = alpha ? state_.alphaArg1 : state_.colorArg1;
        const DWORD arg2 = alpha ? state_.alphaArg2 : state_.colorArg2;
        out |= TexOp(op, arg1 == D3DTA_TEXTURE ? t : c, arg2 == D3DTA_TEXTURE ? t : c) << shift;
    }
    return out;
}

uint32_t SpanShader::Blend(uint32_t src, uint32_t dst) const {
    switch (blend_) {
    case BlendKind::Replace:
        return src;
    case BlendKind::AlphaOver: {
        const uint32_t sa = src >> 24;
        // Fully opaque and fully clear sources skip the arithmetic.
        if (sa == 255) return src;
        if (sa == 0) return dst;
        // Two channels share one word, each with 8 free bits above it for the products: red with
        // blue here, alpha with green after a shift down by 8.
        const uint32_t rb = MulPair(src & 0x00FF00FFu, sa) + MulPair(dst & 0x00FF00FFu, 255 - sa);
        const uint32_t ag =
            MulPair((src >> 8) & 0x00FF00FFu, sa) + MulPair((dst >> 8) & 0x00FF00FFu, 255 - sa);
        return rb | (ag << 8);
    }
    case BlendKind::General: {
        const uint32_t sa = src >> 24;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t s = (src >> shift) & 255, d = (dst >> shift) & 255;
            const uint32_t sf = BlendFactor(state_.srcBlend, s, sa, d);
            const uint32_t df =
                state_.destBlend == D3DBLEND_ZERO ? 0 : BlendFactor(state_.destBlend, s, sa, d);
            // The sum is capped before it is shifted into place, since a carry would spill into
            // the next channel. Adding 200 and 100 with both factors one gives 255, not 300.
            out |= std::min<uint32_t>(255, Mul255(s, sf) + Mul255(d, df)) << shift;
        }
        return out;
    }
    }
    return src;
}

// Index of the first texel in the texture row that t falls in, wrapped at the height. With 32 rows
// of 64 texels, t in row -1 gives row 31, so 1984.
uint32_t SpanShader::RowStart(int64_t t) const {
    return (uint32_t(t >> 32) & uint32_t(hmask_)) << twShift_;
}

// Counts the pixels from s on that read neighbouring texels, one column further each time in the
// direction of ds. It is 0 when ds is 0 or two texels and more; otherwise at least 1 for a
// positive count, which the loops that call it need in order to advance.
int SpanShader::RunLength(int64_t s, int64_t ds, int count) const {
    constexpr int64_t kOne = int64_t(1) << 32;
    const int64_t step = ds < 0 ? -ds : ds;
    if (ds == 0 || step >= 2 * kOne) return 0;
    const uint64_t f = uint64_t(s) & 0xFFFFFFFFu;
    // Forward steps shorter than a texel, and backward ones longer, take from the fraction;
    // the others add to it.
    const bool takes = (ds > 0) == (step < kOne);
    // How far each step misses a whole texel, and so how much the fraction drifts per pixel. The
    // run ends when the fraction leaves 0 to 1. From 0.5 with steps of 0.75 the drift is 0.25 and
    // the run 0.5 / 0.25 + 1 = 3: the texels read are 0, 1, 2 and then 2 again.
    const uint64_t excess = uint64_t(step < kOne ? kOne - step : step - kOne);
    uint64_t run = uint64_t(count);
    if (excess != 0) run = (takes ? f : uint64_t(kOne) - 1 - f) / excess + 1;
    // Nor past the texture's first or last column, where it wraps.
    const uint32_t x = uint32_t(s >> 32) & uint32_t(wmask_);
    // In a row of 64 texels, column 60 leaves room for 4 forwards or 61 backwards.
    const uint64_t room = ds > 0 ? uint64_t(uint32_t(wmask_) - x) + 1 : uint64_t(x) + 1;
    return int(std::min({run, uint64_t(count), room}));
}

// Draws a run that RunLength has measured, so at plus or minus the run stays within one texture
// row and needs no mask.
void SpanShader::PutRun(uint32_t* out, size_t rowStart, uint32_t x, int run, bool reversed) const {
    const ShadedTexels& shaded = state_.shaded;
    const size_t at = rowStart + x;
    if (!reversed) {
        Put(out, shaded.argb + at, shaded.inverse ? shaded.inverse + at : nullptr, run);
        return;
    }
    // Put reads its sources forwards, so a mirrored run is first copied in reverse order, 64
    // pixels at a time.
    constexpr int kChunk = 64;
    uint32_t src[kChunk];
    uint8_t inverse[kChunk];
    for (int done = 0; done < run; done += kChunk) {
        const int n = std::min(kChunk, run - done);
        for (int k = 0; k < n; ++k) src[k] = shaded.argb[at - size_t(done + k)];
        if (shaded.inverse)
            for (int k = 0; k < n; ++k) inverse[k] = shaded.inverse[at - size_t(done + k)];
        Put(out + done, src, shaded.inverse ? inverse : nullptr, n);
    }
}

// Reads count shaded texels, and their inverse alphas when the copy has them, then leaves s and t
// at the pixel after them so that the next chunk carries on from there.
void SpanShader::ShadedSources(uint32_t* src, uint8_t* inverse, int count, int64_t& s, int64_t& t,
                               int64_t ds, int64_t dt) const {
    const ShadedTexels& shaded = state_.shaded;
    if (dt == 0) {
        const uint32_t rowStart = RowStart(t);
        // Both reads must start from the same s, so only the second one stores the advanced value.
        if (shaded.inverse)
            RowTexels(shaded.inverse + rowStart, uint32_t(wmask_), inverse, count, s, ds);
        s = RowTexels(shaded.argb + rowStart, uint32_t(wmask_), src, count, s, ds);
        return;
    }
    if (shaded.inverse)
        Texels(shaded.inverse, uint32_t(wmask_), uint32_t(hmask_), twShift_, inverse, count, s, t,
               ds, dt);
    Texels(shaded.argb, uint32_t(wmask_), uint32_t(hmask_), twShift_, src, count, s, t, ds, dt);
    // Texels works on its own copies of s and t, so they are moved on here, in unsigned arithmetic
    // that may wrap.
    s = int64_t(uint64_t(s) + uint64_t(count) * uint64_t(ds));
    t = int64_t(uint64_t(t) + uint64_t(count) * uint64_t(dt));
}

// Shades count pixels and leaves s and t, and c when the colour varies, at the pixel after them.
// The colour case is a template argument, so the loop does not test it for each pixel.
template <bool kConstColor>
void SpanShader::Sources(uint32_t* src, int count, int64_t& s, int64_t& t, int64_t ds, int64_t dt,
                         int64_t* c, const int64_t* dc) const {
    for (int k = 0; k < count; ++k) {
        const uint32_t texel = Texel(s, t);
        if constexpr (kConstColor) {
            // Table entries already sit in their places in the pixel, so OR is enough to join the
            // four.
            src[k] = lut_[0][texel & 255] | lut_[1][(texel >> 8) & 255] |
                     lut_[2][(texel >> 16) & 255] | lut_[3][texel >> 24];
        } else {
            // c is ordered red, green, blue, alpha, unlike the bytes of the packed pixel.
            const uint32_t diffuse = (ColorFromFixed(c[3]) << 24) | (ColorFromFixed(c[0]) << 16) |
                                     (ColorFromFixed(c[1]) << 8) | ColorFromFixed(c[2]);
            src[k] = Combine(texel, diffuse);
            for (int ch = 0; ch < 4; ++ch) c[ch] += dc[ch];
        }
        s += ds;
        t += dt;
    }
}

// Expects a 32-bit target, replacing or alpha blending, and depth already dealt with; Span checks
// all three.
void SpanShader::ChunkedSpan(int j, int64_t i, int64_t n, const int64_t* v0, const int64_t* d) {
    constexpr int kChunk = 64;
    uint32_t src[kChunk];
    uint8_t inverse[kChunk];
    auto* row = reinterpret_cast<uint32_t*>(target_.pixels + size_t(j) * size_t(target_.pitch)) + i;
    int64_t s = v0[kS], t = v0[kT];
    int64_t c[4] = {v0[kR], v0[kG], v0[kB], v0[kA]};
    const int64_t dc[4] = {d[kR], d[kG], d[kB], d[kA]};
    const ShadedTexels& shaded = state_.shaded;
    // A shaded copy is made for one diffuse colour, so it cannot serve a triangle whose colour
    // varies.
    const bool useShaded = constColor_ && shaded.argb;
    if (useShaded && d[kT] == 0 && RunLength(s, d[kS], 1) > 0) {
        // Along one texture row: drawn straight from it, run by run.
        const size_t rowStart = RowStart(t);
        for (int64_t done = 0; done < n;) {
            // The remaining length is capped to fit the int parameter. Each run is at least one
            // pixel, as the check above has shown that ds allows runs, so the loop ends.
            const int run = RunLength(s, d[kS], int(std::min<int64_t>(n - done, INT_MAX)));
            PutRun(row + done, rowStart, uint32_t(s >> 32) & uint32_t(wmask_), run, d[kS] < 0);
            done += run;
            s = int64_t(uint64_t(s) + uint64_t(run) * uint64_t(d[kS]));
        }
        return;
    }
    for (int64_t done = 0; done < n; done += kChunk) {
        const int count = int(std::min<int64_t>(kChunk, n - done));
        const uint32_t* from = src;
        const uint8_t* fromInverse = shaded.inverse ? inverse : nullptr;
        if (useShaded) {
            ShadedSources(src, inverse, count, s, t, d[kS], d[kT]);
        } else if (constColor_) {
            // Fetched only on this path, so spans drawn from a shaded copy do not need the tables.
            EnsureLut();
            Sources<true>(src, count, s, t, d[kS], d[kT], c, dc);
        } else {
            Sources<false>(src, count, s, t, d[kS], d[kT], c, dc);
        }
        // Only shaded copies hold premultiplied texels. The other sources have plain alpha, and
        // passing inverse for them would pick the wrong blend.
        Put(row + done, from, useShaded ? fromInverse : nullptr, count);
    }
}

// The pixel-by-pixel path, which handles both pixel sizes, all the blend kinds and depth that
// varies along the span.
template <class Pixel>
void SpanShader::SpanT(int j, int64_t i, int64_t n, const int64_t* v0, const int64_t* d) {
    auto* row = reinterpret_cast<Pixel*>(target_.pixels + size_t(j) * size_t(target_.pitch));
    uint16_t* depthRow = depth_ ? target_.depth + size_t(j) * size_t(target_.width) : nullptr;
    int64_t s = v0[kS], t = v0[kT], z = v0[kZ];
    const int64_t ds = d[kS], dt = d[kT], dz = d[kZ];
    int64_t c[4] = {v0[kR], v0[kG], v0[kB], v0[kA]};
    const int64_t dc[4] = {d[kR], d[kG], d[kB], d[kA]};
    if (constColor_) EnsureLut();
    for (int64_t x = i; x < i + n; ++x) {
        bool pass = true;
        if (depthRow) {
            const uint16_t zv = DepthFromFixed(z);
            // Equal depth passes, so a later draw at the same depth covers an earlier one. A pixel
            // that fails keeps its colour and its depth.
            if (zv <= depthRow[x])
                depthRow[x] = zv;
            else
                pass = false;
        }
        if (pass) {
            const uint32_t texel = Texel(s, t);
            uint32_t src;
            if (constColor_) {
                src = lut_[0][texel & 255] | lut_[1][(texel >> 8) & 255] |
                      lut_[2][(texel >> 16) & 255] | lut_[3][texel >> 24];
            } else {
                const uint32_t diffuse = (ColorFromFixed(c[3]) << 24) |
                                         (ColorFromFixed(c[0]) << 16) |
                                         (ColorFromFixed(c[1]) << 8) | ColorFromFixed(c[2]);
                src = Combine(texel, diffuse);
            }
            if constexpr (sizeof(Pixel) == 2) {
                // Blending works on 8-bit channels, so a 16-bit pixel is widened first and packed
                // again afterwards.
                const uint32_t dst = Decode565(row[x]);
                row[x] = Pack565(Blend(src, dst));
            } else {
                uint32_t dst = row[x];
                // The fourth byte of such a target is not alpha: it is taken as 255 for the blend
                // and written back as 255.
                if (opaqueTarget_) dst |= 0xFF000000u;
                uint32_t out = Blend(src, dst);
                if (opaqueTarget_) out |= 0xFF000000u;
                row[x] = out;
            }
        }
        // Stepped for pixels that failed the depth test too, or those after them would be shaded
        // with values from the wrong place.
        s += ds;
        t += dt;
        z += dz;
        if (!constColor_)
            for (int k = 0; k < 4; ++k) c[k] += dc[k];
    }
}

// Records that the rectangle's depth is now 0, corners included. With a pending list the write is
// put off, so the depth buffer itself is out of date until the list is written; without one it
// happens at once.
void SpanShader::ZeroDepth(int64_t lo, int64_t hi, int64_t top, int64_t bottom) const {
    std::vector<ZeroRect>* pending = target_.zeroDepth;
    const ZeroRect rect{int(lo), int(top), int(hi), int(bottom)};
    if (!pending) {
        WriteZeroRect(target_, rect);
        return;
    }
    // Bounded: a program that never clears depth still keeps only so many.
    constexpr size_t kMaxPending = 4096;
    if (pending->size() >= kMaxPending) WriteZeroDepth(target_, *pending);
    pending->push_back(rect);
}

// The last step of the chunked paths. General blending must not come here, as it would be treated
// as alpha blending. A shaded copy made for replacing has no inverse and is simply copied.
void SpanShader::Put(uint32_t* out, const uint32_t* from, const uint8_t* inverse, int count) const {
    if (inverse)
        BlendPremultiplied(out, from, inverse, count);
    else if (blend_ == BlendKind::Replace)
        std::memcpy(out, from, size_t(count) * 4);
    else
        BlendAlphaOver(out, from, count);
    if (opaqueTarget_) OrPixels(out, count, 0xFF000000u);
}

// Valid only after BeginTriangle has found a constant colour, since lutColor_ is set only then.
void SpanShader::EnsureLut() {
    if (lutValid_) return;
    lutValid_ = true;
    const StageTables& tables = StageTablesFor(state_, lutColor_);
    for (int ch = 0; ch < 4; ++ch) lut_[ch] = tables.values[ch];
}

} // namespace d3d8::detail
