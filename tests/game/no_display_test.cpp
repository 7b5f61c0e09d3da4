// The program started where no display can be opened, without having asked for a driver that
// needs none: it says so, naming DISPLAY, reports the refused device the usual way and ends
// with exit code 1 instead of running unseen.
#include "support/Image.h"
#include "support/Process.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;

struct NoDisplayCase {
    const char* name;
    const char* display; // nullptr: not set
    const char* says;
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) {
    *os << "DISPLAY " << c.name;
}

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

// A display number no X server answers on.
std::string UnusedDisplay() {
    for (int d = 240; d < 300; ++d) {
        const std::string n = std::to_string(d);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) &&
            !std::filesystem::exists("/tmp/.X" + n + "-lock"))
            return ":" + n;
    }
    return ":299";
}

TEST_P(NoDisplay, TheGameSaysSoAndEndsWithExitCodeOne) {
    const NoDisplayCase& c = GetParam();
    const std::string exe = vcl::ExtractFilePath(vcl::Application->ExeName()) + "game";
    ASSERT_TRUE(std::filesystem::exists(exe)) << exe;
    const std::string display = c.display ? UnusedDisplay() : "";
    const std::string err = zt::ArtifactPath(std::string("no-display-") + c.name + ".txt");
    zt::Process game({exe},
                     {{"DISPLAY", c.display ? display : ""},
                      {"WAYLAND_DISPLAY", ""},
                      {"SDL_VIDEODRIVER", ""},
                      // Ended by exit() from inside its start-up, the program frees nothing on
                      // purpose; in the sanitizer build its leak check would only judge that.
                      {"ASAN_OPTIONS", "detect_leaks=0"}},
                     err);
    int code = 0;
    const bool ended = game.Exited(code, 20s);
    ASSERT_TRUE(ended) << "the game runs without a display";
    EXPECT_EQ(code, 1);
    const std::string text = zt::ReadText(err);
    const std::string says = c.display ? "(DISPLAY=" + display + ")" : c.says;
    EXPECT_NE(text.find("No display could be opened " + says), std::string::npos) << text;
    EXPECT_NE(text.find("Error: Could not find any compatible Direct3D\ndevices."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Error: This application will now exit."), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoDisplay,
                         ::testing::Values(NoDisplayCase{"unset", nullptr, "(DISPLAY is not set)"},
                                           NoDisplayCase{"absent", ":", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
