#include "win/Windows.h"

#include "win/WindowsInternal.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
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

namespace {

struct TimerRecord {
    HWND hwnd = nullptr;
    uintptr_t id = 0;
    uint64_t serial = 0;
    SDL_TimerID sdlTimer = 0;
    std::atomic<bool> pending{false};
};

// Timer records are looked up by serial under a lock, so a callback running on SDL's timer
// thread never touches a record that KillTimer has already dropped.
std::mutex timerMutex;
std::map<uint64_t, std::shared_ptr<TimerRecord>> timersBySerial;
uint64_t nextTimerSerial = 1;

Uint32 timerCallback(Uint32 interval, void* param) {
    const auto serial = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(param));
    std::shared_ptr<TimerRecord> rec;
    {
        std::lock_guard<std::mutex> lock(timerMutex);
        auto it = timersBySerial.find(serial);
        if (it == timersBySerial.end()) return 0;
        rec = it->second;
    }
    if (!rec->pending.exchange(true)) {
        SDL_Event e{};
        e.type = detail::TimerEventType();
        e.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(serial));
        SDL_PushEvent(&e);
    }
    return interval;
}

} // namespace

namespace detail {

void DispatchTimer(uint64_t serial) {
    std::shared_ptr<TimerRecord> rec;
    {
        std::lock_guard<std::mutex> lock(timerMutex);
        auto it = timersBySerial.find(serial);
        if (it == timersBySerial.end()) return;
        rec = it->second;
    }
    rec->pending = false;
    if (IsWindow(rec->hwnd)) SendMessageA(rec->hwnd, WM_TIMER, rec->id, 0);
}

void KillWindowTimers(HWND hwnd) {
    std::lock_guard<std::mutex> lock(timerMutex);
    for (auto it = timersBySerial.begin(); it != timersBySerial.end();) {
        if (it->second->hwnd == hwnd) {
            SDL_RemoveTimer(it->second->sdlTimer);
            it = timersBySerial.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace detail

uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapse, void*) {
    if (!IsWindow(hwnd) || !EnsureSdlEvents()) return 0;
    KillTimer(hwnd, id);
    auto rec = std::make_shared<TimerRecord>();
    rec->hwnd = hwnd;
    rec->id = id;
    {
        std::lock_guard<std::mutex> lock(timerMutex);
        rec->serial = nextTimerSerial++;
        timersBySerial[rec->serial] = rec;
    }
    // SDL needs at least 1 ms; a 0 ms window timer fires as fast as the system allows.
    rec->sdlTimer = SDL_AddTimer(std::max<UINT>(elapse, 1), timerCallback,
                                 reinterpret_cast<void*>(static_cast<uintptr_t>(rec->serial)));
    if (rec->sdlTimer == 0) {
        std::lock_guard<std::mutex> lock(timerMutex);
        timersBySerial.erase(rec->serial);
        return 0;
    }
    return id;
}

BOOL KillTimer(HWND hwnd, uintptr_t id) {
    std::lock_guard<std::mutex> lock(timerMutex);
    for (auto it = timersBySerial.begin(); it != timersBySerial.end(); ++it) {
        if (it->second->hwnd == hwnd && it->second->id == id) {
            SDL_RemoveTimer(it->second->sdlTimer);
            timersBySerial.erase(it);
            return TRUE;
        }
    }
    return FALSE;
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
