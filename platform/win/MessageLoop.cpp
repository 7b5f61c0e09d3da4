// The message loop's side: SDL events taken one at a time and delivered as window messages (keys,
// activation, closing, timers), observers of the other events, and the wake-up of a waiting loop.
#include "win/Windows.h"

#include "win/Session.h"
#include "win/WindowsInternal.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <iterator>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace win {

namespace detail {

uint32_t TimerEventType() {
    static Uint32 type = SDL_RegisterEvents(2);
    return type;
}

uint32_t WakeEventType() {
    return TimerEventType() + 1;
}

} // namespace detail

namespace {

std::map<int, EventObserver> eventObservers;
int nextObserverId = 1;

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

void dispatchWindowEvent(const SDL_WindowEvent& we) {
    HWND hwnd = FindWindowBySdlId(we.windowID);
    if (!hwnd) return;
    switch (we.event) {
    case SDL_WINDOWEVENT_HIDDEN:
        hwnd->hidden = true;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        hwnd->hidden = true;
        SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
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
        if (we.event == SDL_WINDOWEVENT_RESTORED) SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, 0);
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
    if (e.type == detail::TimerEventType()) {
        detail::DispatchTimer(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(e.user.data1)));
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
        for (Window* w : detail::LiveWindows())
            if (w->sdl) forms.push_back(w);
        for (Window* w : forms)
            if (IsWindow(w)) SendMessageA(w, WM_CLOSE, 0, 0);
        break;
    }
    default:
        break;
    }
}

// One event of the queue, asked of SDL. Dropped files' names are not kept: nothing here reads them,
// and an event must hold no pointer to be recorded.
bool Taken(SDL_Event& e) {
    if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) {
        SDL_free(e.drop.file);
        e.drop.file = nullptr;
    }
    return true;
}

bool LiveEvent(SDL_Event& e, bool wait) {
    return (wait ? SDL_WaitEvent(&e) : SDL_PollEvent(&e)) && Taken(e);
}

// One event, or none once the performance counter reaches `counter`. The queue is waited on in
// whole milliseconds (rounded down, so never past the moment), and a last fraction of a
// millisecond slept.
bool LiveEventUntil(SDL_Event& e, int64_t counter) {
    const int64_t frequency = detail::LiveFrequency();
    const int64_t millisecond = frequency / 1000;
    if (millisecond <= 0) return LiveEvent(e, false);
    int64_t left = counter - detail::LiveCounter();
    if (left >= millisecond) {
        const auto ms = static_cast<int>(std::min<int64_t>(left / millisecond, INT32_MAX));
        if (SDL_WaitEventTimeout(&e, ms)) return Taken(e);
        left = counter - detail::LiveCounter();
    }
    if (left > 0 && left < millisecond)
        std::this_thread::sleep_for(std::chrono::nanoseconds(left * 1000000 / millisecond));
    return LiveEvent(e, false);
}

// Each poll of the queue is an answer of a recorded session (win/Session.h). A replay takes the
// recorded events; the real window's own are taken from SDL and dropped, so that it stays alive.
template <class Live> bool Deliver(Live&& live) {
    if (!EnsureSdlEvents()) return false;
    if (session::CurrentMode() == session::Mode::Replay) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    SDL_Event e{};
    if (!session::AnswerEvent(&e, sizeof e, [&] { return live(e); })) return false;
    if (e.type != detail::WakeEventType()) dispatchEvent(e);
    return true;
}

} // namespace

bool PumpMessage(bool wait) {
    return Deliver([wait](SDL_Event& e) { return LiveEvent(e, wait); });
}

bool WaitMessageUntil(int64_t counter) {
    return Deliver([counter](SDL_Event& e) { return LiveEventUntil(e, counter); });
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
    e.type = detail::WakeEventType();
    SDL_PushEvent(&e);
}

} // namespace win
