// Clocks: the performance counter and the millisecond clock, each replaceable (tests move time
// by hand), and the timer-resolution requests.
#include "win/Windows.h"

#include "win/Session.h"

#include <SDL.h>

#include <utility>

namespace win {

namespace {

PerformanceClock perfClock;
std::function<DWORD()> msClock;
int timePeriodDepth = 0;

} // namespace

void SetPerformanceClock(PerformanceClock clock) {
    perfClock = std::move(clock);
}

// The clocks' readings are answers of a recorded session (win/Session.h).
BOOL QueryPerformanceFrequency(int64_t& frequency) {
    frequency = session::Answer(session::Tag::PerfFrequency, [] {
        if (perfClock.counter) return perfClock.frequency;
        return static_cast<int64_t>(SDL_GetPerformanceFrequency());
    });
    return frequency != 0 ? TRUE : FALSE;
}

BOOL QueryPerformanceCounter(int64_t& count) {
    // A replaced clock that has no frequency cannot answer; the call fails (recorded as -1).
    const int64_t answer = session::Answer(session::Tag::PerfCounter, [] {
        if (perfClock.counter) return perfClock.frequency == 0 ? int64_t{-1} : perfClock.counter();
        return static_cast<int64_t>(SDL_GetPerformanceCounter());
    });
    if (answer < 0) return FALSE;
    count = answer;
    return TRUE;
}

int64_t detail::LiveCounter() {
    if (perfClock.counter) return perfClock.counter();
    return static_cast<int64_t>(SDL_GetPerformanceCounter());
}

int64_t detail::LiveFrequency() {
    if (perfClock.counter) return perfClock.frequency;
    return static_cast<int64_t>(SDL_GetPerformanceFrequency());
}

void SetMillisecondClock(std::function<DWORD()> clock) {
    msClock = std::move(clock);
}

DWORD timeGetTime() {
    return static_cast<DWORD>(session::Answer(session::Tag::Milliseconds, [] {
        return msClock ? msClock() : static_cast<DWORD>(SDL_GetTicks64());
    }));
}

UINT timeBeginPeriod(UINT) {
    ++timePeriodDepth;
    return 0;
}

UINT timeEndPeriod(UINT) {
    --timePeriodDepth;
    return 0;
}

int TimePeriodDepth() {
    return timePeriodDepth;
}

} // namespace win
