// Windows: form windows over SDL windows and hidden message targets, the messages sent to them,
// and their place, size and state.
#include "win/Windows.h"

#include "win/Session.h"
#include "win/WindowsInternal.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

namespace win {

// The browser branch never reads sdl, hence the attribute on the parameter.
void detail::WindowPosition([[maybe_unused]] SDL_Window* sdl, int& x, int& y) {
#ifdef __EMSCRIPTEN__
    x = y = 0;
#else
    SDL_GetWindowPosition(sdl, &x, &y);
#endif
}

namespace detail {

// The set is a local static, so it is built on first use, even by a caller that runs during static
// initialisation. The checks in IsWindow rest on it: a record must be in here for as long as its
// handle is to be accepted.
std::unordered_set<Window*>& LiveWindows() {
    static std::unordered_set<Window*> windows;
    return windows;
}

} // namespace detail

// The record belongs to the live set from here on, and DestroyWindow deletes it. Without an SDL
// window its sdl stays null and its sdlId 0.
HWND CreateMessageWindow(TWndMethod proc) {
    auto* w = new Window;
    w->proc = std::move(proc);
    detail::LiveWindows().insert(w);
    return w;
}

namespace {

// A new SDL window; with `openGL` one whose OpenGL colour buffer has alpha on the desktop, so that
// a device can draw an A8R8G8B8 back buffer straight into it (what the window shows is the same).
SDL_Window* NewSdlWindow(const char* caption, int x, int y, int width, int height, Uint32 flags,
                         bool openGL) {
    if (!openGL)
        return SDL_CreateWindow(caption, x, y, std::max(width, 1), std::max(height, 1), flags);
#ifndef __EMSCRIPTEN__
    // SDL keeps GL attributes for the whole process and applies them to windows made later, so the
    // alpha size is set just before the creation and put back to 0 after it, also when the
    // creation failed.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
#endif
    SDL_Window* sdl = SDL_CreateWindow(caption, x, y, std::max(width, 1), std::max(height, 1),
                                       flags | SDL_WINDOW_OPENGL);
#ifndef __EMSCRIPTEN__
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
#endif
    return sdl;
}

// Keeps the pointer and the cached id in step, since FindWindowBySdlId compares only the id. A
// null window gets id 0.
void SetSdlWindow(HWND w, SDL_Window* sdl) {
    w->sdl = sdl;
    w->sdlId = sdl ? SDL_GetWindowID(sdl) : 0;
}

} // namespace

// Windows start plain: only a device that draws with OpenGL asks for more (EnsureOpenGLWindow).
HWND CreateSdlWindow(TWndMethod proc, const std::string& caption, int x, int y, int width,
                     int height) {
    if (DisplayMissing()) return nullptr;
    // The SDL window comes before the record, so a failure here leaves nothing in the live set.
    SDL_Window* sdl = NewSdlWindow(caption.c_str(), x, y, width, height, SDL_WINDOW_HIDDEN, false);
    if (!sdl) return nullptr;
    HWND w = CreateMessageWindow(std::move(proc));
    SetSdlWindow(w, sdl);
    return w;
}

// The HWND stays the same and only the SDL window behind it changes, so an SDL_Window pointer or
// window id fetched before this call must be fetched again. A window that already has the OpenGL
// flag is left alone.
bool EnsureOpenGLWindow(HWND hwnd) {
    SDL_Window* old = GetSdlWindow(hwnd);
    if (!old) return false;
    const Uint32 flags = SDL_GetWindowFlags(old);
    if (flags & SDL_WINDOW_OPENGL) return true;
    // The window is usually still hidden here (devices are made before the form is shown), so
    // nobody sees the exchange. The old one goes first: the browser has one canvas for both.
    const std::string caption = SDL_GetWindowTitle(old);
    // Everything the new window takes over has to be read before the old one is destroyed.
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(old, &x, &y);
    SDL_GetWindowSize(old, &width, &height);
    // Flags outside this list, such as minimised or maximised, are not carried over.
    const Uint32 kept = flags & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS |
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALWAYS_ON_TOP);
    const Uint32 shown = flags & SDL_WINDOW_SHOWN ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    SDL_DestroyWindow(old);
    SDL_Window* sdl = NewSdlWindow(caption.c_str(), x, y, width, height, kept | shown, true);
    const bool made = sdl != nullptr;
    // Without OpenGL the form still gets a plain window back, and the result is false. If that
    // fails too, the record is left without an SDL window.
    if (!made) sdl = NewSdlWindow(caption.c_str(), x, y, width, height, kept | shown, false);
    SetSdlWindow(hwnd, sdl);
    if (sdl && shown == SDL_WINDOW_SHOWN) SDL_RaiseWindow(sdl);
    return made;
}

// The timers go first, while the handle is still valid, and the handle leaves the live set before
// the record is freed. The procedure gets no message about it. A null handle, or one no longer in
// the set, does nothing.
void DestroyWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return;
    detail::KillWindowTimers(hwnd);
    detail::LiveWindows().erase(hwnd);
    if (hwnd->sdl) SDL_DestroyWindow(hwnd->sdl);
    delete hwnd;
}

// Compares the pointer value only and never reads through it, so the handle of a destroyed window
// can be asked about.
bool IsWindow(HWND hwnd) {
    return hwnd && detail::LiveWindows().count(hwnd) != 0;
}

void SetWindowProc(HWND hwnd, TWndMethod proc) {
    if (IsWindow(hwnd)) hwnd->proc = std::move(proc);
}

SDL_Window* GetSdlWindow(HWND hwnd) {
    return IsWindow(hwnd) ? hwnd->sdl : nullptr;
}

// Message targets have no SDL window and are passed over. An id that matches no live window gives
// nullptr.
HWND FindWindowBySdlId(uint32_t sdlWindowId) {
    for (Window* w : detail::LiveWindows())
        if (w->sdl && w->sdlId == sdlWindowId) return w;
    return nullptr;
}

// Runs the procedure at once, on the calling thread. Result starts at 0, which is the answer when
// the procedure sets none.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) return 0;
    TMessage m{msg, wParam, lParam, 0};
    if (hwnd->proc) {
        // Copy: the procedure may replace itself while it runs.
        TWndMethod proc = hwnd->proc;
        // hwnd is not read after this call, so the procedure may also destroy its own window.
        proc(m);
    } else {
        m.Result = DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return m.Result;
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

namespace {

// A rectangle of the window system, as an answer of a recorded session (win/Session.h).
template <class F> BOOL RectAnswer(session::Tag tag, TRect& rect, F&& live) {
    // The flag and the four edges travel as one block of five LONGs. It starts zeroed, and r
    // starts empty, so a failed call yields zeros rather than stray bytes.
    LONG answer[5] = {};
    session::AnswerBytes(tag, answer, sizeof answer, [&] {
        TRect r{};
        answer[0] = live(r);
        answer[1] = r.Left;
        answer[2] = r.Top;
        answer[3] = r.Right;
        answer[4] = r.Bottom;
    });
    // On failure the caller's rectangle keeps its old value.
    if (answer[0]) rect = TRect{answer[1], answer[2], answer[3], answer[4]};
    return answer[0];
}

} // namespace

// Gives the outer frame: a client area of 640 x 480 at 100, 80 with borders of 8 left, right and
// below and 31 above becomes 92, 49, 748, 568. Where SDL cannot tell the borders they count as 0.
BOOL GetWindowRect(HWND hwnd, TRect& rect) {
    return RectAnswer(session::Tag::WindowRect, rect, [hwnd](TRect& r) {
        SDL_Window* sdl = GetSdlWindow(hwnd);
        if (!sdl) return FALSE;
        int x = 0, y = 0, w = 0, h = 0;
        detail::WindowPosition(sdl, x, y);
        SDL_GetWindowSize(sdl, &w, &h);
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);
        r = TRect{x - left, y - top, x + w + right, y + h + bottom};
        return TRUE;
    });
}

BOOL GetClientRect(HWND hwnd, TRect& rect) {
    return RectAnswer(session::Tag::ClientRect, rect, [hwnd](TRect& r) {
        SDL_Window* sdl = GetSdlWindow(hwnd);
        if (!sdl) return FALSE;
        int w = 0, h = 0;
        SDL_GetWindowSize(sdl, &w, &h);
        r = TRect{0, 0, w, h};
        return TRUE;
    });
}

// Subtracts the client area's origin, so 130, 95 over a window at 100, 80 becomes 30, 15.
BOOL ScreenToClient(HWND hwnd, TPoint& point) {
    SDL_Window* sdl = GetSdlWindow(hwnd);
    if (!sdl) return FALSE;
    int x = 0, y = 0;
    detail::WindowPosition(sdl, x, y);
    point.X -= x;
    point.Y -= y;
    return TRUE;
}

// Takes the outer frame, as GetWindowRect gives it: with borders of 8, 31, 8 and 8, a frame of 656
// x 519 at 92, 49 makes a client area of 640 x 480 at 100, 80. A frame smaller than its borders
// still leaves 1 x 1. The insert-after handle and the remaining flags have no effect.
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

// TRUE means that there is an SDL window, not that it was visible before. Showing also brings it
// to the front.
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

// The flag is asked for through the session, like the rectangles above. A window without an SDL
// window counts as not focused.
bool IsWindowFocused(HWND hwnd) {
    return session::Answer(session::Tag::WindowFocused, [hwnd] {
               SDL_Window* sdl = GetSdlWindow(hwnd);
               return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
           }) != 0;
}

// Reads SDL's own flag, not the record's hidden field.
bool IsWindowMinimized(HWND hwnd) {
    return session::Answer(session::Tag::WindowMinimized, [hwnd] {
               SDL_Window* sdl = GetSdlWindow(hwnd);
               return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MINIMIZED) != 0;
           }) != 0;
}

} // namespace win
