/*
 * Redirects the platform layer's hooks to in-memory records and a settable counter for an object's
 * lifetime, and feeds synthetic input through SDL's own queue. The hooks capture the object's
 * address, so its destructor must clear them.
 */
#include "support/Support.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace zt {

PlatformRecorder::PlatformRecorder() {
    win::SetMessageBoxHandler(
        [this](win::HWND, const std::string& text, const std::string& caption, win::UINT type) {
            boxes.push_back({text, caption, type});
            // Answers at once as if OK were pressed, so no test waits on a dialog.
            return win::IDOK;
        });
    win::SetMessageBeepHandler([this](win::UINT type) { beeps.push_back(type); });
    win::SetExitHandler([this](win::UINT code) { exitCodes.push_back(code); });
}

PlatformRecorder::~PlatformRecorder() {
    win::SetMessageBoxHandler(nullptr);
    win::SetMessageBeepHandler(nullptr);
    win::SetExitHandler(nullptr);
}

FakeClock::FakeClock(int64_t frequency) {
    // Reads now_ on each query, so Advance and Set need no reinstall; at the default frequency,
    // Advance(10'000'000) is one second.
    win::SetPerformanceClock({frequency, [this] { return now_; }});
}

FakeClock::~FakeClock() {
    win::SetPerformanceClock({});
}

long ResidentBytes() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    // statm counts pages: 300 resident at 4096 bytes gives 1,228,800. An unreadable file gives 0.
    return resident * sysconf(_SC_PAGESIZE);
}

void DeliverEvent(const void* sdlEvent) {
    SDL_Event e = *static_cast<const SDL_Event*>(sdlEvent);
    // SDL returns 0 for a filtered event and a negative value for an error; both fail the test.
    if (SDL_PushEvent(&e) != 1) {
        ADD_FAILURE() << "SDL refused the event: " << SDL_GetError();
        return;
    }
    while (win::PumpMessage(false)) {
    }
}

void DeliverKey(int scancode, bool down) {
    // Zeroed, so keysym.sym stays SDLK_UNKNOWN; only the scancode identifies the key.
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    DeliverEvent(&e);
}

} // namespace zt
