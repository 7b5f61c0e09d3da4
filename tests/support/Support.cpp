#include "support/Support.h"

namespace zt {

PlatformRecorder::PlatformRecorder() {
    win::SetMessageBoxHandler(
        [this](win::HWND, const std::string& text, const std::string& caption, win::UINT type) {
            boxes.push_back({text, caption, type});
            return win::IDOK;
        });
    win::SetMessageBeepHandler([this](win::UINT type) { beeps.push_back(type); });
    win::SetExitHandler([this](win::UINT code) { exitCodes.push_back(code); });
}

PlatformRecorder::~PlatformRecorder() {
    win::SetMessageBoxHandler(nullptr);
    win::SetMessageBeepHandler(nullptr);
    win::SetExitHandler(nullptr);
}

FakeClock::FakeClock(int64_t frequency) {
    win::SetPerformanceClock({frequency, [this] { return now_; }});
}

FakeClock::~FakeClock() {
    win::SetPerformanceClock({});
}

} // namespace zt
