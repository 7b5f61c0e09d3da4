// FLAC metadata the mixer is given: a whole file passes; blocks that run past the end, comments
// longer than their block and a file that does not begin with the stream's description are
// refused before the decoder sees them.
#include "audio/FlacMetadata.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> Tone() {
    std::ifstream in(std::string(ZARVO_SOURCE_DIR) + "/tests/data/sound/tone.flac",
                     std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The offset of the first block of `type`.
size_t Block(const std::vector<uint8_t>& f, int type) {
    for (size_t at = 4; at + 4 <= f.size();) {
        if ((f[at] & 0x7F) == type) return at;
        if (f[at] & 0x80) break;
        at += 4 + (size_t(f[at + 1]) << 16 | size_t(f[at + 2]) << 8 | f[at + 3]);
    }
    return 0;
}

TEST(FlacMetadata, BlocksThatDoNotFitAreRefused) {
    const std::vector<uint8_t> tone = Tone();
    ASSERT_GT(tone.size(), 100u);
    EXPECT_EQ(audio::FlacMetadataProblem(tone, tone.size()), "");
    EXPECT_EQ(audio::FlacMetadataProblem({'O', 'g', 'g', 'S'}, 4), "") << "not FLAC";

    EXPECT_EQ(audio::FlacMetadataProblem(tone, 30), "a FLAC metadata block runs past the end");
    EXPECT_EQ(audio::FlacMetadataProblem({'f', 'L', 'a', 'C'}, 4),
              "the FLAC metadata is cut short");

    const size_t comments = Block(tone, 4);
    ASSERT_NE(comments, 0u) << "sox writes a comment block";
    std::vector<uint8_t> many = tone;
    const size_t vendor = many[comments + 4] | many[comments + 5] << 8;
    many[comments + 8 + vendor + 3] = 0x12; // some 300 million comments
    EXPECT_EQ(audio::FlacMetadataProblem(many, many.size()),
              "FLAC comments longer than their block");

    std::vector<uint8_t> headless = tone;
    headless[4] = (headless[4] & 0x80) | 4; // the first block says it is comments
    EXPECT_EQ(audio::FlacMetadataProblem(headless, headless.size()),
              "the FLAC metadata does not begin with the stream's description");

    std::vector<uint8_t> twice = tone;
    twice[Block(tone, 4)] = (twice[Block(tone, 4)] & 0x80) | 0; // comments that say they are one
    EXPECT_EQ(audio::FlacMetadataProblem(twice, twice.size()), "a second FLAC stream description");

    // Blocks beyond the bytes looked at pass, as long as the file holds them.
    const std::vector<uint8_t> head(tone.begin(), tone.begin() + 50);
    EXPECT_EQ(audio::FlacMetadataProblem(head, tone.size()), "");
}

} // namespace
