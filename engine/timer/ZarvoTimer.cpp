/*
 * Paces a frame callback from one of two sources: the application's idle handler or a window timer
 * on a hidden window. The setters turn rates into periods in clock counts, and UpdateTickSource
 * picks the source from the mode, the enabled flag and whether OnTimer is assigned. Both sources
 * end in Tick, which reads the clock, updates the FPS count, works out the elapsed time and either
 * calls Deliver or waits. FLastTick and FNow carry the timing from pass to pass.
 */
#include "timer/ZarvoTimer.h"

#include "vcl/TypInfo.h"

#include <algorithm>

using namespace vcl;

const TClassInfo& TZarvoTimer::StaticClass() {
    static const TClassInfo info =
        ClassBuilder<TZarvoTimer, TComponent>("TZarvoTimer")
            .Prop("Enabled", &TZarvoTimer::Enabled, &TZarvoTimer::SetEnabled)
            .Prop("TargetFPS", &TZarvoTimer::TargetFPS, &TZarvoTimer::SetTargetFPS)
            .Prop("MinFPS", &TZarvoTimer::MinFPS, &TZarvoTimer::SetMinFPS)
            .Prop("MaxFPS", &TZarvoTimer::MaxFPS, &TZarvoTimer::SetMaxFPS)
            .Prop("FPSWarningFrames", &TZarvoTimer::FPSWarningFrames,
                  &TZarvoTimer::SetFPSWarningFrames)
            .Prop("LossyMode", &TZarvoTimer::LossyMode, &TZarvoTimer::SetLossyMode)
            .Event("OnTimer", &TZarvoTimer::OnTimer)
            .Build();
    return info;
}
VCL_REGISTER_CLASS(TZarvoTimer)

namespace {
// The window timer of window-timer mode, on the timer's own hidden window.
constexpr uintptr_t kTickTimer = 1;
} // namespace

// FFrequency must be known before the rate setters run, because they divide it into periods. With
// 1000 counts a second, the defaults give FMinPeriod 100 and FMaxPeriod 8.
TZarvoTimer::TZarvoTimer(TComponent* AOwner) : TComponent(AOwner) {
    if (!Designing()) {
        FHasPerfCounter = win::QueryPerformanceFrequency(FFrequency) != 0;
        if (!FHasPerfCounter) {
            win::timeBeginPeriod(1);
            FFrequency = 1000;
        }
    }
    SetMinFPS(10);
    SetMaxFPS(120);
    SetFPSWarningFrames(10);
    if (!Designing()) {
        FHandle = AllocateHWnd([this](win::TMessage& m) { WndProc(m); });
        // Kept because UpdateTickSource replaces the handler; Tick calls the saved one at the end
        // of its pass.
        FSavedIdleHandler = Application->OnIdle;
    }
}

TZarvoTimer::~TZarvoTimer() {
    if (!Designing()) {
        if (!FHasPerfCounter) win::timeEndPeriod(1);
        DeallocateHWnd(FHandle);
        FHandle = nullptr;
    }
    // The installed handler captures this object, so it must not outlive it.
    Application->OnIdle = nullptr;
}

int64_t TZarvoTimer::ReadClock() {
    if (FHasPerfCounter) {
        int64_t now = 0;
        win::QueryPerformanceCounter(now);
        return now;
    }
    // The millisecond count wraps after 49.7 days; count the wraps so time keeps moving forward.
    const uint32_t ms = win::timeGetTime();
    // A reading lower than the previous one means a wrap: after 0xFFFFFFF0, a reading of 0x10
    // yields a result 32 higher. This needs at least one read per wrap period.
    if (ms < FLastMs) FMsHigh += int64_t(1) << 32;
    FLastMs = ms;
    return FMsHigh + ms;
}

void TZarvoTimer::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    if (Designing()) return;
    if (value) {
        // Restarting from now keeps the time spent disabled out of the first tick's elapsed time.
        FLastTick = ReadClock();
        FLastFPSTime = FLastTick;
        FFrameCount = 0;
        FFPS = 0;
    }
    UpdateTickSource();
}

void TZarvoTimer::SetTargetFPS(int32_t value) {
    if (value == FTargetFPS) return;
    FTargetFPS = value;
    if (Designing()) return;
    if (value > 0) {
        // Both divisions round down: 60 gives an interval of 16 ms. Zero or less leaves the old
        // periods standing, so idle mode checks FTargetFPS before using them.
        FTargetPeriod = FFrequency / value;
        FInterval = 1000 / value;
    }
    UpdateTickSource();
}

void TZarvoTimer::SetMinFPS(int32_t value) {
    if (value == FMinFPS) return;
    FMinFPS = value;
    if (!Designing() && value > 0) FMinPeriod = FFrequency / value;
}

void TZarvoTimer::SetMaxFPS(int32_t value) {
    if (value == FMaxFPS) return;
    FMaxFPS = value;
    if (!Designing() && value > 0) FMaxPeriod = FFrequency / value;
}

void TZarvoTimer::SetFPSWarningFrames(int32_t value) {
    if (value == FFPSWarningFrames) return;
    FFPSWarningFrames = value;
    FSlowCount = 0;
    FLowFPS = false;
}

void TZarvoTimer::SetLossyMode(bool value) {
    FLossyMode = value;
    if (!Designing()) UpdateTickSource();
}

void TZarvoTimer::UpdateTickSource() {
    // Killing the window timer first means a change of mode or rate never leaves two sources
    // running.
    win::KillTimer(FHandle, kTickTimer);
    if (FLossyMode) {
        if (FTargetFPS > 0 && FEnabled && OnTimer)
            win::SetTimer(FHandle, kTickTimer, static_cast<win::UINT>(FInterval), nullptr);
        Application->OnIdle = nullptr;
    } else if (FEnabled && OnTimer) {
        Application->OnIdle =
            TIdleEvent([this](TObject* sender, bool& done) { Tick(sender, done); });
    } else {
        Application->OnIdle = nullptr;
    }
}

void TZarvoTimer::Deliver() {
    if (OnTimer) OnTimer(this);
    // Uses the time read at the start of the pass, so the time OnTimer takes counts towards the
    // next tick. Lateness is not carried over, so missed ticks are not made up.
    FLastTick = FNow;
    ++FFrameCount;
}

void TZarvoTimer::Tick(TObject* Sender, bool& Done) {
    if (!FEnabled) return;
    Done = false;
    FNow = ReadClock();

    // Runs before delivery, so a tick delivered in this pass belongs to the new count.
    if (FNow - FLastFPSTime >= FFrequency) {
        FFPS = FFrameCount;
        FFrameCount = 0;
        FLastFPSTime = FNow;
    }

    int64_t elapsed = FNow - FLastTick;
    // A zero period (a rate above the clock's resolution) counts as one clock count.
    const auto perTarget = [this](int64_t e) {
        return static_cast<float>(static_cast<double>(e) /
                                  static_cast<double>(std::max<int64_t>(FTargetPeriod, 1)));
    };
    const auto seconds = [this](int64_t e) {
        return static_cast<float>(static_cast<double>(e) / static_cast<double>(FFrequency));
    };

    if (FLossyMode) {
        FDelta = perTarget(elapsed);
        FElapsedSeconds = seconds(elapsed);
        Deliver();
    } else {
        // With 1000 counts a second, MinFPS 10 and TargetFPS 60, a stall of 250 counts is cut to
        // 100, so FDelta is 6.25 instead of 15.625.
        if (FMinFPS > 0 && elapsed > FMinPeriod) {
            // The clamp never drops a frame below the target period, so a MinFPS above
            // TargetFPS cannot stop the ticks altogether.
            elapsed = FTargetFPS > 0 ? std::max(FMinPeriod, FTargetPeriod) : FMinPeriod;
            ++FSlowCount;
            if (FSlowCount >= FFPSWarningFrames) {
                FLowFPS = true;
                // Holds the count one below the threshold, so the next slow pass reaches it again
                // without the count growing.
                --FSlowCount;
            }
        } else {
            FLowFPS = false;
            FSlowCount = 0;
        }
        if (FMaxFPS > 0 && elapsed < FMaxPeriod) {
            WaitForNextTick(); // rate limit: nothing this pass
        } else if (FTargetFPS > 0) {
            if (elapsed >= FTargetPeriod) {
                FDelta = perTarget(elapsed);
                FElapsedSeconds = seconds(elapsed);
                Deliver();
            } else {
                WaitForNextTick();
            }
        } else {
            // With no target rate there is no frame to measure against, so FDelta is in seconds
            // here.
            FDelta = seconds(elapsed);
            FElapsedSeconds = FDelta;
            Deliver();
        }
    }

    if (FSavedIdleHandler) FSavedIdleHandler(Sender, Done);
}

// The loop need not come round before the next tick is due: it waits for a message or for that
// moment, whichever is first, instead of spinning. The tick keeps its time; only the passes that
// would have found nothing to do are saved.
void TZarvoTimer::WaitForNextTick() {
    if (!FHasPerfCounter) return;
    int64_t period = 0;
    if (FMaxFPS > 0) period = FMaxPeriod;
    // A tick must satisfy both limits, so the longer period decides: at 1,000,000 counts a second,
    // rates of 120 and 60 give 8333 and 16666, and the wait uses 16666.
    if (FTargetFPS > 0) period = std::max(period, FTargetPeriod);
    Application->IdleUntil(FLastTick + period);
}

void TZarvoTimer::WndProc(win::TMessage& Message) {
    if (Message.Msg == win::WM_TIMER) {
        // An exception from OnTimer must not unwind through the system's window-message dispatch,
        // so it is handed to the application here.
        try {
            bool done = false;
            Tick(this, done);
        } catch (...) {
            Application->HandleException(this);
        }
    } else {
        Message.Result = win::DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
    }
}
