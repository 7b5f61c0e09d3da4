// The WAV chunk lengths the decoder is given: what a file announces beyond its end is cut to what
// is there; whole files and other formats go through unchanged.
#include "audio/WaveChunks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The string's own length decides how much is copied, so zero bytes inside a header survive and no
// terminator is added.
std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Least significant byte first, as RIFF stores its numbers: Le(40) gives the hex bytes 28 00 00
// 00.
std::string Le(uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

TEST(WaveChunks, AnnouncedLengthsAreCutToTheFile) {
    // 24 bytes: a 4-byte name, a 4-byte length and a 16-byte body. The sums below count on that
    // size.
    const std::string fmt = "fmt " + Le(16) + std::string(16, 'f');
    struct Case {
        const char* what;
        std::string file, fitted;
    };
    // A RIFF length counts what follows its own 8 bytes. The second row has 4 for WAVE, 24 for the
    // format, 8 for the data header and 2 of samples, so 38; the odd chunk's row has 4 + (8 + 3 +
    // 1 pad) + (8 + 2) = 26.
    const Case cases[] = {
        {"whole", "RIFF" + Le(4 + 24 + 12) + "WAVE" + fmt + "data" + Le(4) + "abcd",
         "RIFF" + Le(4 + 24 + 12) + "WAVE" + fmt + "data" + Le(4) + "abcd"},
        {"2 GB of samples announced",
         "RIFF" + Le(40) + "WAVE" + fmt + "data" + Le(0x800000C8) + "ab",
         "RIFF" + Le(38) + "WAVE" + fmt + "data" + Le(2) + "ab"},
        {"the RIFF length too", "RIFF" + Le(0xFFFFFFFF) + "WAVE" + fmt,
         "RIFF" + Le(28) + "WAVE" + fmt},
        {"an odd chunk and its pad byte",
         "RIFF" + Le(32) + "WAVE" + "LIST" + Le(3) + "xyz" + "_" + "data" + Le(99) + "ab",
         "RIFF" + Le(26) + "WAVE" + "LIST" + Le(3) + "xyz" + "_" + "data" + Le(2) + "ab"},
        {"a header cut inside", "RIFF" + Le(100) + "WAVE" + "dat", "RIFF" + Le(7) + "WAVE" + "dat"},
        {"not a WAV file", "OggS" + Le(0xFFFFFFFF) + "WAVE", "OggS" + Le(0xFFFFFFFF) + "WAVE"},
        {"too short to be one", "RIFF", "RIFF"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = Bytes(c.file);
        // Works in place, so the copy made above is what gets compared.
        audio::FitWaveChunks(file);
        EXPECT_EQ(file, Bytes(c.fitted)) << c.what;
    }
}

// Formats the decoders cannot take are refused before they are given them.
TEST(WaveChunks, FormatsWithoutChannelsRateOrBlocksAreRefused) {
    // PCM, channels, rate, bytes a second, block, bits.
    const auto wav = [](uint16_t channels, uint32_t rate, uint16_t block) {
        // The zero byte is added as a counted string, because a literal's text would end at it.
        std::string fmt = "fmt " + Le(16) + "\x01" + std::string(1, '\0');
        fmt += std::string{char(channels & 0xFF), char(channels >> 8)} + Le(rate) + Le(rate * 2);
        fmt += std::string{char(block & 0xFF), char(block >> 8)} + "\x10" + std::string(1, '\0');
        // 36 is 4 for WAVE, 24 for the format chunk and 8 for the header of an empty data chunk.
        return Bytes("RIFF" + Le(36) + "WAVE" + fmt + "data" + Le(0));
    };
    EXPECT_EQ(audio::WaveFormatProblem(wav(2, 44100, 4)), "");
    EXPECT_EQ(audio::WaveFormatProblem(wav(0, 44100, 4)), "a WAV format of 0 channels");
    EXPECT_EQ(audio::WaveFormatProblem(wav(9, 44100, 4)), "a WAV format of 9 channels");
    EXPECT_EQ(audio::WaveFormatProblem(wav(1, 0, 2)), "a WAV format of 0 frames a second");
    EXPECT_EQ(audio::WaveFormatProblem(wav(1, 1096220672, 2)),
              "a WAV format of 1096220672 frames a second");
    EXPECT_EQ(audio::WaveFormatProblem(wav(1, 8000, 0)), "a WAV format of blocks of no bytes");
    EXPECT_EQ(audio::WaveFormatProblem(Bytes("OggS")), "");
    EXPECT_EQ(audio::WaveFormatProblem(Bytes("RIFF" + Le(4) + "WAVE")), "") << "no format yet";
}

} // namespace
