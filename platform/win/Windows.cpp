#include "win/Windows.h"

#include "win/WindowsInternal.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace win {

namespace {

bool sdlEventsUp = false;
int sdlVideoState = 0; // 0 untried, 1 up, -1 failed

bool IsHeadlessDriver(const char* driver) {
    return SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0;
}

// Whether the program named the driver in SDL_VIDEODRIVER (a comma-separated list).
bool DriverRequested(const char* driver) {
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!hint) return false;
    const std::string list = hint;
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
    if (sdlEventsUp) return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return false;
    sdlEventsUp = true;
    detail::TimerEventType();
    return true;
}

bool EnsureSdlVideo() {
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

namespace detail {

std::unordered_set<Window*>& LiveWindows() {
    static std::unordered_set<Window*> windows;
    return windows;
}

} // namespace detail

HWND CreateMessageWindow(TWndMethod proc) {
    auto* w = new Window;
    w->proc = std::move(proc);
    detail::LiveWindows().insert(w);
    return w;
}

HWND CreateSdlWindow(TWndMethod proc, const std::string& caption, int x, int y, int width,
                     int height) {
    if (DisplayMissing()) return nullptr;
    const Uint32 flags = SDL_WINDOW_HIDDEN;
    // Ask for an OpenGL-capable window first so that a hardware device can live on it.
    SDL_Window* sdl = SDL_CreateWindow(caption.c_str(), x, y, std::max(width, 1),
                                       std::max(height, 1), flags | SDL_WINDOW_OPENGL);
    if (!sdl)
        sdl =
            SDL_CreateWindow(caption.c_str(), x, y, std::max(width, 1), std::max(height, 1), flags);
    if (!sdl) return nullptr;
    HWND w = CreateMessageWindow(std::move(proc));
    w->sdl = sdl;
    w->sdlId = SDL_GetWindowID(sdl);
    return w;
}

void DestroyWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return;
    detail::KillWindowTimers(hwnd);
    detail::LiveWindows().erase(hwnd);
    if (hwnd->sdl) SDL_DestroyWindow(hwnd->sdl);
    delete hwnd;
}

bool IsWindow(HWND hwnd) {
    return hwnd && detail::LiveWindows().count(hwnd) != 0;
}

void SetWindowProc(HWND hwnd, TWndMethod proc) {
    if (IsWindow(hwnd)) hwnd->proc = std::move(proc);
}

SDL_Window* GetSdlWindow(HWND hwnd) {
    return IsWindow(hwnd) ? hwnd->sdl : nullptr;
}

HWND FindWindowBySdlId(uint32_t sdlWindowId) {
    for (Window* w : detail::LiveWindows())
        if (w->sdl && w->sdlId == sdlWindowId) return w;
    return nullptr;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) return 0;
    TMessage m{msg, wParam, lParam, 0};
    if (hwnd->proc) {
        // Copy: the procedure may replace itself while it runs.
        TWndMethod proc = hwnd->proc;
        proc(m);
    } else {
        m.Result = DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return m.Result;
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

BOOL GetWindowRect(HWND hwnd, TRect& rect) {
    SDL_Window* sdl = GetSdlWindow(hwnd);
    if (!sdl) return FALSE;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(sdl, &x, &y);
    SDL_GetWindowSize(sdl, &w, &h);
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);
    rect = TRect{x - left, y - top, x + w + right, y + h + bottom};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, TRect& rect) {
    SDL_Window* sdl = GetSdlWindow(hwnd);
    if (!sdl) return FALSE;
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    rect = TRect{0, 0, w, h};
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, TPoint& point) {
    SDL_Window* sdl = GetSdlWindow(hwnd);
    if (!sdl) return FALSE;
    int x = 0, y = 0;
    SDL_GetWindowPosition(sdl, &x, &y);
    point.X -= x;
    point.Y -= y;
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    SDL_Window* sdl = GetSdlWindow(hwnd);
    if (!sdl) return FALSE;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(sdl, x + left, y + top);
    if (!(flags & SWP_NOSIZE))
        SDL_SetWindowSize(sdl, std::max(1, cx - left - right), std::max(1, cy - top - bottom));
    if (flags & SWP_SHOWWINDOW) SDL_ShowWindow(sdl);
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, bool show) {
    SDL_Window* sdl = GetSdlWindow(hwnd);
    if (!sdl) return FALSE;
    if (show) {
        SDL_ShowWindow(sdl);
        SDL_RaiseWindow(sdl);
    } else {
        SDL_HideWindow(sdl);
    }
    return TRUE;
}

bool IsWindowFocused(HWND hwnd) {
    SDL_Window* sdl = GetSdlWindow(hwnd);
    return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool IsWindowMinimized(HWND hwnd) {
    SDL_Window* sdl = GetSdlWindow(hwnd);
    return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

} // namespace win
