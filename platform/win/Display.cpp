// SDL's subsystems, started on first use, and whether a display is there to show anything on.
#include "win/Windows.h"

#include "win/WindowsInternal.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

namespace win {

namespace {

bool sdlEventsUp = false;
int sdlVideoState = 0; // 0 untried, 1 up, -1 failed

// These drivers accept drawing but show nothing to a person.
bool IsHeadlessDriver(const char* driver) {
    return SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0;
}

// Whether the program named the driver in SDL_VIDEODRIVER (a comma-separated list).
bool DriverRequested(const char* driver) {
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!hint) return false;
    const std::string list = hint;
    // Each pass cuts one entry. "x11,offscreen" (13 characters) gives "x11" from 0 to 3, then
    // "offscreen" from 4 to 13; start becomes 14 and the loop ends. Only whole entries match,
    // without regard to case.
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool EnsureSdlEvents() {
    // Only success is remembered, so a failed start is tried again at the next call, unlike the
    // video subsystem below.
    if (sdlEventsUp) return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return false;
    sdlEventsUp = true;
    detail::TimerEventType();
    return true;
}

bool EnsureSdlVideo() {
    // Video gets a single attempt: after a failure the state stays -1 and later calls return false
    // without asking SDL again.
    if (sdlVideoState != 0) return sdlVideoState > 0;
    EnsureSdlEvents();
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    sdlVideoState = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : -1;
    return sdlVideoState > 0;
}

bool HasDisplay() {
    if (!EnsureSdlVideo()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && !IsHeadlessDriver(driver);
}

// Differs from !HasDisplay() for a headless driver the program asked for: with
// SDL_VIDEODRIVER=offscreen both functions return false, because nothing is shown but nothing is
// missing either.
bool DisplayMissing() {
    if (!EnsureSdlVideo()) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || (IsHeadlessDriver(driver) && !DriverRequested(driver));
}

std::string NoDisplayMessage() {
    const char* display = std::getenv("DISPLAY");
    std::string text = "No display could be opened (";
    text += display ? "DISPLAY=" + std::string(display) : std::string("DISPLAY is not set");
    text += "). Start the program on an X server, or with SDL_VIDEODRIVER=offscreen to draw "
            "without showing anything.";
    return text;
}

} // namespace win
