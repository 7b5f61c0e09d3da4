// The program: read the command line, initialise the application, create the main form from its
// stored settings, run.
#include "Unit1.h"
#include "ZarvoVersion.h"
#include "audio/Audio.h"
#include "d3d8/Devices.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads the command line, then hands control to the form framework. ReadOptions gathers the device
// and window settings in one DisplayChoice and passes it on after the whole line has parsed;
// muting goes straight to the audio code. It returns either an exit code or -1, and main starts
// the application on -1 alone. The choice has to be set before the form is made, since the screen
// reads it when it makes its device.
const char* const kUsage =
    "Usage: %s [--device NAME] [--windowed] [--mute] [--help] [--version]\n"
    "\n"
    "An isometric floor of 100 x 100 tiles with 2,500 wandering monsters, a meadow's sounds\n"
    "around them. Arrow keys scroll the world; the pointer names the monster it touches, which\n"
    "calls out; releasing Escape quits.\n"
    "\n"
    "  --device NAME  draw with this device instead of the stored one (OpenGL):\n"
    "%s"
    "  --windowed     run in an 800 x 600 window instead of full screen\n"
    "  --mute         no sound (the game runs as with it)\n"
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "The environment variables ZARVO_DEVICE=NAME, ZARVO_WINDOWED=1 and ZARVO_MUTE=1 do the same\n"
    "for any program on the engine; the options win over them.\n";

// Builds one line per entry of the device table, so the help follows the table. The padding lines
// the summaries up in one column and needs names of at most ten characters, because the count is
// unsigned.
void PrintUsage(const char* program) {
    std::string devices;
    for (const d3d8::DeviceEntry& d : d3d8::Devices())
        devices += "                   " + std::string(d.name) +
                   std::string(10 - std::strlen(d.name), ' ') + d.summary + "\n";
    std::printf(kUsage, program, devices.c_str());
}

// Options become the run's display choice, which the screen reads when it makes its device.
// Returns -1 to go on, else the exit code.
int ReadOptions(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "game";
    d3d8::DisplayChoice choice;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(program);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zarvo game %s\n", ZARVO_VERSION_STRING);
            return 0;
        }
        if (arg == "--windowed") {
            choice.windowed = true;
            continue;
        }
        if (arg == "--mute") {
            audio::SetMuted(true);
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
        choice.device = d3d8::FindDevice(device);
        if (!choice.device) {
            std::string names = d3d8::DeviceNames(", ");
            // Turns the last comma into a word, so "A, B, C" reads "A, B or C". This relies on the
            // list holding at least two names.
            names.replace(names.rfind(", "), 2, " or ");
            std::fprintf(stderr, "%s: --device takes %s, not '%s'\n", program, names.c_str(),
                         device.c_str());
            return 2;
        }
    }
    // Reached when no option ended the run, so a bad option leaves the display choice unset.
    d3d8::SetDisplayChoice(choice);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    // Exit codes are 0 or more, which leaves -1 free to mean go on. Help and errors return before
    // the application is initialised.
    if (const int code = ReadOptions(argc, argv); code >= 0) return code;
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    vcl::Application->Run();
    // The components are destroyed here, while main still runs and static objects still exist.
    vcl::Application->DestroyComponents();
    return 0;
}
