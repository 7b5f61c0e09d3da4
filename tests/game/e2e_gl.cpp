// The real program in its own virtual X server with the OpenGL device: it starts full screen with
// no message, draws the scene and the read-out, scrolls with a held arrow key and ends with exit
// code 0 when Escape is released.
#include "support/Image.h"
#include "support/VirtualDisplay.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

pid_t Spawn(const std::vector<std::string>& args, const std::string& display,
            const std::string& errFile = "") {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        if (!errFile.empty()) {
            if (FILE* f = std::freopen(errFile.c_str(), "w", stderr)) (void)f;
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

bool Exited(pid_t pid, int& code, std::chrono::milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (Shell("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && "
                  "command -v import >/dev/null") != 0)
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
        xvfb = std::make_unique<zt::VirtualDisplay>("800x600x24");
        display = xvfb->Name();
        ASSERT_FALSE(display.empty()) << "no virtual X server";
    }
    void TearDown() override {
        if (game > 0) {
            kill(game, SIGKILL);
            waitpid(game, nullptr, 0);
        }
        xvfb.reset(); // after the game
    }
    zt::Image Screenshot(const std::string& name) {
        const std::string path = zt::ArtifactPath(name);
        std::string command = "DISPLAY=";
        command.append(display).append(" import -window root ").append(path);
        Shell(command);
        zt::Image img;
        EXPECT_TRUE(zt::LoadPng(path, img)) << path;
        return img;
    }
    void Xdotool(const std::string& args) {
        std::string command = "DISPLAY=";
        command.append(display).append(" xdotool ").append(args);
        Shell(command);
    }

    std::string display;
    std::unique_ptr<zt::VirtualDisplay> xvfb;
    pid_t game = -1;
};

int Brightness(uint32_t argb) {
    return int((argb >> 16) & 0xFF) + int((argb >> 8) & 0xFF) + int(argb & 0xFF);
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
    const std::string exe = vcl::ExtractFilePath(vcl::Application->ExeName()) + "game";
    ASSERT_TRUE(std::filesystem::exists(exe)) << exe;
    const std::string err = zt::ArtifactPath("e2e-stderr.txt");
    game = Spawn({exe}, display, err);
    Xdotool("mousemove 799 599"); // the pointer out of the way, over the corner
    std::this_thread::sleep_for(5s);
    int code = 0;
    ASSERT_FALSE(Exited(game, code, 10ms)) << "the game ended early with " << code;

    zt::Image first = Screenshot("e2e-start.png");
    ASSERT_EQ(first.width, 800);
    ASSERT_EQ(first.height, 600);
    // The floor covers the screen: most pixels are lit, many of them grass green.
    int lit = 0, green = 0;
    for (uint32_t p : first.argb) {
        lit += Brightness(p) > 60;
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        green += g > r + 20 && g > b + 20;
    }
    EXPECT_GT(lit, 800 * 600 * 9 / 10);
    EXPECT_GT(green, 800 * 600 / 4);
    // The read-out: "FPS: " at (40, 40) followed by a number that is not 0. The number starts at
    // x = 80 (five 8-pixel cells); a second digit or a first digit other than 0 shows it is
    // positive. A 0 has white pixels in both side columns of its cell at mid height.
    auto whiteIn = [&](const zt::Image& img, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Brightness(img.At(x, y)) > 600;
        return n;
    };
    EXPECT_GT(whiteIn(first, 40, 80, 40, 56), 20) << "no \"FPS: \" label";
    const bool twoDigits = whiteIn(first, 88, 96, 40, 56) > 3;
    EXPECT_TRUE(twoDigits || whiteIn(first, 80, 88, 40, 56) > 3);
    // The help line at (240, 540).
    EXPECT_GT(whiteIn(first, 240, 540, 540, 556), 150) << "no help line";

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

    Xdotool("key Escape");
    ASSERT_TRUE(Exited(game, code, 10s)) << "Escape did not end the game";
    game = -1;
    EXPECT_EQ(code, 0);
    std::ifstream f(err);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str().find("Error"), std::string::npos) << text.str();
}

TEST_F(EndToEnd, AMissingPictureIsReportedAndTheProgramClosesNormally) {
    // The program alone in a folder without its pictures.
    const std::string exe = vcl::ExtractFilePath(vcl::Application->ExeName()) + "game";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zarvo-no-pictures";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(exe, dir / "game",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string err = zt::ArtifactPath("e2e-missing-stderr.txt");
    game = Spawn({(dir / "game").string()}, display, err);
    std::this_thread::sleep_for(3s);
    int code = 0;
    ASSERT_FALSE(Exited(game, code, 10ms)) << "the program ended with " << code;
    // The report names the file; its box is answered (its OK button sits below the text in the
    // middle of the screen), and the form stays open until Escape.
    Xdotool("mousemove 400 238 click 1");
    std::this_thread::sleep_for(1s);
    ASSERT_FALSE(Exited(game, code, 10ms)) << "the program ended with " << code;
    Xdotool("key Escape");
    ASSERT_TRUE(Exited(game, code, 10s)) << "Escape did not end the program";
    game = -1;
    EXPECT_EQ(code, 0);
    std::ifstream f(err);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_NE(text.str().find("monster/Ko.bmp"), std::string::npos) << text.str();
}

} // namespace
