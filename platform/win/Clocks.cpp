// Clocks: the performance counter and the millisecond clock, each replaceable (tests move time
// by hand), and the timer-resolution requests.
#include "win/Windows.h"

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

BOOL QueryPerformanceFrequency(int64_t& frequency) {
    if (perfClock.counter) {
        frequency = perfClock.frequency;
    } else {
        frequency = static_cast<int64_t>(SDL_GetPerformanceFrequency());
    }
    return frequency != 0 ? TRUE : FALSE;
}

BOOL QueryPerformanceCounter(int64_t& count) {
    if (perfClock.counter) {
        if (perfClock.frequency == 0) return FALSE;
        count = perfClock.counter();
    } else {
        count = static_cast<int64_t>(SDL_GetPerformanceCounter());
    }
    return TRUE;
}

void SetMillisecondClock(std::function<DWORD()> clock) {
    msClock = std::move(clock);
}

DWORD timeGetTime() {
    return msClock ? msClock() : static_cast<DWORD>(SDL_GetTicks64());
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
