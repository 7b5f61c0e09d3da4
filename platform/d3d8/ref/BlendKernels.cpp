#include "d3d8/ref/BlendKernels.h"

#include "d3d8/ref/PixelMath.h"

#include <atomic>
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

inline void BlendPremultipliedScalar(uint32_t* dst, const uint32_t* src, const uint8_t* inverse,
                                     int n) {
    for (int k = 0; k < n; ++k) {
        const uint32_t d = dst[k], f = inverse[k];
        dst[k] = src[k] + (MulPair(d & 0x00FF00FFu, f) | (MulPair((d >> 8) & 0x00FF00FFu, f) << 8));
    }
}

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

} // namespace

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

// The sum never carries: each term is at most a or 255 - a.
void BlendPremultiplied(uint32_t* dst, const uint32_t* src, const uint8_t* inverse, int n) {
    int k = 0;
#ifdef ZARVO_RUNTIME_AVX2
    if (useAvx2.load(std::memory_order_relaxed)) k = BlendPremultipliedAvx2(dst, src, inverse, n);
#endif
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
#ifdef __wasm_simd128__
    // WebAssembly has no high half of a product: (t + (t >> 8)) >> 8 is the same quotient.
    auto div255 = [&](__m128i x, __m128i f) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, f), c128);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
#else
    const __m128i c257 = _mm_set1_epi16(257);
    auto div255 = [&](__m128i x, __m128i f) {
        return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, f), c128), c257);
    };
#endif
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

void SetWideVectors([[maybe_unused]] bool enabled) {
#ifdef ZARVO_RUNTIME_AVX2
    useAvx2 = enabled && cpuHasAvx2;
#endif
}

} // namespace d3d8::detail
