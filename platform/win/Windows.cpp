#include "win/Windows.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace win {

struct Window {
    TWndMethod proc;
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    bool hidden = false; // hidden or minimised after it was shown
};

namespace {

std::unordered_set<Window*>& liveWindows() {
    static std::unordered_set<Window*> windows;
    return windows;
}

// SDL user events: one type for window timers, one to wake a waiting loop.
Uint32 timerEventType() {
    static Uint32 type = SDL_RegisterEvents(2);
    return type;
}
Uint32 wakeEventType() {
    return timerEventType() + 1;
}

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
        e.type = timerEventType();
        e.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(serial));
        SDL_PushEvent(&e);
    }
    return interval;
}

std::map<int, EventObserver> eventObservers;
int nextObserverId = 1;

bool sdlEventsUp = false;
int sdlVideoState = 0; // 0 untried, 1 up, -1 failed

WORD virtualKeyOf(SDL_Keycode key) {
    if (key >= 'a' && key <= 'z') return static_cast<WORD>(key - 'a' + 'A');
    if (key >= '0' && key <= '9') return static_cast<WORD>(key);
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<WORD>(VK_F1 + (key - SDLK_F1));
    switch (key) {
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_CAPSLOCK:
        return VK_CAPITAL;
    default:
        return 0;
    }
}

void dispatchTimer(uint64_t serial) {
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

void dispatchWindowEvent(const SDL_WindowEvent& we) {
    HWND hwnd = FindWindowBySdlId(we.windowID);
    if (!hwnd) return;
    switch (we.event) {
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
        hwnd->hidden = true;
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        // A window shown again becomes the active one and takes the keyboard back: on a display
        // without a window manager nothing else would give it the focus, and keys would go
        // nowhere.
        if (std::exchange(hwnd->hidden, false) && hwnd->sdl) {
            SDL_RaiseWindow(hwnd->sdl);
            SDL_SetWindowInputFocus(hwnd->sdl);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SendMessageA(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
        if (IsWindow(hwnd)) SendMessageA(hwnd, WM_ACTIVATEAPP, 1, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        SendMessageA(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
        if (IsWindow(hwnd)) SendMessageA(hwnd, WM_ACTIVATEAPP, 0, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        SendMessageA(hwnd, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void dispatchEvent(const SDL_Event& e) {
    for (auto it = eventObservers.begin(); it != eventObservers.end();) {
        auto next = std::next(it);
        it->second(&e);
        it = next;
    }
    if (e.type == timerEventType()) {
        dispatchTimer(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(e.user.data1)));
        return;
    }
    switch (e.type) {
    case SDL_WINDOWEVENT:
        dispatchWindowEvent(e.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        HWND hwnd = FindWindowBySdlId(e.key.windowID);
        if (!hwnd) break;
        const WORD vk = virtualKeyOf(e.key.keysym.sym);
        if (vk == 0) break;
        // Bit 30 of lParam: the key was down before (auto-repeat); bits 16-23: scan code.
        LPARAM lp = static_cast<LPARAM>(e.key.keysym.scancode & 0xFF) << 16;
        if (e.key.repeat) lp |= LPARAM(1) << 30;
        SendMessageA(hwnd, e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, lp);
        break;
    }
    case SDL_QUIT: {
        // The desktop asked the program to end: close every form window.
        std::vector<Window*> forms;
        for (Window* w : liveWindows())
            if (w->sdl) forms.push_back(w);
        for (Window* w : forms)
            if (IsWindow(w)) SendMessageA(w, WM_CLOSE, 0, 0);
        break;
    }
    default:
        break;
    }
}

} // namespace

bool EnsureSdlEvents() {
    if (sdlEventsUp) return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return false;
    sdlEventsUp = true;
    timerEventType();
    return true;
}

bool EnsureSdlVideo() {
    if (sdlVideoState != 0) return sdlVideoState > 0;
    EnsureSdlEvents();
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    sdlVideoState = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : -1;
    return sdlVideoState > 0;
}

namespace {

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

HWND CreateMessageWindow(TWndMethod proc) {
    auto* w = new Window;
    w->proc = std::move(proc);
    liveWindows().insert(w);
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
    {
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
    liveWindows().erase(hwnd);
    if (hwnd->sdl) SDL_DestroyWindow(hwnd->sdl);
    delete hwnd;
}

bool IsWindow(HWND hwnd) {
    return hwnd && liveWindows().count(hwnd) != 0;
}

void SetWindowProc(HWND hwnd, TWndMethod proc) {
    if (IsWindow(hwnd)) hwnd->proc = std::move(proc);
}

SDL_Window* GetSdlWindow(HWND hwnd) {
    return IsWindow(hwnd) ? hwnd->sdl : nullptr;
}

HWND FindWindowBySdlId(uint32_t sdlWindowId) {
    for (Window* w : liveWindows())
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

bool PumpMessage(bool wait) {
    if (!EnsureSdlEvents()) return false;
    SDL_Event e;
    const int got = wait ? SDL_WaitEvent(&e) : SDL_PollEvent(&e);
    if (!got) return false;
    if (e.type != wakeEventType()) dispatchEvent(e);
    return true;
}

int AddEventObserver(EventObserver observer) {
    const int id = nextObserverId++;
    eventObservers[id] = std::move(observer);
    return id;
}

void RemoveEventObserver(int id) {
    eventObservers.erase(id);
}

void WakeMessageLoop() {
    if (!EnsureSdlEvents()) return;
    SDL_Event e{};
    e.type = wakeEventType();
    SDL_PushEvent(&e);
}

} // namespace win
