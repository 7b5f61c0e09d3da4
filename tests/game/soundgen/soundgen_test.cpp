// The sound generator: the same samples every run, one call per monster kind under the game's
// names, a meadow whose end runs into its start, WAV files the game reads, and the examples'
// committed sounds as the generator makes them today.
#include "PictureGen.h"
#include "SoundGen.h"
#include "Unit1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The frequency with the most energy, in steps of 10 Hz from 50 to 6,000.
double Loudest(const soundgen::Sound& s) {
    double best = 0, bestHz = 0;
    for (double hz = 50; hz <= 6000; hz += 10) {
        double re = 0, im = 0;
        for (size_t i = 0; i < s.Samples.size(); ++i) {
            const double a = 2 * 3.141592653589793 * hz * double(i) / s.Rate;
            re += s.Samples[i] * std::cos(a);
            im += s.Samples[i] * std::sin(a);
        }
        if (re * re + im * im > best) {
            best = re * re + im * im;
            bestHz = hz;
        }
    }
    return bestHz;
}

TEST(SoundGen, OneCallPerMonsterKindUnderTheGamesNames) {
    ASSERT_EQ(soundgen::MonsterKindCount, 7);
    std::set<double> pitches;
    for (int kind = 0; kind < soundgen::MonsterKindCount; ++kind) {
        SCOPED_TRACE(soundgen::MonsterKindNames[size_t(kind)]);
        EXPECT_STREQ(soundgen::MonsterKindNames[size_t(kind)], MonsterInfo[kind].Name.c_str());
        EXPECT_STREQ(soundgen::MonsterKindNames[size_t(kind)],
                     picturegen::MonsterKinds[size_t(kind)].Name);
        const soundgen::Sound call = soundgen::MonsterCall(kind);
        EXPECT_EQ(call.Rate, soundgen::CallRate);
        EXPECT_GT(call.Seconds(), 0.15);
        EXPECT_LT(call.Seconds(), 1.0);
        EXPECT_EQ(call, soundgen::MonsterCall(kind)) << "the same every time";
        int peak = 0;
        for (int16_t v : call.Samples) peak = std::max(peak, std::abs(int(v)));
        EXPECT_NEAR(peak, 0.7 * 32767, 2);
        // Heard from the first sample to silence at the end: no click.
        EXPECT_LT(std::abs(int(call.Samples.back())), 400);
        pitches.insert(Loudest(call));
    }
    EXPECT_EQ(pitches.size(), 7u) << "every kind sounds different";
    EXPECT_TRUE(soundgen::MonsterCall(7).Samples.empty());
}

// The loop's seam is no louder a step than the steps inside it.
TEST(SoundGen, TheMeadowLoopsWithoutASeam) {
    const soundgen::Sound m = soundgen::Meadow(44100, 12);
    ASSERT_EQ(m.Samples.size(), 44100u * 12);
    EXPECT_EQ(m, soundgen::Meadow(44100, 12));
    double steps = 0, largest = 0;
    for (size_t i = 1; i < m.Samples.size(); ++i) {
        const double d = std::abs(double(m.Samples[i]) - m.Samples[i - 1]);
        steps += d;
        largest = std::max(largest, d);
    }
    const double seam = std::abs(double(m.Samples.front()) - m.Samples.back());
    EXPECT_LT(seam, 4 * steps / double(m.Samples.size() - 1));
    // Quiet: wind under a third of full scale, the birds in it.
    int peak = 0;
    for (int16_t v : m.Samples) peak = std::max(peak, std::abs(int(v)));
    EXPECT_NEAR(peak, 0.35 * 32767, 2);
}

TEST(SoundGen, WritesTheGamesSoundsAsWav) {
    const auto dir = std::filesystem::temp_directory_path() / "zarvo_soundgen_game";
    std::filesystem::remove_all(dir);
    ASSERT_EQ(soundgen::WriteSounds(dir.string()), "");
    const std::vector<uint8_t> meadow = ReadFile(dir / "sound" / "meadow.wav");
    ASSERT_EQ(meadow.size(), 44u + 2 * 44100 * 12);
    EXPECT_EQ(std::string(meadow.begin(), meadow.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(meadow.begin() + 8, meadow.begin() + 16), "WAVEfmt ");
    for (int kind = 0; kind < soundgen::MonsterKindCount; ++kind) {
        const auto file =
            dir / "sound" / (std::string(soundgen::MonsterKindNames[size_t(kind)]) + ".wav");
        EXPECT_EQ(ReadFile(file).size(), 44 + 2 * soundgen::MonsterCall(kind).Samples.size())
            << file;
    }
    std::filesystem::remove_all(dir);
    // A folder it cannot use is reported.
    const auto file = std::filesystem::temp_directory_path() / "zarvo_soundgen_not_a_folder";
    std::ofstream(file).put('x');
    EXPECT_NE(soundgen::WriteSounds(file.string()), "");
    std::filesystem::remove(file);
}

} // namespace

// The example programs' sounds are committed (the examples build without the generator); they must
// be what the generator makes today. To write them again:
//   ./build/game/soundgen/zarvo_soundgen --examples examples/assets
//   ./build/game/soundgen/zarvo_soundgen --coins examples/coins/assets
TEST(SoundGen, CommittedExampleSoundsAreTheGeneratorsOwn) {
    struct Set {
        std::string (*write)(const std::string&);
        const char* folder;
        std::vector<const char*> names;
    };
    const Set sets[] = {
        {soundgen::WriteExampleSounds, "examples/assets", {"blip.wav", "chime.wav", "meadow.wav"}},
        {soundgen::WriteCoinsSounds,
         "examples/coins/assets",
         {"coin.wav", "bump.wav", "over.wav", "tune.wav"}},
    };
    const auto dir = std::filesystem::temp_directory_path() / "zarvo_soundgen_examples";
    for (const Set& set : sets) {
        std::filesystem::remove_all(dir);
        ASSERT_EQ(set.write(dir.string()), "");
        const std::filesystem::path committed =
            std::filesystem::path(ZARVO_SOURCE_DIR) / set.folder;
        for (const char* name : set.names) {
            SCOPED_TRACE(std::string(set.folder) + "/" + name);
            EXPECT_TRUE(ReadFile(dir / name) == ReadFile(committed / name));
        }
    }
    std::filesystem::remove_all(dir);
}
