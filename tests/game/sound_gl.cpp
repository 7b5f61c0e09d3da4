// The game's sound as it plays, in a virtual X server of its own with SDL's disk driver as the
// sound device: the meadow from the start, and a monster's call once the pointer has swept over
// the monsters; with --mute nothing reaches the device.
#include "support/Image.h"
#include "support/Process.h"
#include "support/VirtualDisplay.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;

// The disk driver's file: 16-bit stereo at kRate; the left side as -1..1.
std::vector<double> Left(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<double> left;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        left.push_back(double(int16_t(uint16_t(bytes[i] | (bytes[i + 1] << 8)))) / 32768.0);
    return left;
}

double Rms(const std::vector<double>& s, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) sum += s[i] * s[i];
    return std::sqrt(sum / double(count));
}

double Peak(const std::vector<double>& s, size_t from, size_t count) {
    double peak = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i)
        peak = std::max(peak, std::abs(s[i]));
    return peak;
}

class GameSound : public ::testing::Test {
protected:
    void SetUp() override {
        if (zt::Shell("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
            GTEST_SKIP() << "Xvfb or xdotool missing";
        xvfb = std::make_unique<zt::VirtualDisplay>("800x600x24");
        ASSERT_TRUE(xvfb->Ok());
    }
    void TearDown() override {
        game.reset();
        xvfb.reset();
    }
    void Xdotool(const std::string& args) {
        zt::Shell("DISPLAY=" + xvfb->Name() + " xdotool " + args);
    }
    // Runs the game (windowed, on the reference device) until its window is shown, sweeps the
    // pointer over the screen for a few seconds and ends it with Escape.
    void Play(const std::string& name, std::vector<std::string> options) {
        disk = zt::ArtifactPath("game-sound-" + name + ".raw");
        std::remove(disk.c_str());
        const std::string out = zt::ArtifactPath("game-sound-" + name + ".txt");
        options.insert(options.begin(), {vcl::ExtractFilePath(vcl::Application->ExeName()) + "game",
                                         "--windowed", "--device", "reference"});
        game = std::make_unique<zt::Process>(
            options,
            std::vector<std::pair<std::string, std::string>>{{"DISPLAY", xvfb->Name()},
                                                             {"SDL_VIDEODRIVER", ""},
                                                             {"SDL_AUDIODRIVER", "disk"},
                                                             {"SDL_DISKAUDIOFILE", disk},
                                                             {"ZARVO_MUTE", ""}},
            out);
        Xdotool("mousemove 799 599");
        int code = 0;
        ASSERT_TRUE(zt::WaitUntil(
            [&] {
                return game->Exited(code, 0ms) ||
                       zt::Output("DISPLAY=" + xvfb->Name() +
                                  " xdotool search --onlyvisible --name '^Form1$'") != "";
            },
            60s));
        ASSERT_FALSE(game->Exited(code, 0ms)) << zt::ReadText(out);
        // Three seconds of the meadow, then the pointer over the whole screen, row by row.
        std::this_thread::sleep_for(3s);
        for (int y = 60; y < 600; y += 60)
            for (int x = 40; x < 800; x += 80) {
                Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
                std::this_thread::sleep_for(30ms);
            }
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(zt::WaitUntil(
            [&] {
                Xdotool("key Escape");
                return game->Exited(code, 1s);
            },
            15s));
        EXPECT_EQ(code, 0) << zt::ReadText(out);
        output = zt::ReadText(out);
        game.reset();
    }

    std::unique_ptr<zt::VirtualDisplay> xvfb;
    std::unique_ptr<zt::Process> game;
    std::string disk, output;
};

TEST_F(GameSound, TheMeadowPlaysAndTouchedMonstersCallOut) {
    Play("on", {});
    const std::vector<double> left = Left(disk);
    ASSERT_GT(left.size(), size_t(5 * kRate)) << "less than five seconds in " << disk;
    // The meadow (faded in over the first two seconds) always there; the calls far louder than
    // it (its loudest is a third of full scale, at half volume).
    const size_t half = kRate / 2;
    // (Monsters walk under the pointer too, so calls may come at any time.)
    for (size_t at = 2 * kRate; at + half < left.size(); at += half)
        EXPECT_GT(Rms(left, at, half), 0.01) << "silence at " << double(at) / kRate << " s";
    EXPECT_GT(Peak(left, 0, left.size()), 0.3) << "no call";
    EXPECT_EQ(output.find("cannot be loaded"), std::string::npos) << output;
}

TEST_F(GameSound, MutedNothingReachesTheDevice) {
    Play("muted", {"--mute"});
    EXPECT_TRUE(Left(disk).empty()) << "the disk driver was opened";
    EXPECT_EQ(output.find("no sound device"), std::string::npos) << output;
}

} // namespace
