// The real program in its own virtual X server (no window manager) with the OpenGL device: it
// starts full screen with no message, draws the scene and the read-out, scrolls with a held arrow
// key, draws again and takes keys after its window was unmapped and mapped, and ends with exit
// code 0 when Escape is released.
#include "support/Image.h"
#include "support/Process.h"
#include "support/VirtualDisplay.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

int Brightness(uint32_t argb) {
    return int((argb >> 16) & 0xFF) + int((argb >> 8) & 0xFF) + int(argb & 0xFF);
}

// The floor covers the screen: most pixels are lit, many of them grass green.
bool FloorShown(const zt::Image& img, int* litOut = nullptr, int* greenOut = nullptr) {
    int lit = 0, green = 0;
    for (uint32_t p : img.argb) {
        lit += Brightness(p) > 60;
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        green += g > r + 20 && g > b + 20;
    }
    if (litOut) *litOut = lit;
    if (greenOut) *greenOut = green;
    return img.width == 800 && img.height == 600 && lit > 800 * 600 * 9 / 10 &&
           green > 800 * 600 / 4;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (zt::Shell("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && "
                      "command -v import >/dev/null") != 0)
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
        xvfb = std::make_unique<zt::VirtualDisplay>("800x600x24");
        display = xvfb->Name();
        ASSERT_FALSE(display.empty()) << "no virtual X server";
    }
    void TearDown() override {
        game.reset();
        xvfb.reset(); // after the game
    }
    std::string In(const std::string& command) const {
        return "DISPLAY=" + display + " " + command;
    }
    zt::Image Screenshot(const std::string& name) {
        const std::string path = zt::ArtifactPath(name);
        zt::Shell(In("import -window root " + path));
        zt::Image img;
        EXPECT_TRUE(zt::LoadPng(path, img)) << path;
        return img;
    }
    void Xdotool(const std::string& args) { zt::Shell(In("xdotool " + args)); }
    void Start(const std::string& exe, const std::string& errName) {
        err = zt::ArtifactPath(errName);
        game = std::make_unique<zt::Process>(std::vector<std::string>{exe},
                                             std::vector<std::pair<std::string, std::string>>{
                                                 {"DISPLAY", display}, {"SDL_VIDEODRIVER", ""}},
                                             err);
    }
    bool Running() {
        int code = 0;
        if (!game) return false;
        if (!game->Exited(code, 0ms)) return true;
        game.reset();
        ended = code;
        return false;
    }
    // Why the game is gone: its exit code and what it wrote to standard error.
    std::string EndReport() const {
        return "the game ended with " + std::to_string(ended) + ": " + zt::ReadText(err);
    }
    // The game's shown window ("" while there is none).
    std::string Window() {
        const std::string out = zt::Output(In("xdotool search --onlyvisible --name '^Form1$'"));
        return out.substr(0, out.find('\n'));
    }
    // Waits until the window is shown and drawn, and has the keyboard: start-up takes longer on
    // a loaded machine, so the test waits for the game rather than for a fixed time.
    zt::Image WaitUntilDrawn(const std::string& name, std::chrono::seconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        zt::Image img;
        while (Running()) {
            const std::string w = Window();
            if (!w.empty()) {
                img = Screenshot(name);
                const std::string focus = zt::Output(In("xdotool getwindowfocus"));
                if (FloorShown(img) && focus.substr(0, focus.find('\n')) == w) break;
            }
            if (std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(250ms);
        }
        return img;
    }
    void ExpectText(const zt::Image& img) {
        // The read-out: "FPS: " at (40, 40) followed by a number that is not 0. The number starts
        // at x = 80 (five 8-pixel cells); a second digit or a first digit other than 0 shows it
        // is positive. A 0 has white pixels in both side columns of its cell at mid height.
        auto whiteIn = [&](int x0, int x1, int y0, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) n += Brightness(img.At(x, y)) > 600;
            return n;
        };
        EXPECT_GT(whiteIn(40, 80, 40, 56), 20) << "no \"FPS: \" label";
        const bool twoDigits = whiteIn(88, 96, 40, 56) > 3;
        EXPECT_TRUE(twoDigits || whiteIn(80, 88, 40, 56) > 3);
        // The help line at (240, 540).
        EXPECT_GT(whiteIn(240, 540, 540, 556), 150) << "no help line";
    }
    void EscapeEndsTheGame() {
        Xdotool("key Escape");
        int code = 0;
        ASSERT_TRUE(game->Exited(code, 10s)) << "Escape did not end the game";
        game.reset();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(zt::ReadText(err).find("Error"), std::string::npos) << zt::ReadText(err);
    }

    std::string display, err;
    std::unique_ptr<zt::VirtualDisplay> xvfb;
    std::unique_ptr<zt::Process> game;
    int ended = -1;
};

const std::string& GameExe() {
    static const std::string exe = vcl::ExtractFilePath(vcl::Application->ExeName()) + "game";
    return exe;
}

// How far the picture moved between two frames, found by matching the floor (which stands still
// in the world) over a grid across the whole screen, so that walking monsters weigh little.
void Shift(const zt::Image& a, const zt::Image& b, int& bestDx, int& bestDy) {
    double best = 1e300;
    for (int dy = -12; dy <= 12; dy += 2)
        for (int dx = -300; dx <= 300; dx += 2) {
            double sum = 0;
            int n = 0;
            for (int y = 70; y < 530; y += 9)
                for (int x = 10; x < 790; x += 9) {
                    const int bx = x + dx, by = y + dy;
                    if (bx < 0 || bx >= b.width || by < 0 || by >= b.height) continue;
                    const int d = Brightness(a.At(x, y)) - Brightness(b.At(bx, by));
                    sum += std::abs(d);
                    ++n;
                }
            if (n > 2000 && sum / n < best) {
                best = sum / n;
                bestDx = dx;
                bestDy = dy;
            }
        }
}

TEST_F(EndToEnd, TheGameRunsScrollsAndEndsWithEscape) {
    ASSERT_TRUE(std::filesystem::exists(GameExe())) << GameExe();
    Start(GameExe(), "e2e-stderr.txt");
    Xdotool("mousemove 799 599"); // the pointer out of the way, over the corner
    const zt::Image first = WaitUntilDrawn("e2e-start.png", 60s);
    ASSERT_TRUE(Running()) << EndReport();
    int lit = 0, green = 0;
    ASSERT_TRUE(FloorShown(first, &lit, &green))
        << "not drawn within a minute: " << lit << " lit, " << green << " green pixels";
    ExpectText(first);

    // A held right arrow scrolls the world right: the floor moves left on the screen.
    Xdotool("keydown Right");
    std::this_thread::sleep_for(1500ms);
    Xdotool("keyup Right");
    std::this_thread::sleep_for(300ms);
    zt::Image after = Screenshot("e2e-scrolled.png");
    int dx = 0, dy = 0;
    Shift(first, after, dx, dy);
    EXPECT_LT(dx, -10) << "the view did not scroll right";
    EXPECT_LE(std::abs(dy), 6) << "the view moved vertically";
    EscapeEndsTheGame();
}

// Without a window manager nothing gives an unmapped and mapped window the focus again: the
// device must come back without it, and the window takes the keyboard back itself.
TEST_F(EndToEnd, AWindowMappedAgainDrawsAndTakesKeys) {
    ASSERT_TRUE(std::filesystem::exists(GameExe())) << GameExe();
    Start(GameExe(), "e2e-remap-stderr.txt");
    Xdotool("mousemove 799 599");
    const bool drawn = FloorShown(WaitUntilDrawn("e2e-remap-start.png", 60s));
    ASSERT_TRUE(Running()) << EndReport();
    ASSERT_TRUE(drawn) << "not drawn";
    const std::string w = Window();
    Xdotool("windowunmap --sync " + w);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(Window().empty()) << "still shown";
    Xdotool("windowmap --sync " + w);
    const zt::Image again = WaitUntilDrawn("e2e-remapped.png", 10s);
    ASSERT_TRUE(Running()) << EndReport();
    EXPECT_TRUE(FloorShown(again)) << "black after the window was mapped again";
    ExpectText(again);
    EscapeEndsTheGame();
}

TEST_F(EndToEnd, AMissingPictureIsReportedAndTheProgramClosesNormally) {
    // The program alone in a folder without its pictures.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zarvo-no-pictures";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(GameExe(), dir / "game",
                               std::filesystem::copy_options::overwrite_existing);
    Start((dir / "game").string(), "e2e-missing-stderr.txt");
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(Running()) << "the program ended with " << ended;
    // The report names the file; its box is answered (its OK button sits below the text in the
    // middle of the screen), and the form stays open until Escape.
    Xdotool("mousemove 400 238 click 1");
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Running()) << "the program ended with " << ended;
    Xdotool("key Escape");
    int code = 0;
    ASSERT_TRUE(game->Exited(code, 10s)) << "Escape did not end the program";
    game.reset();
    EXPECT_EQ(code, 0);
    const std::string text = zt::ReadText(err);
    EXPECT_NE(text.find("monster/Ko.bmp"), std::string::npos) << text;
}

} // namespace
