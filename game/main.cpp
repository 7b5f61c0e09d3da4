// The program: read the command line, initialise the application, create the main form from its
// stored settings, run.
#include "Unit1.h"
#include "ZarvoVersion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kUsage =
    "Usage: %s [--device reference|opengl] [--windowed] [--help] [--version]\n"
    "\n"
    "An isometric floor of 100 x 100 tiles with 2,500 wandering monsters. Arrow keys scroll the\n"
    "world; the pointer names the monster it touches; releasing Escape quits.\n"
    "\n"
    "  --device NAME  draw with the reference (software) or the OpenGL device\n"
    "  --windowed     run in an 800 x 600 window instead of full screen\n"
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "The environment variables ZARVO_DEVICE and ZARVO_WINDOWED=1 do the same for any program on\n"
    "the engine; the options win over them.\n";

// Options become the engine's run-time choices, which the screen reads when it makes its device.
// Returns -1 to go on, else the exit code.
int ReadOptions(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "game";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(kUsage, program);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zarvo game %s\n", ZARVO_VERSION_STRING);
            return 0;
        }
        if (arg == "--windowed") {
            setenv("ZARVO_WINDOWED", "1", 1);
            continue;
        }
        std::string device;
        if (arg == "--device")
            device = i + 1 < argc ? argv[++i] : "";
        else if (arg.rfind("--device=", 0) == 0)
            device = arg.substr(std::strlen("--device="));
        else {
            std::fprintf(stderr, "%s: unknown option '%s'\nTry '%s --help'.\n", program,
                         arg.c_str(), program);
            return 2;
        }
        if (device != "reference" && device != "opengl") {
            std::fprintf(stderr, "%s: --device takes reference or opengl, not '%s'\n", program,
                         device.c_str());
            return 2;
        }
        setenv("ZARVO_DEVICE", device.c_str(), 1);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (const int code = ReadOptions(argc, argv); code >= 0) return code;
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    vcl::Application->Run();
    vcl::Application->DestroyComponents();
    return 0;
}
