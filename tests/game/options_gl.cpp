// The run-time choices on the real program: --windowed and --device reference (and the same
// through the environment) give a window of 800 x 600 drawn by the reference device, say so in one
// line at start, and Escape still ends the game.
#include "support/Image.h"
#include "support/Process.h"
#include "support/VirtualDisplay.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

struct RunCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
};

class GameChoices : public ::testing::TestWithParam<RunCase> {};

TEST_P(GameChoices, WindowedReferenceDeviceDrawsAndQuits) {
    const RunCase& c = GetParam();
    if (zt::Shell("command -v xdotool >/dev/null && command -v import >/dev/null") != 0)
        GTEST_SKIP() << "xdotool or ImageMagick missing";
    // A desktop larger than the game, so that the window (at the form's stored place) fits.
    zt::VirtualDisplay xvfb("1280x1024x24");
    ASSERT_TRUE(xvfb.Ok());
    const std::string display = xvfb.Name();
    std::vector<std::string> args{vcl::ExtractFilePath(vcl::Application->ExeName()) + "game"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto env = c.env;
    env.emplace_back("DISPLAY", display);
    env.emplace_back("SDL_VIDEODRIVER", "");
    const std::string out = zt::ArtifactPath(std::string("choices-") + c.name + ".txt");
    zt::Process game(args, env, out);
    std::this_thread::sleep_for(4s);
    int code = 0;
    ASSERT_FALSE(game.Exited(code, 10ms)) << "the game ended early with " << code;
    EXPECT_NE(zt::ReadText(out).find("reference device, 800 x 600, windowed"), std::string::npos)
        << zt::ReadText(out);

    const std::string shot = zt::ArtifactPath(std::string("choices-") + c.name + ".png");
    zt::Shell("DISPLAY=" + display + " import -window root " + shot);
    zt::Image img;
    ASSERT_TRUE(zt::LoadPng(shot, img));
    // The window is not the whole desktop: the desktop's corner stays dark while most of an
    // 800 x 600 area is lit by the floor.
    int lit = 0;
    for (uint32_t p : img.argb) lit += ((p >> 8) & 0xFF) > 60;
    EXPECT_GT(lit, 800 * 600 * 8 / 10);
    EXPECT_LT(lit, 1280 * 1024 * 6 / 10);

    // The pointer into the window gives it the keyboard focus on a display without a window
    // manager.
    zt::Shell("DISPLAY=" + display + " xdotool mousemove 700 600 sleep 0.5 key Escape");
    ASSERT_TRUE(game.Exited(code, 10s)) << "Escape did not end the game";
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Game, GameChoices,
    ::testing::Values(
        RunCase{"options", {"--windowed", "--device", "reference"}, {}},
        RunCase{"environment", {}, {{"ZARVO_WINDOWED", "1"}, {"ZARVO_DEVICE", "reference"}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
