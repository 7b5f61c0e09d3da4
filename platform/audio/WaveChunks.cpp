/*
 * Steps through the chunks of a RIFF WAVE image, in one function to rewrite their lengths, in the
 * other to judge the format; data without the 12-byte RIFF and WAVE header is left alone. Numbers
 * are put together byte by byte, lowest first, so neither alignment nor the machine's byte order
 * matters. The format check changes nothing and goes no further than the first fmt chunk.
 */
#include "audio/WaveChunks.h"

#include <algorithm>
#include <cstring>

namespace audio {

namespace {

uint16_t Read16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Write32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

} // namespace

void FitWaveChunks(std::vector<uint8_t>& file) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return;
    const size_t end = file.size();
    Write32(file.data() + 4, uint32_t(std::min<size_t>(Read32(file.data() + 4), end - 8)));
    // Chunks: a four-character name, a length, the bytes, a pad byte after an odd length.
    for (size_t at = 12; at + 8 <= end;) {
        // The loop's condition keeps this from going below zero. In a 250-byte file whose data
        // chunk starts at 36, room is 206: an announced 2 GB becomes 206, and the walk ends at
        // 250.
        const size_t room = end - at - 8;
        const size_t length = std::min<size_t>(Read32(file.data() + at + 4), room);
        Write32(file.data() + at + 4, uint32_t(length));
        at += 8 + length + (length & 1);
    }
}

std::string WaveFormatProblem(const std::vector<uint8_t>& head) {
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 ||
        std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return "";
    for (size_t at = 12; at + 8 <= head.size();) {
        const uint32_t length = Read32(head.data() + at + 4);
        if (std::memcmp(head.data() + at, "fmt ", 4) == 0) {
            // 24 is the 8-byte chunk header plus the 16 bytes of fields read below; a chunk that
            // is shorter, or cut off by `head`, passes unjudged.
            if (length < 16 || at + 24 > head.size()) return "";
            const uint8_t* f = head.data() + at + 8;
            const uint16_t channels = Read16(f + 2), block = Read16(f + 12);
            const uint32_t rate = Read32(f + 4);
            if (channels == 0 || channels > 8)
                return "a WAV format of " + std::to_string(channels) + " channels";
            if (rate == 0 || rate > 768000)
                return "a WAV format of " + std::to_string(rate) + " frames a second";
            if (block == 0) return "a WAV format of blocks of no bytes";
            return "";
        }
        at += 8 + size_t(length) + (length & 1);
    }
    return "";
}

} // namespace audio
