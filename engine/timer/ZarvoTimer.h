/// @file
/// The frame timer: calls OnTimer once per frame at a rate bounded by its settings, from the
/// application's idle processing or from a window timer, and counts frames per second.
#pragma once

#include "vcl/Forms.h"
#include "win/Windows.h"

#include <cstdint>

/// The frame timer: calls OnTimer once per frame and counts frames per second.
///
/// In idle mode (the default) it runs whenever the application has no message to handle and
/// delivers a tick when its rate rules allow; between ticks the application's loop sleeps until a
/// message comes or the next tick is due, so a program at its TargetFPS or MaxFPS costs the
/// processor only its frames. With LossyMode a window timer drives it instead. Assign OnTimer, set
/// TargetFPS, then SetEnabled(true).
class TZarvoTimer : public vcl::TComponent {
    VCL_CLASS(TZarvoTimer)
public:
    /// A disabled timer (TargetFPS 0, MinFPS 10, MaxFPS 120). Make it with vcl::Create.
    explicit TZarvoTimer(vcl::TComponent* AOwner);
    /// Stops the ticks: releases its window and clears the application's idle handler.
    ~TZarvoTimer() override;

    /// Ticks are delivered only while enabled; enabling starts a new FPS count.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value); ///< Starts or stops the ticks.
    /// The rate aimed at; 0 or less: a tick on every idle pass (idle mode) or none (LossyMode).
    int32_t TargetFPS() const { return FTargetFPS; }
    void SetTargetFPS(int32_t value); ///< Sets TargetFPS.
    /// Below this rate a frame counts as slow and its elapsed time is clamped (default 10).
    int32_t MinFPS() const { return FMinFPS; }
    void SetMinFPS(int32_t value); ///< Sets MinFPS.
    /// The most ticks per second in idle mode (default 120); 0 or less: no limit.
    int32_t MaxFPS() const { return FMaxFPS; }
    void SetMaxFPS(int32_t value); ///< Sets MaxFPS.
    /// Slow passes in a row after which LowFPS is raised (default 10).
    int32_t FPSWarningFrames() const { return FFPSWarningFrames; }
    void SetFPSWarningFrames(int32_t value); ///< Sets FPSWarningFrames.
    /// False: idle mode; true: a window timer at 1000 / TargetFPS milliseconds.
    bool LossyMode() const { return FLossyMode; }
    void SetLossyMode(bool value); ///< Switches between idle mode and a window timer.
    /// Called once per delivered tick.
    ///
    /// Assigning it does not select the tick source: assign it before enabling the timer.
    vcl::TNotifyEvent OnTimer;

    /// Ticks delivered in the last whole second; 0 during the first second.
    int32_t FPS() const { return FFPS; }
    /// The last tick's elapsed time in target frames (1.0 at exactly TargetFPS).
    float Delta() const { return FDelta; }
    /// The last tick's elapsed time in seconds.
    float ElapsedSeconds() const { return FElapsedSeconds; }
    /// Raised after FPSWarningFrames slow passes in a row.
    bool LowFPS() const { return FLowFPS; }

    /// One pass: the idle handler in idle mode, called by WndProc in window-timer mode.
    void Tick(vcl::TObject* Sender, bool& Done);
    void WndProc(win::TMessage& Message); ///< The window timer's messages.

    int64_t Frequency() const { return FFrequency; }       ///< Clock counts per second.
    int64_t TargetPeriod() const { return FTargetPeriod; } ///< Clock counts per target frame.
    int64_t MinPeriod() const { return FMinPeriod; } ///< Clock counts of the slowest frame rate.
    int64_t MaxPeriod() const { return FMaxPeriod; } ///< Clock counts of the fastest frame rate.
    int32_t Interval() const { return FInterval; }   ///< The window timer's period in milliseconds.
    int32_t SlowCount() const { return FSlowCount; } ///< Slow passes in a row so far.
    win::HWND Handle() const { return FHandle; }     ///< The hidden window of the window timer.

private:
    void UpdateTickSource();
    int64_t ReadClock();
    void Deliver();
    void WaitForNextTick();

    win::HWND FHandle = nullptr;
    vcl::TIdleEvent FSavedIdleHandler;
    bool FHasPerfCounter = false;
    int64_t FFrequency = 0;
    int64_t FLastTick = 0;
    int64_t FNow = 0;
    float FDelta = 0;
    float FElapsedSeconds = 0;
    int64_t FLastFPSTime = 0;
    int32_t FFPS = 0;
    int32_t FFrameCount = 0;
    bool FLowFPS = false;
    int32_t FSlowCount = 0;
    int32_t FFPSWarningFrames = 0;
    bool FEnabled = false;
    int32_t FTargetFPS = 0;
    int32_t FMinFPS = 0;
    int32_t FMaxFPS = 0;
    bool FLossyMode = false;
    /// Periods in clock counts; 64-bit so that fast clocks with low rates still fit.
    int64_t FTargetPeriod = 0;
    int64_t FMinPeriod = 0;
    int64_t FMaxPeriod = 0;
    int32_t FInterval = 0;
    /// The millisecond clock is unwrapped into a 64-bit count.
    uint32_t FLastMs = 0;
    int64_t FMsHigh = 0;
};
