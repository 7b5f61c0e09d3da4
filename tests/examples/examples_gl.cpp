// The example programs, built against the installed package (see build-examples.sh), each run in
// a virtual X server of its own: what it draws is checked in a screenshot, what it does with the
// mouse and the keys is checked in a second one, and Escape ends it with exit code 0.
#include "engine/sound/SoundTest.h"
#include "support/Image.h"
#include "support/Process.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

int Red(uint32_t p) {
    return int((p >> 16) & 0xFF);
}
int Green(uint32_t p) {
    return int((p >> 8) & 0xFF);
}
int Blue(uint32_t p) {
    return int(p & 0xFF);
}

// Pixels of a region for which `test` holds.
int Count(const zt::Image& img, int x0, int y0, int x1, int y1,
          const std::function<bool(uint32_t)>& test) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) n += test(img.At(x, y));
    return n;
}

bool IsWhite(uint32_t p) {
    return Red(p) > 200 && Green(p) > 200 && Blue(p) > 200;
}

class Example : public ::testing::Test {
protected:
    // `program` is the executable's path in the examples' build, when not the name itself.
    void Start(const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& extraEnv = {},
               const std::string& program = "") {
        if (zt::Shell("command -v xdotool >/dev/null && command -v import >/dev/null") != 0)
            GTEST_SKIP() << "xdotool or ImageMagick missing";
        name_ = name;
        xvfb_ = std::make_unique<zt::VirtualDisplay>("800x600x24");
        ASSERT_TRUE(xvfb_->Ok());
        out_ = zt::ArtifactPath("example-" + name + ".txt");
        std::vector<std::pair<std::string, std::string>> env = {{"DISPLAY", xvfb_->Name()},
                                                                {"SDL_VIDEODRIVER", ""}};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        program_ = std::make_unique<zt::Process>(
            std::vector<std::string>{std::string(ZARVO_EXAMPLES_DIR) + "/" +
                                     (program.empty() ? name : program)},
            env, out_);
        // Drawn once the window is no longer black; start-up takes longer on a busy machine.
        int code = 0;
        zt::WaitUntil(
            [&] {
                if (program_->Exited(code, 0ms)) return true;
                const zt::Image img = Screenshot("-start");
                int drawn = 0;
                for (uint32_t p : img.argb) drawn += (p & 0xFFFFFF) != 0;
                return drawn > 100 * 100;
            },
            60s);
        ASSERT_FALSE(program_->Exited(code, 0ms))
            << name << " ended early with " << code << ": " << zt::ReadText(out_);
        std::this_thread::sleep_for(500ms);
    }
    zt::Image Screenshot(const std::string& suffix) {
        const std::string path = zt::ArtifactPath("example-" + name_ + suffix + ".png");
        zt::Shell("DISPLAY=" + xvfb_->Name() + " import -window root " + path);
        zt::Image img;
        EXPECT_TRUE(zt::LoadPng(path, img)) << path;
        return img;
    }
    void Xdotool(const std::string& args) {
        zt::Shell("DISPLAY=" + xvfb_->Name() + " xdotool " + args);
    }
    // Escape again should the first one come before the window has the keyboard.
    void Quit() {
        int code = -1;
        ASSERT_TRUE(zt::WaitUntil(
            [&] {
                Xdotool("key Escape");
                return program_->Exited(code, 1s);
            },
            15s))
            << "Escape did not end " << name_;
        EXPECT_EQ(code, 0) << zt::ReadText(out_);
        EXPECT_NE(zt::ReadText(out_).find("device, "), std::string::npos) << zt::ReadText(out_);
    }
    void TearDown() override {
        program_.reset();
        xvfb_.reset();
    }

    std::string name_, out_;
    std::unique_ptr<zt::VirtualDisplay> xvfb_;
    std::unique_ptr<zt::Process> program_;
};

TEST_F(Example, HelloBouncesSlimes) {
    Start("hello");
    Xdotool("mousemove 700 550");
    const zt::Image a = Screenshot("-a");
    std::this_thread::sleep_for(500ms);
    const zt::Image b = Screenshot("-b");
    // The 640 x 480 window is the background colour but for six slimes, which move.
    auto background = [](uint32_t p) { return Red(p) == 29 || Red(p) == 30; };
    auto slime = [](uint32_t p) { return Blue(p) > 150 && Blue(p) > Red(p) + 60; };
    EXPECT_GT(Count(a, 0, 0, 640, 480, background), 640 * 480 * 3 / 4);
    EXPECT_GT(Count(a, 0, 0, 640, 480, slime), 6 * 300);
    EXPECT_NE(a.argb, b.argb) << "nothing moved";
    Quit();
}

TEST_F(Example, SpritesThePointerReddensTheGhostItTouches) {
    Start("sprites");
    // A white ghost times (255, 70, 70); the floor's red flowers are darker and have no blue.
    auto reddened = [](uint32_t p) {
        return Red(p) > 180 && Green(p) >= 52 && Green(p) < 110 && Blue(p) >= 50 &&
               std::abs(Green(p) - Blue(p)) < 12;
    };
    // The pointer into the corner, out of the search below. It starts in the middle of the
    // screen, where it may touch a ghost until the program has drawn a frame with it moved.
    Xdotool("mousemove 0 0");
    zt::Image a;
    for (int i = 0; i < 20; ++i) {
        a = Screenshot("-a");
        if (Count(a, 0, 0, 800, 600, reddened) < 150) break;
    }
    EXPECT_LT(Count(a, 0, 0, 800, 600, reddened), 150) << "red with the pointer in the corner";
    // Floor everywhere, ghosts on it.
    EXPECT_GT(Count(a, 0, 0, 800, 600, [](uint32_t p) { return Green(p) > Red(p) + 20; }),
              800 * 600 / 3);
    EXPECT_GT(Count(a, 0, 0, 800, 600, IsWhite), 12 * 500);
    // The pointer onto the whitest patch, a ghost. Ghosts walk to and fro along their row, so
    // the one found there comes back under the pointer if it has walked on meanwhile.
    int best = 0, bx = 0, by = 0;
    for (int y = 60; y < 560; y += 8)
        for (int x = 60; x < 740; x += 8)
            if (const int n = Count(a, x - 12, y - 12, x + 12, y + 12, IsWhite); n > best) {
                best = n;
                bx = x;
                by = y;
            }
    Xdotool("mousemove " + std::to_string(bx) + " " + std::to_string(by));
    int red = 0;
    for (int i = 0; i < 20 && red <= 150; ++i)
        red = Count(Screenshot("-touched"), bx - 60, by - 80, bx + 60, by + 80, reddened);
    EXPECT_GT(red, 150) << "no red ghost near " << bx << ", " << by;
    Quit();
}

TEST_F(Example, TextFromASystemFontAndFromImageCells) {
    Start("text");
    const zt::Image img = Screenshot("");
    // The white title near the top, the yellow-to-red line below it, the orange digits at the
    // bottom.
    EXPECT_GT(Count(img, 200, 45, 440, 80, IsWhite), 150);
    EXPECT_GT(
        Count(img, 200, 115, 440, 150, [](uint32_t p) { return Red(p) > 200 && Blue(p) < 120; }),
        150);
    EXPECT_GT(Count(img, 180, 350, 460, 450,
                    [](uint32_t p) { return Red(p) > 200 && Green(p) > 120 && Blue(p) < 130; }),
              1000);
    Quit();
}

TEST_F(Example, InputLightsTheKeysHeld) {
    Start("input");
    Xdotool("mousemove 300 200");
    auto yellow = [](uint32_t p) { return Red(p) > 200 && Green(p) > 180 && Blue(p) < 120; };
    const zt::Image before = Screenshot("-before");
    EXPECT_EQ(Count(before, 0, 40, 640, 70, yellow), 0);
    EXPECT_GT(Count(before, 0, 10, 640, 40, IsWhite), 100) << "no \"Keyboard\" heading";
    Xdotool("keydown Left");
    std::this_thread::sleep_for(300ms);
    const zt::Image held = Screenshot("-held");
    Xdotool("keyup Left");
    // "Left" is the third label of the keyboard row, from x = 160.
    EXPECT_GT(Count(held, 155, 40, 215, 70, yellow), 40);
    EXPECT_EQ(Count(held, 0, 40, 150, 70, yellow), 0);
    Quit();
}

TEST_F(Example, StoredFormMakesItsComponents) {
    Start("stored_form");
    const zt::Image img = Screenshot("");
    EXPECT_GT(Count(img, 0, 150, 640, 300, IsWhite), 5 * 400) << "no ghosts";
    EXPECT_GT(Count(img, 150, 65, 490, 105,
                    [](uint32_t p) { return Red(p) > 200 && Green(p) > 180 && Blue(p) < 160; }),
              200)
        << "no title";
    Quit();
}

// The music from the start; Space sends the ghost across with the chime, which starts on the
// left and ends on the right.
TEST_F(Example, SoundPlaysMusicAndAChimeThatFollowsTheGhost) {
    const std::string disk = zt::ArtifactPath("example-sound.raw");
    std::remove(disk.c_str());
    Start("sound", {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", disk}, {"ZARVO_MUTE", ""}});
    const zt::Image before = Screenshot("-before");
    auto slime = [](uint32_t p) { return Blue(p) > 150 && Blue(p) > Red(p) + 60; };
    EXPECT_GT(Count(before, 0, 0, 640, 480, slime), 3 * 300) << "no slimes";
    EXPECT_LT(Count(before, 0, 350, 640, 470, IsWhite), 100) << "a ghost before Space";
    std::this_thread::sleep_for(1500ms);
    const size_t pressedAt = st::ReadFile(disk).size() / 4;
    Xdotool("key space");
    std::this_thread::sleep_for(1200ms);
    EXPECT_GT(Count(Screenshot("-ghost"), 0, 350, 640, 470, IsWhite), 300) << "no ghost";
    std::this_thread::sleep_for(2500ms);
    Quit();
    const st::Output out = st::ReadOutput(disk);
    ASSERT_GT(out.Frames(), pressedAt + st::Frames(3)) << disk;
    // The meadow before Space: quiet but there.
    const double meadow = st::Rms(out.left, pressedAt - st::Frames(0.5), st::Frames(0.5));
    EXPECT_GT(meadow, 0.005);
    EXPECT_LT(meadow, 0.2);
    // The chime's 880 Hz: first left only (the ghost enters on the left), at the end mostly right.
    const size_t on = pressedAt + st::Frames(0.05);
    size_t rung = st::kNone;
    for (size_t at = on; at + 1024 < out.Frames() && rung == st::kNone; at += 256)
        if (st::Amplitude(out.left, at, 1024, 880) > 0.1) rung = at;
    ASSERT_NE(rung, st::kNone) << "no chime";
    EXPECT_LT(st::Amplitude(out.right, rung, 1024, 880), 0.02) << "the chime starts on the left";
    const size_t late = rung + st::Frames(3.2);
    EXPECT_GT(st::Amplitude(out.right, late, 1024, 880), st::Amplitude(out.left, late, 1024, 880))
        << "the chime ends on the right";
}

// The whole game: the meadow scrolls under the hero, the row of coins to its right is taken
// (the score changes, a coin rings), and with no one at the keys the blobs win: "Game over",
// centred by its measured width. The music plays throughout.
TEST_F(Example, CoinsCollectsScrollsAndEndsCentred) {
    const std::string disk = zt::ArtifactPath("example-coins.raw");
    std::remove(disk.c_str());
    Start("coins", {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", disk}, {"ZARVO_MUTE", ""}},
          "coins/coins");
    auto grass = [](uint32_t p) { return Green(p) > Red(p) + 30 && Green(p) > Blue(p) + 30; };
    auto gold = [](uint32_t p) { return Red(p) > 200 && Green(p) > 120 && Blue(p) < 90; };
    const zt::Image a = Screenshot("-a");
    EXPECT_GT(Count(a, 0, 0, 640, 480, grass), 640 * 480 / 2) << "no meadow";
    EXPECT_GT(Count(a, 0, 0, 640, 480, gold), 4 * 60) << "no coins";
    const int scoreBefore = Count(a, 0, 0, 160, 35, IsWhite);
    EXPECT_GT(scoreBefore, 30) << "no score";

    // Right until the score shows more (the coins in the hero's path are taken).
    Xdotool("keydown Right");
    zt::Image b;
    zt::WaitUntil(
        [&] {
            b = Screenshot("-b");
            return Count(b, 0, 0, 160, 35, IsWhite) > scoreBefore + 10;
        },
        10s);
    Xdotool("keyup Right");
    EXPECT_GT(Count(b, 0, 0, 160, 35, IsWhite), scoreBefore + 10) << "no coin was taken";
    EXPECT_NE(Count(a, 0, 40, 640, 480, grass), Count(b, 0, 40, 640, 480, grass))
        << "the meadow did not scroll";

    // The title's red, found nowhere else on the meadow.
    auto title = [](uint32_t p) {
        return Red(p) > 220 && Green(p) >= 60 && Green(p) < 130 && Blue(p) < 110;
    };
    zt::Image over;
    zt::WaitUntil(
        [&] {
            over = Screenshot("-over");
            return Count(over, 0, 150, 640, 260, title) > 600;
        },
        90s);
    ASSERT_GT(Count(over, 0, 150, 640, 260, title), 600) << "no \"Game over\"";
    int left = 640, right = 0;
    for (int y = 150; y < 260; ++y)
        for (int x = 0; x < 640; ++x)
            if (title(over.At(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_NEAR((left + right) / 2.0, 320, 6) << left << " .. " << right;
    Quit();

    const st::Output out = st::ReadOutput(disk);
    ASSERT_GT(out.Frames(), st::Frames(3)) << disk;
    EXPECT_GT(st::Rms(out.left, st::Frames(1), st::Frames(1)), 0.01) << "no music";
    // The coin's ring ends on E6, a note the tune does not play.
    double ring = 0;
    for (size_t at = 0; at + 1024 < out.Frames(); at += 512)
        ring = std::max({ring, st::Amplitude(out.left, at, 1024, 1318.5),
                         st::Amplitude(out.right, at, 1024, 1318.5)});
    EXPECT_GT(ring, 0.05) << "no coin rang";
}

} // namespace
