// Shared test helpers: recording platform handlers and a fake performance clock.
#pragma once

#include "win/Windows.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zt {

struct RecordedBox {
    std::string text;
    std::string caption;
    win::UINT type = 0;
};

// Installs handlers that record message boxes, beeps and exit requests instead of showing or
// ending anything; puts the defaults back when it goes out of scope.
class PlatformRecorder {
public:
    PlatformRecorder();
    ~PlatformRecorder();
    PlatformRecorder(const PlatformRecorder&) = delete;
    PlatformRecorder& operator=(const PlatformRecorder&) = delete;

    std::vector<RecordedBox> boxes;
    std::vector<win::UINT> beeps;
    std::vector<win::UINT> exitCodes;
};

// A performance counter that moves only when told to.
class FakeClock {
public:
    explicit FakeClock(int64_t frequency = 10'000'000);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void Advance(int64_t counts) { now_ += counts; }
    void Set(int64_t counts) { now_ = counts; }
    int64_t Now() const { return now_; }

private:
    int64_t now_ = 1'000'000;
};

// Resident memory of this process in bytes.
long ResidentBytes();

// Pushes an SDL event (an SDL_Event) and lets the application loop deliver it; a test failure when
// SDL refuses the event.
void DeliverEvent(const void* sdlEvent);
// A key going down or up, by SDL scancode, delivered as above.
void DeliverKey(int scancode, bool down);

} // namespace zt
