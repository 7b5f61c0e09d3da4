#include "timer/ZarvoTimer.h"

#include "support/Support.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vcl;

namespace {

// A timer on a fake 10 MHz clock, owned by a plain component, with a tick counter.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Reset();
        owner = new TComponent(nullptr);
        timer = Create<TZarvoTimer>(owner);
        timer->OnTimer = [this](TObject* sender) {
            EXPECT_EQ(sender, timer);
            ++ticks;
        };
    }
    void TearDown() override {
        delete owner;
        Application->Reset();
    }
    // One idle pass as the application would run it.
    bool Pass() {
        bool done = true;
        if (Application->OnIdle) Application->OnIdle(Application, done);
        return done;
    }
    void GameSettings() {
        timer->SetTargetFPS(2000);
        timer->SetMinFPS(2000);
        timer->SetMaxFPS(2000);
        timer->SetFPSWarningFrames(10);
    }

    zt::FakeClock clock{10'000'000};
    TComponent* owner = nullptr;
    TZarvoTimer* timer = nullptr;
    int ticks = 0;
};

TEST_F(TimerTest, ConstructionValues) {
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(timer->TargetFPS(), 0);
    EXPECT_EQ(timer->MinFPS(), 10);
    EXPECT_EQ(timer->MaxFPS(), 120);
    EXPECT_EQ(timer->FPSWarningFrames(), 10);
    EXPECT_EQ(timer->Frequency(), 10'000'000);
    EXPECT_EQ(timer->MinPeriod(), 1'000'000);
    EXPECT_EQ(timer->MaxPeriod(), 10'000'000 / 120);
    EXPECT_FALSE(Application->OnIdle);
}

TEST_F(TimerTest, GameSettingsGiveExactlyOneTargetFrame) {
    GameSettings();
    EXPECT_EQ(timer->TargetPeriod(), 5000);
    EXPECT_EQ(timer->MinPeriod(), 5000);
    EXPECT_EQ(timer->MaxPeriod(), 5000);
    timer->SetEnabled(true);
    ASSERT_TRUE(Application->OnIdle);
    clock.Advance(4999);
    EXPECT_FALSE(Pass()); // Done is cleared on every enabled pass
    EXPECT_EQ(ticks, 0);
    clock.Advance(1);
    Pass();
    EXPECT_EQ(ticks, 1);
    EXPECT_FLOAT_EQ(timer->Delta(), 1.0f);
    EXPECT_FLOAT_EQ(timer->ElapsedSeconds(), 0.0005f);
    // A slow frame is clamped to the same period.
    clock.Advance(123456);
    Pass();
    EXPECT_EQ(ticks, 2);
    EXPECT_FLOAT_EQ(timer->Delta(), 1.0f);
    EXPECT_FLOAT_EQ(timer->ElapsedSeconds(), 0.0005f);
}

TEST_F(TimerTest, FpsCountsTicksOfTheLastFullSecond) {
    GameSettings();
    timer->SetEnabled(true);
    for (int i = 0; i < 1999; ++i) {
        clock.Advance(5000);
        Pass();
    }
    EXPECT_EQ(timer->FPS(), 0);
    clock.Advance(5000); // exactly one second after enabling: closes the interval
    Pass();
    EXPECT_EQ(timer->FPS(), 1999); // this pass's tick counts toward the next interval
    EXPECT_EQ(ticks, 2000);
}

TEST_F(TimerTest, NoLimitsTickOnEveryPass) {
    timer->SetTargetFPS(0);
    timer->SetMaxFPS(0);
    timer->SetMinFPS(0);
    timer->SetEnabled(true);
    clock.Advance(250'000);
    Pass();
    EXPECT_EQ(ticks, 1);
    EXPECT_FLOAT_EQ(timer->Delta(), 0.025f);
    EXPECT_FLOAT_EQ(timer->ElapsedSeconds(), 0.025f);
    Pass();
    EXPECT_EQ(ticks, 2);
    EXPECT_FLOAT_EQ(timer->Delta(), 0.0f);
}

TEST_F(TimerTest, TheTighterOfTargetAndMaxWins) {
    timer->SetTargetFPS(60);
    timer->SetMaxFPS(120);
    timer->SetEnabled(true);
    clock.Advance(10'000'000 / 120);
    Pass();
    EXPECT_EQ(ticks, 0);
    clock.Advance(10'000'000 / 60 - 10'000'000 / 120);
    Pass();
    EXPECT_EQ(ticks, 1);

    timer->SetMaxFPS(30);
    clock.Advance(10'000'000 / 60);
    Pass();
    EXPECT_EQ(ticks, 1);
    clock.Advance(10'000'000 / 30 - 10'000'000 / 60);
    Pass();
    EXPECT_EQ(ticks, 2);
    EXPECT_NEAR(timer->Delta(), 2.0f, 0.001f);
}

// Between ticks the timer tells the loop when the next one is due (the later of its two bounds),
// so that the loop can sleep until then; a pass that ticks asks for nothing.
TEST_F(TimerTest, BetweenTicksTheLoopIsToldWhenTheNextIsDue) {
    struct Case {
        int32_t target, max;
        int64_t period; // clock counts from the last tick to the next
    };
    const Case cases[] = {
        {60, 120, 10'000'000 / 60},
        {200, 120, 10'000'000 / 120},
        {0, 50, 10'000'000 / 50},
        {25, 0, 10'000'000 / 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " " + std::to_string(c.max));
        timer->SetEnabled(false);
        timer->SetTargetFPS(c.target);
        timer->SetMaxFPS(c.max);
        timer->SetEnabled(true);
        const int64_t start = clock.Now();
        clock.Advance(c.period / 3);
        Application->Step(); // one pass of the loop that never waits
        ASSERT_TRUE(Application->IdleUntilAsked().has_value());
        EXPECT_EQ(*Application->IdleUntilAsked(), start + c.period);
        clock.Advance(c.period);
        const int before = ticks;
        Application->Step();
        EXPECT_EQ(ticks, before + 1);
        EXPECT_FALSE(Application->IdleUntilAsked().has_value());
    }
}

// The real loop at a low rate: it sleeps between ticks instead of going round thousands of times.
TEST(TimerLoop, TheLoopSleepsBetweenTicks) {
    Application->Reset();
    int passes = 0;
    Application->OnIdle = [&passes](TObject*, bool&) { ++passes; }; // chained by the timer
    auto* owner = new TComponent(nullptr);
    auto* timer = Create<TZarvoTimer>(owner);
    int ticks = 0;
    timer->OnTimer = [&ticks](TObject*) {
        if (++ticks == 6) Application->Terminate();
    };
    timer->SetTargetFPS(50);
    timer->SetEnabled(true);
    Application->Run();
    EXPECT_EQ(ticks, 6);
    // Spinning would pass some thousands of times in the 100 ms; waiting, a few times a tick.
    EXPECT_LT(passes, 6 * 6) << passes;
    delete owner;
    Application->Reset();
}

TEST_F(TimerTest, SlowPassesRaiseLowFps) {
    timer->SetTargetFPS(100);
    timer->SetMinFPS(50);
    timer->SetMaxFPS(0);
    timer->SetEnabled(true);
    // Exactly the minimum period is not slow.
    clock.Advance(timer->MinPeriod());
    Pass();
    EXPECT_EQ(timer->SlowCount(), 0);
    EXPECT_FALSE(timer->LowFPS());
    for (int i = 1; i <= 12; ++i) {
        clock.Advance(timer->MinPeriod() + 1);
        Pass();
        EXPECT_EQ(timer->LowFPS(), i >= 10) << "pass " << i;
        EXPECT_LE(timer->SlowCount(), 9);
    }
    clock.Advance(1);
    Pass();
    EXPECT_FALSE(timer->LowFPS());
    EXPECT_EQ(timer->SlowCount(), 0);
}

TEST_F(TimerTest, WarningFramesZeroOrOneRaiseAtOnce) {
    for (int frames : {0, 1}) {
        timer->SetEnabled(false);
        timer->SetFPSWarningFrames(frames);
        timer->SetTargetFPS(100);
        timer->SetMinFPS(50);
        timer->SetEnabled(true);
        clock.Advance(timer->MinPeriod() + 1);
        Pass();
        EXPECT_TRUE(timer->LowFPS()) << frames;
    }
}

TEST_F(TimerTest, MinAboveTargetStillTicks) {
    timer->SetTargetFPS(50);
    timer->SetMinFPS(100);
    timer->SetMaxFPS(0);
    timer->SetEnabled(true);
    clock.Advance(10'000'000);
    Pass();
    EXPECT_EQ(ticks, 1);
    EXPECT_FLOAT_EQ(timer->Delta(), 1.0f);
}

TEST_F(TimerTest, EnablingTwiceDoesNotRestartAndReEnablingDoes) {
    GameSettings();
    timer->SetEnabled(true);
    clock.Advance(5000);
    Pass();
    clock.Advance(3000);
    timer->SetEnabled(true); // unchanged: no restart
    clock.Advance(2000);
    Pass();
    EXPECT_EQ(ticks, 2);

    timer->SetEnabled(false);
    EXPECT_FALSE(Application->OnIdle);
    clock.Advance(100'000);
    timer->SetEnabled(true);
    clock.Advance(4999);
    Pass();
    EXPECT_EQ(ticks, 2); // measured from the moment of re-enabling
    clock.Advance(1);
    Pass();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(timer->FPS(), 0);
}

TEST_F(TimerTest, OnTimerAssignedLateProducesNoTicksUntilReselected) {
    timer->OnTimer = nullptr;
    timer->SetEnabled(true);
    EXPECT_FALSE(Application->OnIdle);
    timer->OnTimer = [this](TObject*) { ++ticks; };
    EXPECT_FALSE(Application->OnIdle);
    timer->SetLossyMode(false); // writing LossyMode re-selects even when unchanged
    EXPECT_TRUE(Application->OnIdle);
}

TEST_F(TimerTest, ExceptionInOnTimerSkipsTheRestOfThePass) {
    GameSettings();
    bool throwNext = true;
    bool savedCalled = false;
    delete owner;
    Application->Reset();
    Application->OnIdle = [&](TObject*, bool&) { savedCalled = true; };
    owner = new TComponent(nullptr);
    timer = Create<TZarvoTimer>(owner);
    GameSettings();
    timer->OnTimer = [&](TObject*) {
        ++ticks;
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("boom");
        }
    };
    timer->SetEnabled(true);
    clock.Advance(5000);
    EXPECT_THROW(Pass(), std::runtime_error);
    EXPECT_FALSE(savedCalled);
    clock.Advance(5000);
    Pass();
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(savedCalled);
    // LastTick was not advanced by the failed pass: the next tick measured 10000 counts,
    // clamped to the period.
    EXPECT_FLOAT_EQ(timer->Delta(), 1.0f);
}

TEST_F(TimerTest, WindowTimerModeIntervalAndSource) {
    timer->SetTargetFPS(50);
    EXPECT_EQ(timer->Interval(), 20);
    timer->SetTargetFPS(2000);
    EXPECT_EQ(timer->Interval(), 0);
    timer->SetTargetFPS(50);
    timer->SetLossyMode(true);
    timer->SetEnabled(true);
    EXPECT_FALSE(Application->OnIdle);
    // A timer message delivers a tick every time, whatever the clock says.
    clock.Advance(10'000'000 / 50 * 3);
    win::SendMessageA(timer->Handle(), win::WM_TIMER, 1, 0);
    EXPECT_EQ(ticks, 1);
    EXPECT_NEAR(timer->Delta(), 3.0f, 1e-6f);
    win::SendMessageA(timer->Handle(), win::WM_TIMER, 1, 0);
    EXPECT_EQ(ticks, 2);
    timer->SetEnabled(false);
    win::SendMessageA(timer->Handle(), win::WM_TIMER, 1, 0);
    EXPECT_EQ(ticks, 2);
}

TEST_F(TimerTest, WindowTimerExceptionGoesToTheApplication) {
    std::string reported;
    Application->OnException = [&](TObject*, const std::string& m) { reported = m; };
    timer->SetTargetFPS(50);
    timer->SetLossyMode(true);
    timer->OnTimer = [](TObject*) { throw Exception("late frame"); };
    timer->SetEnabled(true);
    win::SendMessageA(timer->Handle(), win::WM_TIMER, 1, 0);
    EXPECT_EQ(reported, "late frame");
}

TEST(TimerClock, MillisecondClockWithoutPerformanceCounter) {
    Application->Reset();
    win::SetPerformanceClock({0, [] { return int64_t(0); }});
    uint32_t ms = 0xFFFFFFF0u; // about to wrap
    win::SetMillisecondClock([&] { return ms; });
    const int depth = win::TimePeriodDepth();
    {
        TComponent owner(nullptr);
        auto* timer = Create<TZarvoTimer>(&owner);
        EXPECT_EQ(timer->Frequency(), 1000);
        EXPECT_EQ(win::TimePeriodDepth(), depth + 1);
        int ticks = 0;
        timer->OnTimer = [&](TObject*) { ++ticks; };
        timer->SetTargetFPS(100);
        timer->SetMaxFPS(0);
        timer->SetEnabled(true);
        ms += 0x20; // across the wrap
        bool done = true;
        Application->OnIdle(Application, done);
        EXPECT_EQ(ticks, 1);
        EXPECT_FLOAT_EQ(timer->ElapsedSeconds(), 0.032f);
        // Rates above 1000 give a zero period: Delta counts clock counts instead of dividing by 0.
        timer->SetTargetFPS(2000);
        ms += 3;
        Application->OnIdle(Application, done);
        EXPECT_EQ(ticks, 2);
        EXPECT_FLOAT_EQ(timer->Delta(), 3.0f);
    }
    EXPECT_EQ(win::TimePeriodDepth(), depth);
    win::SetPerformanceClock({});
    win::SetMillisecondClock(nullptr);
    Application->Reset();
}

TEST(TimerDesign, DesigningSkipsRunTimeWork) {
    Application->Reset();
    TComponent owner(nullptr);
    owner.SetDesigning(true);
    auto* timer = Create<TZarvoTimer>(&owner);
    EXPECT_EQ(timer->Handle(), nullptr);
    EXPECT_EQ(timer->Frequency(), 0);
    EXPECT_EQ(timer->MinFPS(), 10);
    timer->OnTimer = [](TObject*) {};
    timer->SetEnabled(true);
    EXPECT_FALSE(Application->OnIdle);
}

} // namespace
