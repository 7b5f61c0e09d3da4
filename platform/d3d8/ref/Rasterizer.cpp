#include "d3d8/ref/Rasterizer.h"

#include "d3d8/Formats.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
// Eight pixels at a time where the processor has AVX2, chosen at run time (x86 builds only).
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
#define ZARVO_RUNTIME_AVX2 1
#include <immintrin.h>
#endif

namespace d3d8::detail {

namespace {

std::atomic<bool> rectangleFastPath{true};

constexpr int64_t kSubpixels = 256;
// Positions are clamped to +-2^20 pixels so that every edge product fits in 64 bits.
constexpr double kPositionLimit = double(int64_t(1) << 28);

// Texture coordinates are moved by 2^-22 (a few float steps) before sampling, so that a
// coordinate landing exactly on a texel boundary (u = 0 on a quad's edge, the end of a cell) takes
// the same texel on both devices, whatever the last bit of OpenGL's interpolation.
constexpr double kTexelNudge = 1.0 / 4194304.0;

enum Channel { kR, kG, kB, kA, kS, kT, kZ, kChannels };

struct SnappedVertex {
    int64_t x, y;        // 1/256 pixel
    double a[kChannels]; // colour 0..255, s = u * texWidth, t = v * texHeight, z * 65535
};

// Attribute planes in fixed point (32 fraction bits): value(i, j) = base + (i - i0) * dx +
// (j - j0) * dy, evaluated with wrapping 64-bit arithmetic (exact wherever the value fits).
struct Plane {
    int64_t base, dx, dy;
    bool operator==(const Plane&) const = default;
};

struct Edge {
    int64_t a, b, c; // E(i, j) = a * i + b * j + c; inside when E >= 0
};

struct Triangle {
    int64_t i0, j0, i1, j1; // bounding box in pixels (centres inside it)
    Edge edges[3];
    Plane planes[kChannels];
};

int64_t FloorDiv(int64_t a, int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

int64_t ToFixed(double v) {
    v *= 4294967296.0;
    constexpr double kMax = 4611686018427387904.0; // 2^62
    if (!(v > -kMax)) v = -kMax;                   // also NaN
    if (v > kMax) v = kMax;
    return std::llrint(v);
}

bool Snap(const Vertex& v, int texWidth, int texHeight, SnappedVertex& out) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    const double x = std::clamp(double(v.x) * kSubpixels, -kPositionLimit, kPositionLimit);
    const double y = std::clamp(double(v.y) * kSubpixels, -kPositionLimit, kPositionLimit);
    out.x = std::llrint(x);
    out.y = std::llrint(y);
    out.a[kR] = double((v.color >> 16) & 255);
    out.a[kG] = double((v.color >> 8) & 255);
    out.a[kB] = double(v.color & 255);
    out.a[kA] = double(v.color >> 24);
    const double s = (double(v.u) + kTexelNudge) * texWidth;
    const double t = (double(v.v) + kTexelNudge) * texHeight;
    out.a[kS] = std::isfinite(s) ? s : 0.0;
    out.a[kT] = std::isfinite(t) ? t : 0.0;
    const double z = double(v.z) * 65535.0;
    out.a[kZ] = std::isfinite(z) ? z : 0.0;
    return true;
}

// Sets up triangle (a, b, c). False when it has no area or is culled.
bool SetUp(const SnappedVertex& a, const SnappedVertex& b, const SnappedVertex& c, DWORD cull,
           Triangle& tri) {
    const int64_t area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (area == 0) return false;
    // Positive area is clockwise on screen (y grows downward).
    if (cull == D3DCULL_CCW && area < 0) return false;
    if (cull == D3DCULL_CW && area > 0) return false;

    const SnappedVertex* p[3] = {&a, &b, &c};
    if (area < 0) std::swap(p[1], p[2]);
    for (int k = 0; k < 3; ++k) {
        const SnappedVertex& P = *p[k];
        const SnappedVertex& Q = *p[(k + 1) % 3];
        Edge& e = tri.edges[k];
        e.a = -kSubpixels * (Q.y - P.y);
        e.b = kSubpixels * (Q.x - P.x);
        e.c = -(Q.x - P.x) * P.y + (Q.y - P.y) * P.x;
        // Top edge: horizontal with the inside below; left edge: going up. Centres exactly on
        // any other edge are outside.
        const bool topLeft = (Q.y == P.y && Q.x > P.x) || Q.y < P.y;
        if (!topLeft) e.c -= 1;
    }

    const int64_t minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const int64_t minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    tri.i0 = CeilDiv(minX, kSubpixels);
    tri.j0 = CeilDiv(minY, kSubpixels);
    tri.i1 = FloorDiv(maxX, kSubpixels);
    tri.j1 = FloorDiv(maxY, kSubpixels);

    const double det = double(area) / double(kSubpixels * kSubpixels);
    const double xa = double(a.x) / kSubpixels, ya = double(a.y) / kSubpixels;
    const double xba = double(b.x - a.x) / kSubpixels, yba = double(b.y - a.y) / kSubpixels;
    const double xca = double(c.x - a.x) / kSubpixels, yca = double(c.y - a.y) / kSubpixels;
    const double ox = double(tri.i0) - xa, oy = double(tri.j0) - ya;
    for (int ch = 0; ch < kChannels; ++ch) {
        const double da = b.a[ch] - a.a[ch], dc = c.a[ch] - a.a[ch];
        if (da == 0 && dc == 0) {
            // A constant (one colour, no texture, flat depth): the general formula gives exactly
            // this, at a fraction of the cost.
            tri.planes[ch] = Plane{ToFixed(a.a[ch]), 0, 0};
            continue;
        }
        const double dx = (da * yca - dc * yba) / det;
        const double dy = (dc * xba - da * xca) / det;
        tri.planes[ch].base = ToFixed(a.a[ch] + dx * ox + dy * oy);
        tri.planes[ch].dx = ToFixed(dx);
        tri.planes[ch].dy = ToFixed(dy);
    }
    return true;
}

inline uint32_t Mul255(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// round(a * b / 255) for the two channels in bits 0-7 and 16-23 of `pair` at once.
inline uint32_t MulPair(uint32_t pair, uint32_t f) {
    uint32_t t = pair * f + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

inline uint32_t TexOp(DWORD op, uint32_t a1, uint32_t a2) {
    switch (op) {
    case D3DTOP_SELECTARG1:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE:
        return (a1 * a2 + 127) / 255;
    case D3DTOP_MODULATE2X:
        return std::min<uint32_t>(255, (2 * a1 * a2 + 127) / 255);
    case D3DTOP_MODULATE4X:
        return std::min<uint32_t>(255, (4 * a1 * a2 + 127) / 255);
    default:
        return a2; // DISABLE: the diffuse colour passes
    }
}

inline uint32_t ColorFromFixed(int64_t v) {
    const int64_t c = (v + (int64_t(1) << 31)) >> 32;
    return uint32_t(std::clamp<int64_t>(c, 0, 255));
}

inline uint16_t DepthFromFixed(int64_t v) {
    const int64_t z = (v + (int64_t(1) << 31)) >> 32;
    return uint16_t(std::clamp<int64_t>(z, 0, 65535));
}

inline uint32_t Load565(uint16_t v) {
    return 0xFF000000u | (Expand5(v >> 11) << 16) | (Expand6((v >> 5) & 63) << 8) | Expand5(v & 31);
}
// Writes to a 16-bit target keep the top bits of each channel, as OpenGL rasterisers do.
inline uint16_t Store565(uint32_t c) {
    return uint16_t(((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x001Fu));
}

uint64_t OpKey(DWORD op) {
    return op <= D3DTOP_MODULATE4X ? op : 7;
}

// What stage 0 makes of the texels under a constant diffuse colour depends on: the colour, the
// operations, and which arguments are the texture (bits 0 to 43).
uint64_t StageKey(const RasterState& state, uint32_t color) {
    return uint64_t(color) | (OpKey(state.colorOp) << 32) | (OpKey(state.alphaOp) << 36) |
           (uint64_t(state.colorArg1 == D3DTA_TEXTURE) << 40) |
           (uint64_t(state.colorArg2 == D3DTA_TEXTURE) << 41) |
           (uint64_t(state.alphaArg1 == D3DTA_TEXTURE) << 42) |
           (uint64_t(state.alphaArg2 == D3DTA_TEXTURE) << 43);
}

// Stage-0 results for every texel value of each channel (b, g, r, a), already in the channel's
// place, for a constant diffuse colour.
struct StageTables {
    uint64_t key = ~uint64_t(0);
    uint32_t values[4][256];
};

// The tables for `state`'s stage-0 operations and diffuse colour `color`. Recently used ones are
// kept per thread, as quads in a row mostly share their colour; the four channels' tables are
// made and kept together, so the ones returned stay valid until the next call on this thread.
const StageTables& StageTablesFor(const RasterState& state, uint32_t color) {
    const uint64_t key = StageKey(state, color);
    constexpr size_t kKept = 8;
    thread_local std::vector<StageTables> kept(kKept);
    thread_local size_t next = 0;
    for (const StageTables& t : kept)
        if (t.key == key) return t;
    StageTables& t = kept[next];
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

// Texels along a row: out[k] = row[((s + k * ds) >> 32) & wmask]; returns s after them. Plain
// loads beat the compiler's vector version of this loop (shuffles) and AVX2 gathers alike.
template <class T>
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
int64_t
RowTexels(const T* row, uint32_t wmask, T* out, int count, int64_t s, int64_t ds) {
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
    for (int k = 0; k < count; ++k) {
        const uint32_t x = uint32_t(s >> 32) & wmask;
        const uint32_t y = uint32_t(t >> 32) & hmask;
        out[k] = texels[(y << twShift) | x];
        s += ds;
        t += dt;
    }
}

enum class BlendKind { Replace, AlphaOver, General };

#ifdef ZARVO_RUNTIME_AVX2
// BlendAlphaOver eight pixels at a time; returns how many it did (a multiple of eight).
__attribute__((target("avx2"))) int BlendAlphaOverAvx2(uint32_t* dst, const uint32_t* src, int n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c128 = _mm256_set1_epi16(128), c255 = _mm256_set1_epi16(255);
    const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    int k = 0;
    // Unpacking and packing work within each 128-bit half, so the pixels keep their places.
    for (; k + 8 <= n; k += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k));
        // Opaque sources replace, transparent ones leave the target: exactly what the blend gives.
        const __m256i alpha = _mm256_and_si256(s, alphaMask);
        if (_mm256_testz_si256(alpha, alphaMask)) continue;
        const __m256i opaque = _mm256_cmpeq_epi32(alpha, alphaMask);
        if (_mm256_movemask_epi8(opaque) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + k));
        // Only opaque and clear pixels (a colour-keyed edge): pick one or the other.
        const __m256i clear = _mm256_cmpeq_epi32(alpha, zero);
        if (_mm256_movemask_epi8(_mm256_or_si256(opaque, clear)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k),
                                _mm256_blendv_epi8(d, s, opaque));
            continue;
        }
        __m256i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i sx = h ? _mm256_unpackhi_epi8(s, zero) : _mm256_unpacklo_epi8(s, zero);
            const __m256i dx = h ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero);
            const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sx, 0xFF), 0xFF);
            // round(x * f / 255) as (t + (t >> 8)) >> 8 with t = x * f + 128, for both terms.
            const __m256i ts = _mm256_add_epi16(_mm256_mullo_epi16(sx, a), c128);
            const __m256i td =
                _mm256_add_epi16(_mm256_mullo_epi16(dx, _mm256_sub_epi16(c255, a)), c128);
            half[h] = _mm256_add_epi16(
                _mm256_srli_epi16(_mm256_add_epi16(ts, _mm256_srli_epi16(ts, 8)), 8),
                _mm256_srli_epi16(_mm256_add_epi16(td, _mm256_srli_epi16(td, 8)), 8));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k),
                            _mm256_packus_epi16(half[0], half[1]));
    }
    return k;
}

const bool cpuHasAvx2 = __builtin_cpu_supports("avx2");
std::atomic<bool> useAvx2{cpuHasAvx2};
#endif

// dst = round(src * sa / 255) + round(dst * (255 - sa) / 255) per channel, alpha included; eight
// pixels at a time with AVX2 where the processor has it, four with SSE2.
void BlendAlphaOver(uint32_t* dst, const uint32_t* src, int n) {
    int k = 0;
#ifdef ZARVO_RUNTIME_AVX2
    if (useAvx2.load(std::memory_order_relaxed)) k = BlendAlphaOverAvx2(dst, src, n);
#endif
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128), c255 = _mm_set1_epi16(255);
    auto mul = [&](__m128i x, __m128i f) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, f), c128);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; k + 4 <= n; k += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
        const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
        const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
        const __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
        const __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
        const __m128i rlo = _mm_add_epi16(mul(slo, alo), mul(dlo, _mm_sub_epi16(c255, alo)));
        const __m128i rhi = _mm_add_epi16(mul(shi, ahi), mul(dhi, _mm_sub_epi16(c255, ahi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_packus_epi16(rlo, rhi));
    }
#endif
    for (; k < n; ++k) {
        const uint32_t s = src[k], d = dst[k], sa = s >> 24;
        const uint32_t rb = MulPair(s & 0x00FF00FFu, sa) + MulPair(d & 0x00FF00FFu, 255 - sa);
        const uint32_t ag =
            MulPair((s >> 8) & 0x00FF00FFu, sa) + MulPair((d >> 8) & 0x00FF00FFu, 255 - sa);
        dst[k] = rb | (ag << 8);
    }
}

// round(x * f / 255) for the 16-bit lanes of x and f, as (t + (t >> 8)) >> 8 with t = x * f + 128,
// which equals (t * 257) >> 16 for every t below 65536.
#ifdef ZARVO_RUNTIME_AVX2
__attribute__((target("avx2"))) inline __m256i Div255Avx2(__m256i x, __m256i f) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, f), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// BlendPremultiplied eight pixels at a time; returns how many it did (a multiple of eight).
__attribute__((target("avx2"))) int BlendPremultipliedAvx2(uint32_t* dst, const uint32_t* src,
                                                           const uint8_t* inverse, int n) {
    const __m256i zero = _mm256_setzero_si256();
    // Each pixel's inverse alpha in the four 16-bit lanes of its channels, for the pixels that
    // unpacking puts in the low (0, 1, 4, 5) and the high (2, 3, 6, 7) halves.
    const __m256i lowPixels =
        _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1, 4, -1, 4, -1, 4,
                         -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
    const __m256i highPixels =
        _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1, 6, -1, 6, -1, 6,
                         -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    // With an inverse alpha of 1 (alpha 254: opaque texels under a colour just short of white)
    // the target's share round(d / 255) is d's top bit.
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const __m256i topBits = _mm256_set1_epi8(1);
    const __m128i one8 = _mm_set1_epi8(1), zero8 = _mm_setzero_si128(), all8 = _mm_set1_epi8(-1);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t inv;
        std::memcpy(&inv, inverse + k, 8);
        if (inv == ~uint64_t(0)) continue; // all clear: the target stays
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k));
        if (inv == 0) { // all opaque: the source replaces
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + k));
        const __m256i dTop = _mm256_and_si256(_mm256_srli_epi16(d, 7), topBits);
        if (inv == kOnes) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), _mm256_add_epi8(s, dTop));
            continue;
        }
        // Only clear pixels and ones with an inverse alpha of 0 or 1 (a colour-keyed edge).
        const __m128i v8 = _mm_cvtsi64_si128(int64_t(inv));
        const __m128i clear8 = _mm_cmpeq_epi8(v8, all8), one = _mm_cmpeq_epi8(v8, one8);
        const __m128i keyed = _mm_or_si128(_mm_or_si128(clear8, one), _mm_cmpeq_epi8(v8, zero8));
        if ((_mm_movemask_epi8(keyed) & 0xFF) == 0xFF) {
            const __m256i r = _mm256_add_epi8(s, _mm256_and_si256(dTop, _mm256_cvtepi8_epi32(one)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k),
                                _mm256_blendv_epi8(r, d, _mm256_cvtepi8_epi32(clear8)));
            continue;
        }
        const __m256i f = _mm256_broadcastq_epi64(_mm_cvtsi64_si128(int64_t(inv)));
        const __m256i lo =
            Div255Avx2(_mm256_unpacklo_epi8(d, zero), _mm256_shuffle_epi8(f, lowPixels));
        const __m256i hi =
            Div255Avx2(_mm256_unpackhi_epi8(d, zero), _mm256_shuffle_epi8(f, highPixels));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k),
                            _mm256_add_epi8(s, _mm256_packus_epi16(lo, hi)));
    }
    return k;
}
#endif

// Sets the bits of `mask` in n pixels (the alpha of a target that has none).
inline void OrPixels(uint32_t* pixels, int n, uint32_t mask) {
    if (mask)
        for (int k = 0; k < n; ++k) pixels[k] |= mask;
}

inline void BlendPremultipliedScalar(uint32_t* dst, const uint32_t* src, const uint8_t* inverse,
                                     int n) {
    for (int k = 0; k < n; ++k) {
        const uint32_t d = dst[k], f = inverse[k];
        dst[k] = src[k] + (MulPair(d & 0x00FF00FFu, f) | (MulPair((d >> 8) & 0x00FF00FFu, f) << 8));
    }
}

// dst = src + round(dst * inverse / 255) per channel, alpha included, where src holds sources
// premultiplied by their alpha (round(c * a / 255)) and inverse 255 - a: the same bits as
// BlendAlphaOver of the plain sources, with half the multiplications. The sum never carries: each
// term is at most a or 255 - a.
void BlendPremultiplied(uint32_t* dst, const uint32_t* src, const uint8_t* inverse, int n) {
    int k = 0;
#ifdef ZARVO_RUNTIME_AVX2
    if (useAvx2.load(std::memory_order_relaxed)) k = BlendPremultipliedAvx2(dst, src, inverse, n);
#endif
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128), c257 = _mm_set1_epi16(257);
    auto div255 = [&](__m128i x, __m128i f) {
        return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, f), c128), c257);
    };
    for (; k + 4 <= n; k += 4) {
        uint32_t inv;
        std::memcpy(&inv, inverse + k, 4);
        if (inv == ~0u) continue;
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
        // Inverse alphas as 16-bit lanes, each repeated for the four channels of its pixel.
        const __m128i f16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(inv)), zero);
        const __m128i f = _mm_unpacklo_epi16(f16, f16);
        const __m128i lo = div255(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(f, f));
        const __m128i hi = div255(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(f, f));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                         _mm_add_epi8(s, _mm_packus_epi16(lo, hi)));
    }
#endif
    BlendPremultipliedScalar(dst + k, src + k, inverse + k, n - k);
}

// BlendPremultiplied over `rows` rows of a rectangle, `n` pixels each: target row r starts at
// dst + r * pitch, its sources at src + starts[r] (inverse alphas at inverse + starts[r]); the
// pixels are or-ed with orMask after. One call per rectangle instead of one per row.
#ifdef ZARVO_RUNTIME_AVX2
__attribute__((target("avx2"))) void
BlendPremultipliedRectAvx2(uint32_t* dst, size_t pitch, const uint32_t* src, const uint8_t* inverse,
                           const uint32_t* starts, int rows, int n, uint32_t orMask) {
    for (int r = 0; r < rows; ++r, dst += pitch) {
        const int k = BlendPremultipliedAvx2(dst, src + starts[r], inverse + starts[r], n);
        BlendPremultipliedScalar(dst + k, src + starts[r] + k, inverse + starts[r] + k, n - k);
        OrPixels(dst, n, orMask);
    }
}
#endif

void BlendPremultipliedRect(uint32_t* dst, size_t pitch, const uint32_t* src,
                            const uint8_t* inverse, const uint32_t* starts, int rows, int n,
                            uint32_t orMask) {
#ifdef ZARVO_RUNTIME_AVX2
    if (useAvx2.load(std::memory_order_relaxed)) {
        BlendPremultipliedRectAvx2(dst, pitch, src, inverse, starts, rows, n, orMask);
        return;
    }
#endif
    for (int r = 0; r < rows; ++r, dst += pitch) {
        BlendPremultiplied(dst, src + starts[r], inverse + starts[r], n);
        OrPixels(dst, n, orMask);
    }
}

// The premultiplied form of `c`: each channel, alpha included, times alpha / 255, rounded.
inline uint32_t Premultiply(uint32_t c) {
    const uint32_t a = c >> 24;
    return MulPair(c & 0x00FF00FFu, a) | (MulPair((c >> 8) & 0x00FF00FFu, a) << 8);
}

void WriteZeroRect(const RasterTarget& target, const ZeroRect& r) {
    if (target.depth)
        for (int y = r.top; y <= r.bottom; ++y)
            std::fill_n(target.depth + size_t(y) * size_t(target.width) + size_t(r.left),
                        size_t(r.right - r.left + 1), uint16_t(0));
}

// Everything about the current state that does not change within a draw.
class Shader {
public:
    Shader(const RasterTarget& target, const RasterState& state) : target_(target), state_(state) {
        texels_ = state.texels;
        if (texels_) {
            wmask_ = state.texWidth - 1;
            hmask_ = state.texHeight - 1;
            while ((1 << twShift_) < state.texWidth) ++twShift_;
        }
        if (!state.blend || (state.srcBlend == D3DBLEND_ONE && state.destBlend == D3DBLEND_ZERO))
            blend_ = BlendKind::Replace;
        else if (state.srcBlend == D3DBLEND_SRCALPHA && state.destBlend == D3DBLEND_INVSRCALPHA)
            blend_ = BlendKind::AlphaOver;
        else
            blend_ = BlendKind::General;
        depth_ = state.depthTest && target.depth;
        opaqueTarget_ = target.format != D3DFMT_A8R8G8B8;
    }

    // Per triangle: whether the diffuse colour is constant, and which colour. Its lookup tables
    // are made when a span first needs them (shaded texels make them unnecessary).
    void BeginTriangle(const Triangle& tri) {
        constColor_ = true;
        for (int ch = kR; ch <= kA; ++ch)
            if (tri.planes[ch].dx != 0 || tri.planes[ch].dy != 0) constColor_ = false;
        if (!constColor_) return;
        const uint32_t color = (ColorFromFixed(tri.planes[kA].base) << 24) |
                               (ColorFromFixed(tri.planes[kR].base) << 16) |
                               (ColorFromFixed(tri.planes[kG].base) << 8) |
                               ColorFromFixed(tri.planes[kB].base);
        if (lutValid_ && color == lutColor_) return;
        lutValid_ = false;
        lutColor_ = color;
    }

    // Fills rows top..bottom, columns lo..hi of rectangle `tri` when its texels come straight from
    // shaded texels along texture rows (every row of the rectangle then takes the same columns of
    // the texture) and its depth needs no test; false when it does not fit that, drawing nothing.
    // The texels and the blend are those of Span.
    bool FillRectangle(const Triangle& tri, int64_t lo, int64_t hi, int64_t top, int64_t bottom) {
        const Plane& ps = tri.planes[kS];
        const Plane& pt = tri.planes[kT];
        const Plane& pz = tri.planes[kZ];
        const ShadedTexels& shaded = state_.shaded;
        if (!constColor_ || !shaded.argb || target_.format == D3DFMT_R5G6B5 ||
            blend_ == BlendKind::General || ps.dy != 0 || pt.dx != 0)
            return false;
        const bool depthZero = pz.dx == 0 && pz.dy == 0 && DepthFromFixed(pz.base) == 0;
        if (depth_ && !depthZero) return false;
        const int count = int(hi - lo + 1);
        const uint64_t di = uint64_t(lo - tri.i0);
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
        bool inRuns = RunLength(s0, ds, 1) > 0;
        for (int done = 0, run = 0; inRuns && done < count; done += run) {
            const int64_t s = int64_t(uint64_t(s0) + uint64_t(done) * uint64_t(ds));
            run = RunLength(s, ds, count - done);
            if (runCount == kMaxRuns)
                inRuns = false;
            else
                runs[runCount++] = Run{done, int(uint32_t(s >> 32) & uint32_t(wmask_)), run};
        }
        auto rowT = [&](int64_t j) {
            return int64_t(uint64_t(pt.base) + uint64_t(j - tri.j0) * uint64_t(pt.dy));
        };
        auto texRowStart = [&](int64_t j) { return RowStart(rowT(j)); };
        const size_t pitch = size_t(target_.pitch) / 4;
        if (inRuns && shaded.inverse && ds > 0) {
            // Blended over the target: a few calls a run for the rectangle.
            constexpr int kRows = 64;
            uint32_t starts[kRows];
            for (int64_t first = top; first <= bottom; first += kRows) {
                const int rows = int(std::min<int64_t>(kRows, bottom - first + 1));
                for (int r = 0; r < rows; ++r) starts[r] = texRowStart(first + r);
                auto* out = reinterpret_cast<uint32_t*>(target_.pixels) + size_t(first) * pitch +
                            size_t(lo);
                for (int k = 0; k < runCount; ++k)
                    BlendPremultipliedRect(out + runs[k].pixel, pitch, shaded.argb + runs[k].texel,
                                           shaded.inverse + runs[k].texel, starts, rows,
                                           runs[k].count, opaqueTarget_ ? 0xFF000000u : 0u);
            }
            if (depth_) ZeroDepth(lo, hi, top, bottom);
            return true;
        }
        for (int64_t j = top; j <= bottom; ++j) {
            const size_t rowStart = texRowStart(j);
            auto* out =
                reinterpret_cast<uint32_t*>(target_.pixels) + size_t(j) * pitch + size_t(lo);
            if (inRuns) {
                for (int k = 0; k < runCount; ++k)
                    PutRun(out + runs[k].pixel, rowStart, uint32_t(runs[k].texel), runs[k].count,
                           ds < 0);
            } else {
                constexpr int kChunk = 64;
                uint32_t src[kChunk];
                uint8_t inverse[kChunk];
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

    void Span(int j, int64_t i, int64_t n, const int64_t* v0, const int64_t* d) {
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

private:
    uint32_t Texel(int64_t s, int64_t t) const {
        if (!texels_) return 0xFFFFFFFFu;
        const uint32_t x = uint32_t(s >> 32) & uint32_t(wmask_);
        const uint32_t y = uint32_t(t >> 32) & uint32_t(hmask_);
        return texels_[(y << twShift_) | x];
    }

    uint32_t Combine(uint32_t texel, uint32_t diffuse) const {
        uint32_t out = 0;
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

    static uint32_t Factor(DWORD f, uint32_t s, uint32_t sa, uint32_t d) {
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

    uint32_t Blend(uint32_t src, uint32_t dst) const {
        switch (blend_) {
        case BlendKind::Replace:
            return src;
        case BlendKind::AlphaOver: {
            const uint32_t sa = src >> 24;
            if (sa == 255) return src;
            if (sa == 0) return dst;
            const uint32_t rb =
                MulPair(src & 0x00FF00FFu, sa) + MulPair(dst & 0x00FF00FFu, 255 - sa);
            const uint32_t ag =
                MulPair((src >> 8) & 0x00FF00FFu, sa) + MulPair((dst >> 8) & 0x00FF00FFu, 255 - sa);
            return rb | (ag << 8);
        }
        case BlendKind::General: {
            const uint32_t sa = src >> 24;
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t s = (src >> shift) & 255, d = (dst >> shift) & 255;
                const uint32_t sf = Factor(state_.srcBlend, s, sa, d);
                const uint32_t df =
                    state_.destBlend == D3DBLEND_ZERO ? 0 : Factor(state_.destBlend, s, sa, d);
                out |= std::min<uint32_t>(255, Mul255(s, sf) + Mul255(d, df)) << shift;
            }
            return out;
        }
        }
        return src;
    }

    // Where the texture row of coordinate t starts among the texels.
    uint32_t RowStart(int64_t t) const {
        return (uint32_t(t >> 32) & uint32_t(hmask_)) << twShift_;
    }

    // How many of the next `count` pixels (at least one), from s on by ds along a texture row,
    // take texels side by side in the texture, for 0 < |ds| < 2: pixel k takes texel
    // floor((s + k * ds) / 2^32), which for s = x * 2^32 + f moves one texel a pixel (forward, or
    // backward for a mirrored sprite) as long as the fraction f plus what each step adds beyond a
    // whole texel stays within [0, 2^32). 0 where ds is outside.
    int RunLength(int64_t s, int64_t ds, int count) const {
        constexpr int64_t kOne = int64_t(1) << 32;
        const int64_t step = ds < 0 ? -ds : ds;
        if (ds == 0 || step >= 2 * kOne) return 0;
        const uint64_t f = uint64_t(s) & 0xFFFFFFFFu;
        // Forward steps shorter than a texel, and backward ones longer, take from the fraction;
        // the others add to it.
        const bool takes = (ds > 0) == (step < kOne);
        const uint64_t excess = uint64_t(step < kOne ? kOne - step : step - kOne);
        uint64_t run = uint64_t(count);
        if (excess != 0) run = (takes ? f : uint64_t(kOne) - 1 - f) / excess + 1;
        // Nor past the texture's first or last column, where it wraps.
        const uint32_t x = uint32_t(s >> 32) & uint32_t(wmask_);
        const uint64_t room = ds > 0 ? uint64_t(uint32_t(wmask_) - x) + 1 : uint64_t(x) + 1;
        return int(std::min({run, uint64_t(count), room}));
    }

    // Draws `run` pixels from out on with the shaded texels of one run from column x of the
    // texture row starting at rowStart: straight from the texture, or reversed first.
    void PutRun(uint32_t* out, size_t rowStart, uint32_t x, int run, bool reversed) const {
        const ShadedTexels& shaded = state_.shaded;
        const size_t at = rowStart + x;
        if (!reversed) {
            Put(out, shaded.argb + at, shaded.inverse ? shaded.inverse + at : nullptr, run);
            return;
        }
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

    // The shaded texels (and their inverse alphas, where premultiplied) of the next `count`
    // pixels, gathered into src (and inverse); s and t move past them.
    void ShadedSources(uint32_t* src, uint8_t* inverse, int count, int64_t& s, int64_t& t,
                       int64_t ds, int64_t dt) const {
        const ShadedTexels& shaded = state_.shaded;
        if (dt == 0) {
            const uint32_t rowStart = RowStart(t);
            if (shaded.inverse)
                RowTexels(shaded.inverse + rowStart, uint32_t(wmask_), inverse, count, s, ds);
            s = RowTexels(shaded.argb + rowStart, uint32_t(wmask_), src, count, s, ds);
            return;
        }
        if (shaded.inverse)
            Texels(shaded.inverse, uint32_t(wmask_), uint32_t(hmask_), twShift_, inverse, count, s,
                   t, ds, dt);
        Texels(shaded.argb, uint32_t(wmask_), uint32_t(hmask_), twShift_, src, count, s, t, ds, dt);
        s = int64_t(uint64_t(s) + uint64_t(count) * uint64_t(ds));
        t = int64_t(uint64_t(t) + uint64_t(count) * uint64_t(dt));
    }

    // Source colours of up to kChunk pixels.
    template <bool kConstColor>
    void Sources(uint32_t* src, int count, int64_t& s, int64_t& t, int64_t ds, int64_t dt,
                 int64_t* c, const int64_t* dc) const {
        for (int k = 0; k < count; ++k) {
            const uint32_t texel = Texel(s, t);
            if constexpr (kConstColor) {
                src[k] = lut_[0][texel & 255] | lut_[1][(texel >> 8) & 255] |
                         lut_[2][(texel >> 16) & 255] | lut_[3][texel >> 24];
            } else {
                const uint32_t diffuse = (ColorFromFixed(c[3]) << 24) |
                                         (ColorFromFixed(c[0]) << 16) |
                                         (ColorFromFixed(c[1]) << 8) | ColorFromFixed(c[2]);
                src[k] = Combine(texel, diffuse);
                for (int ch = 0; ch < 4; ++ch) c[ch] += dc[ch];
            }
            s += ds;
            t += dt;
        }
    }

    void ChunkedSpan(int j, int64_t i, int64_t n, const int64_t* v0, const int64_t* d) {
        constexpr int kChunk = 64;
        uint32_t src[kChunk];
        uint8_t inverse[kChunk];
        auto* row =
            reinterpret_cast<uint32_t*>(target_.pixels + size_t(j) * size_t(target_.pitch)) + i;
        int64_t s = v0[kS], t = v0[kT];
        int64_t c[4] = {v0[kR], v0[kG], v0[kB], v0[kA]};
        const int64_t dc[4] = {d[kR], d[kG], d[kB], d[kA]};
        const ShadedTexels& shaded = state_.shaded;
        const bool useShaded = constColor_ && shaded.argb;
        if (useShaded && d[kT] == 0 && RunLength(s, d[kS], 1) > 0) {
            // Along one texture row: drawn straight from it, run by run.
            const size_t rowStart = RowStart(t);
            for (int64_t done = 0; done < n;) {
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
                EnsureLut();
                Sources<true>(src, count, s, t, d[kS], d[kT], c, dc);
            } else {
                Sources<false>(src, count, s, t, d[kS], d[kT], c, dc);
            }
            Put(row + done, from, useShaded ? fromInverse : nullptr, count);
        }
    }

    template <class Pixel>
    void SpanT(int j, int64_t i, int64_t n, const int64_t* v0, const int64_t* d) {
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
                    const uint32_t dst = Load565(row[x]);
                    row[x] = Store565(Blend(src, dst));
                } else {
                    uint32_t dst = row[x];
                    if (opaqueTarget_) dst |= 0xFF000000u;
                    uint32_t out = Blend(src, dst);
                    if (opaqueTarget_) out |= 0xFF000000u;
                    row[x] = out;
                }
            }
            s += ds;
            t += dt;
            z += dz;
            if (!constColor_)
                for (int k = 0; k < 4; ++k) c[k] += dc[k];
        }
    }

    // Depth 0 over columns lo..hi of rows top..bottom: kept for later where the target allows.
    void ZeroDepth(int64_t lo, int64_t hi, int64_t top, int64_t bottom) const {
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

    // Writes `count` source colours over target pixels: copied or alpha blended, from plain
    // colours or from premultiplied ones with their inverse alphas.
    void Put(uint32_t* out, const uint32_t* from, const uint8_t* inverse, int count) const {
        if (inverse)
            BlendPremultiplied(out, from, inverse, count);
        else if (blend_ == BlendKind::Replace)
            std::memcpy(out, from, size_t(count) * 4);
        else
            BlendAlphaOver(out, from, count);
        if (opaqueTarget_) OrPixels(out, count, 0xFF000000u);
    }

    // The stage-0 lookup tables for the triangle's constant colour.
    void EnsureLut() {
        if (lutValid_) return;
        lutValid_ = true;
        const StageTables& tables = StageTablesFor(state_, lutColor_);
        for (int ch = 0; ch < 4; ++ch) lut_[ch] = tables.values[ch];
    }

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

void StartValues(const Triangle& tri, int64_t i, int64_t j, int64_t* v, int64_t* d) {
    const uint64_t di = uint64_t(i - tri.i0), dj = uint64_t(j - tri.j0);
    for (int ch = 0; ch < kChannels; ++ch) {
        const Plane& p = tri.planes[ch];
        v[ch] = int64_t(uint64_t(p.base) + di * uint64_t(p.dx) + dj * uint64_t(p.dy));
        d[ch] = p.dx;
    }
}

void FillTriangle(const RasterTarget& target, Shader& shader, const Triangle& tri) {
    shader.BeginTriangle(tri);
    const int64_t rowFirst = std::max<int64_t>({tri.j0, 0, target.rowBegin});
    const int64_t rowLast = std::min<int64_t>({tri.j1, target.height - 1, target.rowEnd - 1});
    int64_t v[kChannels], d[kChannels];
    for (int64_t j = rowFirst; j <= rowLast; ++j) {
        int64_t lo = std::max<int64_t>(tri.i0, 0);
        int64_t hi = std::min<int64_t>(tri.i1, target.width - 1);
        bool empty = false;
        for (const Edge& e : tri.edges) {
            const int64_t k = e.b * j + e.c;
            if (e.a > 0)
                lo = std::max(lo, CeilDiv(-k, e.a));
            else if (e.a < 0)
                hi = std::min(hi, FloorDiv(k, -e.a));
            else if (k < 0)
                empty = true;
        }
        if (empty || lo > hi) continue;
        StartValues(tri, lo, j, v, d);
        shader.Span(int(j), lo, hi - lo + 1, v, d);
    }
}

// An axis-aligned rectangle v0..v3 with diagonal v0-v2.
bool IsRectangle(const SnappedVertex* s) {
    return (s[0].y == s[1].y && s[1].x == s[2].x && s[2].y == s[3].y && s[3].x == s[0].x) ||
           (s[0].x == s[1].x && s[1].y == s[2].y && s[2].x == s[3].x && s[3].y == s[0].y);
}

bool FillRectangle(const RasterTarget& target, Shader& shader, const SnappedVertex* s, DWORD cull) {
    Triangle t1, t2;
    if (!SetUp(s[0], s[1], s[2], cull, t1) || !SetUp(s[0], s[2], s[3], cull, t2)) return false;
    if (t1.i0 != t2.i0 || t1.j0 != t2.j0) return false;
    for (int ch = 0; ch < kChannels; ++ch)
        if (!(t1.planes[ch] == t2.planes[ch])) return false;
    // Centres with minX <= x < maxX and minY <= y < maxY: the top-left rule on both triangles.
    const int64_t minX = std::min(s[0].x, s[2].x), maxX = std::max(s[0].x, s[2].x);
    const int64_t minY = std::min(s[0].y, s[2].y), maxY = std::max(s[0].y, s[2].y);
    const int64_t lo = std::max<int64_t>(CeilDiv(minX, kSubpixels), 0);
    const int64_t hi = std::min<int64_t>(CeilDiv(maxX, kSubpixels) - 1, target.width - 1);
    const int64_t top = std::max<int64_t>({CeilDiv(minY, kSubpixels), 0, target.rowBegin});
    const int64_t bottom = std::min<int64_t>(
        {CeilDiv(maxY, kSubpixels) - 1, target.height - 1, target.rowEnd - int64_t(1)});
    shader.BeginTriangle(t1);
    if (lo > hi || top > bottom || shader.FillRectangle(t1, lo, hi, top, bottom)) return true;
    int64_t v[kChannels], d[kChannels];
    for (int64_t j = top; j <= bottom; ++j) {
        StartValues(t1, lo, j, v, d);
        shader.Span(int(j), lo, hi - lo + 1, v, d);
    }
    return true;
}

} // namespace

ShadedTexels ShadedTexelsFor(ShadedCache& cache, const RasterState& state, uint64_t version,
                             uint32_t color, int64_t pixels, std::vector<ShadedCopy>& retired) {
    const bool premultiplied = state.blend && state.srcBlend == D3DBLEND_SRCALPHA &&
                               state.destBlend == D3DBLEND_INVSRCALPHA;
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

void SetRectangleFastPath(bool enabled) {
    rectangleFastPath = enabled;
}

void SetWideVectors([[maybe_unused]] bool enabled) {
#ifdef ZARVO_RUNTIME_AVX2
    useAvx2 = enabled && cpuHasAvx2;
#endif
}

void WriteZeroDepth(const RasterTarget& target, std::vector<ZeroRect>& rects) {
    for (const ZeroRect& r : rects) WriteZeroRect(target, r);
    rects.clear();
}

void RasterizeFan(const RasterTarget& target, const RasterState& state, const Vertex* v,
                  int count) {
    if (count < 3 || !target.pixels) return;
    // A fan that tests another depth than 0 reads the zeros kept for later: they are written first.
    if (target.zeroDepth && !target.zeroDepth->empty() && state.depthTest && target.depth &&
        std::any_of(v, v + count, [](const Vertex& p) { return p.z != 0.0f; }))
        WriteZeroDepth(target, *target.zeroDepth);
    Shader shader(target, state);
    const int tw = state.texels ? state.texWidth : 0, th = state.texels ? state.texHeight : 0;

    SnappedVertex first, prev, cur;
    if (!Snap(v[0], tw, th, first)) return;
    if (count == 4 && rectangleFastPath) {
        SnappedVertex s[4];
        s[0] = first;
        if (Snap(v[1], tw, th, s[1]) && Snap(v[2], tw, th, s[2]) && Snap(v[3], tw, th, s[3]) &&
            IsRectangle(s) && FillRectangle(target, shader, s, state.cullMode))
            return;
    }
    bool prevOk = Snap(v[1], tw, th, prev);
    for (int k = 2; k < count; ++k) {
        const bool curOk = Snap(v[k], tw, th, cur);
        Triangle tri;
        if (prevOk && curOk && SetUp(first, prev, cur, state.cullMode, tri))
            FillTriangle(target, shader, tri);
        prev = cur;
        prevOk = curOk;
    }
}

} // namespace d3d8::detail
