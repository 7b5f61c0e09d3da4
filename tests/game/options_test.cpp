// The game's command line: help, version and refused options end the program before it opens a
// window, with the exit codes a shell user expects.
#include "support/Image.h"
#include "support/Process.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

namespace {

TEST(GameOptions, HelpVersionAndRefusedOptions) {
    const std::string exe = vcl::ExtractFilePath(vcl::Application->ExeName()) + "game";
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"--help"}, 0, "--device NAME"},
        {{"-h"}, 0, "--windowed"},
        {{"--help"}, 0, "null      draws nothing"},
        {{"--help"}, 0, "--mute         no sound"},
        {{"--help"}, 0, "ZARVO_MUTE=1"},
        {{"--version"}, 0, "zarvo game 0."},
        {{"--fullscreen"}, 2, "unknown option '--fullscreen'"},
        {{"--device"}, 2, "--device takes reference, opengl or null, not ''"},
        {{"--device", "vulkan"}, 2, "not 'vulkan'"},
        {{"--device=software"}, 2, "not 'software'"},
        {{"--windowed", "extra"}, 2, "unknown option 'extra'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{exe};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.back());
        const std::string out = zt::ArtifactPath("options-output.txt");
        // No display at all: these answers must not need one.
        zt::Process game(args, {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", "dummy"}}, out);
        int code = -1;
        ASSERT_TRUE(game.Exited(code, std::chrono::seconds(10)));
        EXPECT_EQ(code, c.code);
        EXPECT_NE(zt::ReadText(out).find(c.says), std::string::npos) << zt::ReadText(out);
    }
}

} // namespace
