// The hash of a presented frame. It runs once per frame over the whole back buffer while a
// session is recorded or replayed, so it must cost little beside drawing: eight 64-bit lanes, each
// adding the product of its word's halves (mixed with a key) and the word itself, which vector
// units do two or four lanes at a time. Every path computes the same value, so a recording made
// on one processor replays on another.
#include "win/Session.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZARVO_HASH_X86 1
#endif

namespace win::session {

namespace {

constexpr uint64_t kKey[4] = {0x85EBCA77C2B2AE63ull, 0x165667B19E3779F9ull, 0xC2B2AE3D27D4EB4Full,
                              0x9E3779B97F4A7C15ull};
constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
constexpr size_t kChunk = 64; // eight lanes of 8 bytes

uint64_t Lane(uint64_t acc, uint64_t word, uint64_t key) {
    const uint64_t x = word ^ key;
    return acc + (x & 0xFFFFFFFFu) * (x >> 32) + word;
}

// The lanes folded into one value, with the bytes after the last whole chunk.
uint64_t Finish(const uint64_t (&acc)[8], const uint8_t* tail, size_t tailSize, size_t size) {
    uint64_t h = size;
    for (uint64_t a : acc) {
        h = (h ^ a) * kMul;
        h ^= h >> 29;
    }
    for (size_t i = 0; i < tailSize; ++i) h = (h ^ tail[i]) * kMul;
    return h ^ (h >> 31);
}

void StartLanes(uint64_t (&acc)[8]) {
    for (size_t j = 0; j < 8; ++j) acc[j] = kKey[j % 4] + j;
}

#ifdef ZARVO_HASH_X86
__attribute__((target("avx2"))) void ChunksAvx2(const uint8_t* p, size_t chunks,
                                                uint64_t (&acc)[8]) {
    const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kKey));
    __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc));
    __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + 4));
    for (size_t c = 0; c < chunks; ++c, p += kChunk) {
        const __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i x0 = _mm256_xor_si256(d0, key), x1 = _mm256_xor_si256(d1, key);
        a0 = _mm256_add_epi64(
            a0, _mm256_add_epi64(_mm256_mul_epu32(x0, _mm256_srli_epi64(x0, 32)), d0));
        a1 = _mm256_add_epi64(
            a1, _mm256_add_epi64(_mm256_mul_epu32(x1, _mm256_srli_epi64(x1, 32)), d1));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc), a0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + 4), a1);
}

void ChunksSse2(const uint8_t* p, size_t chunks, uint64_t (&acc)[8]) {
    const __m128i key01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKey));
    const __m128i key23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKey + 2));
    __m128i a[4];
    for (size_t l = 0; l < 4; ++l)
        a[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + 2 * l));
    for (size_t c = 0; c < chunks; ++c, p += kChunk)
        for (size_t l = 0; l < 4; ++l) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * l));
            const __m128i x = _mm_xor_si128(d, l % 2 ? key23 : key01);
            a[l] = _mm_add_epi64(a[l], _mm_add_epi64(_mm_mul_epu32(x, _mm_srli_epi64(x, 32)), d));
        }
    for (size_t l = 0; l < 4; ++l) _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + 2 * l), a[l]);
}
#endif

void ChunksScalar(const uint8_t* p, size_t chunks, uint64_t (&acc)[8]) {
    for (size_t c = 0; c < chunks; ++c, p += kChunk)
        for (size_t j = 0; j < 8; ++j) {
            uint64_t w;
            std::memcpy(&w, p + 8 * j, 8);
            acc[j] = Lane(acc[j], w, kKey[j % 4]);
        }
}

uint64_t Hash(const void* data, size_t size,
              void (*chunksOf)(const uint8_t*, size_t, uint64_t (&)[8])) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t acc[8];
    StartLanes(acc);
    const size_t chunks = size / kChunk;
    chunksOf(p, chunks, acc);
    return Finish(acc, p + chunks * kChunk, size - chunks * kChunk, size);
}

} // namespace

uint64_t FrameHash(const void* data, size_t size) {
#ifdef ZARVO_HASH_X86
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return Hash(data, size, avx2 ? ChunksAvx2 : ChunksSse2);
#else
    return Hash(data, size, ChunksScalar);
#endif
}

namespace detail {
uint64_t FrameHashPortable(const void* data, size_t size) {
    return Hash(data, size, ChunksScalar);
}
} // namespace detail

} // namespace win::session
