// What the sources of win share beyond Windows.h: the window record, the set of live windows, the
// SDL event types of the message loop, and the timers' side of delivering and dropping WM_TIMER.
// Internal to win; not installed.
#pragma once

#include "win/Windows.h"

#include <cstdint>
#include <unordered_set>

namespace win {

struct Window {
    TWndMethod proc;
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    bool hidden = false; // hidden or minimised after it was shown
};

namespace detail {

// Where the window stands on the screen. In a browser the page's canvas is the whole screen and
// the window fills it, whatever position it was given.
void WindowPosition(SDL_Window* sdl, int& x, int& y);

// Every window made and not yet destroyed.
std::unordered_set<Window*>& LiveWindows();

// SDL user events: one type for window timers, one to wake a waiting loop. Registered on first
// use (EnsureSdlEvents asks early).
uint32_t TimerEventType();
uint32_t WakeEventType();

// Sends the WM_TIMER of the timer with this serial, when it still exists, and lets it post again.
void DispatchTimer(uint64_t serial);
// Stops and forgets every timer of the window.
void KillWindowTimers(HWND hwnd);

} // namespace detail

} // namespace win
