// The window-system layer on its own: clocks, window timers, rectangles, window coordinates,
// the cursor count, message boxes, the beep and exit through their replaceable handlers, and
// the frame report.
#include "win/FrameReport.h"
#include "win/Windows.h"

#include "support/Support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(Clocks, PerformanceCounterReadsTheReplacedClockUntilItIsRestored) {
    {
        zt::FakeClock clock(1'000);
        int64_t frequency = 0, count = 0;
        EXPECT_TRUE(win::QueryPerformanceFrequency(frequency));
        EXPECT_EQ(frequency, 1'000);
        clock.Set(42);
        EXPECT_TRUE(win::QueryPerformanceCounter(count));
        EXPECT_EQ(count, 42);
        clock.Advance(8);
        EXPECT_TRUE(win::QueryPerformanceCounter(count));
        EXPECT_EQ(count, 50);
    }
    // Restored: SDL's own counter, which runs forward.
    int64_t frequency = 0, first = 0, second = 0;
    EXPECT_TRUE(win::QueryPerformanceFrequency(frequency));
    EXPECT_EQ(frequency, static_cast<int64_t>(SDL_GetPerformanceFrequency()));
    EXPECT_TRUE(win::QueryPerformanceCounter(first));
    EXPECT_TRUE(win::QueryPerformanceCounter(second));
    EXPECT_GE(second, first);
}

TEST(Clocks, AFrequencyOfZeroMeansThereIsNoCounter) {
    win::SetPerformanceClock({0, [] { return int64_t{123}; }});
    int64_t frequency = -1, count = -1;
    EXPECT_FALSE(win::QueryPerformanceFrequency(frequency));
    EXPECT_EQ(frequency, 0);
    EXPECT_FALSE(win::QueryPerformanceCounter(count));
    EXPECT_EQ(count, -1); // left as it was
    win::SetPerformanceClock({});
}

TEST(Clocks, MillisecondClockIsReplaceableAndRestoresToSdlTicks) {
    win::DWORD now = 0xFFFF'FFF0u;
    win::SetMillisecondClock([&] { return now; });
    EXPECT_EQ(win::timeGetTime(), 0xFFFF'FFF0u);
    now += 0x20; // wraps as the 32-bit tick count does
    EXPECT_EQ(win::timeGetTime(), 0x10u);
    win::SetMillisecondClock(nullptr);
    const auto before = static_cast<win::DWORD>(SDL_GetTicks64());
    const win::DWORD t = win::timeGetTime();
    EXPECT_GE(t, before);
    EXPECT_LE(t, static_cast<win::DWORD>(SDL_GetTicks64()));
}

TEST(Clocks, TimePeriodRequestsNestAndEachEndUndoesOneBegin) {
    const int depth = win::TimePeriodDepth();
    EXPECT_EQ(win::timeBeginPeriod(1), 0u);
    EXPECT_EQ(win::timeBeginPeriod(1), 0u);
    EXPECT_EQ(win::TimePeriodDepth(), depth + 2);
    EXPECT_EQ(win::timeEndPeriod(1), 0u);
    EXPECT_EQ(win::TimePeriodDepth(), depth + 1);
    EXPECT_EQ(win::timeEndPeriod(1), 0u);
    EXPECT_EQ(win::TimePeriodDepth(), depth);
}

// A hidden message window that records the timer ids of the WM_TIMER it receives.
class WindowTimers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(win::EnsureSdlEvents());
        drain();
        wnd_ = win::CreateMessageWindow([this](win::TMessage& m) {
            if (m.Msg == win::WM_TIMER) ticks.push_back(m.WParam);
        });
    }
    void TearDown() override {
        win::DestroyWindow(wnd_);
        drain();
    }

    // Delivers every queued event, as the application loop does between frames.
    static void drain() {
        while (win::PumpMessage(false)) {
        }
    }
    // Queued timer events (SDL user events), without taking them.
    static int queued() {
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT);
    }
    // Waits until `n` timer events are queued; false after five seconds.
    static bool waitQueued(int n) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (queued() < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    win::HWND wnd_ = nullptr;
    std::vector<win::WPARAM> ticks;
};

TEST_F(WindowTimers, EachTimerHasAtMostOneMessagePendingAndLateTicksMerge) {
    ASSERT_EQ(win::SetTimer(wnd_, 1, 1, nullptr), 1u);
    ASSERT_EQ(win::SetTimer(wnd_, 2, 1, nullptr), 2u);
    ASSERT_TRUE(waitQueued(2));
    // Many more ticks pass while nobody reads messages: still one message per timer.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(queued(), 2);
    drain();
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NE(ticks[0], ticks[1]);
    // Once delivered, the timer posts again.
    ASSERT_TRUE(waitQueued(1));
    drain();
    EXPECT_GE(ticks.size(), 3u);
}

TEST_F(WindowTimers, SettingAnIdAgainReplacesItsTimer) {
    // The first would not tick for a minute; the second, with the same id, ticks every ms.
    ASSERT_EQ(win::SetTimer(wnd_, 5, 60'000, nullptr), 5u);
    ASSERT_EQ(win::SetTimer(wnd_, 5, 1, nullptr), 5u);
    ASSERT_TRUE(waitQueued(1));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(queued(), 1);
    drain();
    EXPECT_EQ(ticks, std::vector<win::WPARAM>{5});
}

TEST_F(WindowTimers, KillTimerStopsTheTimerAndDropsItsPendingMessage) {
    ASSERT_EQ(win::SetTimer(wnd_, 3, 1, nullptr), 3u);
    ASSERT_TRUE(waitQueued(1));
    EXPECT_TRUE(win::KillTimer(wnd_, 3));
    EXPECT_FALSE(win::KillTimer(wnd_, 3)); // no such timer any more
    std::this_thread::sleep_for(30ms);
    drain();
    EXPECT_TRUE(ticks.empty());
}

TEST_F(WindowTimers, DestroyingTheWindowStopsItsTimers) {
    ASSERT_EQ(win::SetTimer(wnd_, 4, 1, nullptr), 4u);
    ASSERT_TRUE(waitQueued(1));
    win::DestroyWindow(wnd_);
    EXPECT_FALSE(win::KillTimer(wnd_, 4));
    std::this_thread::sleep_for(30ms);
    drain();
    EXPECT_TRUE(ticks.empty());
}

TEST_F(WindowTimers, NoTimerWithoutAWindow) {
    win::HWND gone = win::CreateMessageWindow(nullptr);
    win::DestroyWindow(gone);
    EXPECT_EQ(win::SetTimer(gone, 1, 1, nullptr), 0u);
    EXPECT_EQ(win::SetTimer(nullptr, 1, 1, nullptr), 0u);
}

struct IntersectCase {
    const char* what;
    win::TRect a, b;
    bool overlap;
    win::TRect result; // emptied to all zeroes when they do not overlap
};

class IntersectRect : public ::testing::TestWithParam<IntersectCase> {};

TEST_P(IntersectRect, AsTheWindowSystemComputesIt) {
    const IntersectCase& c = GetParam();
    for (bool swapped : {false, true}) {
        win::TRect r{-7, -7, 7, 7}; // whatever was there before
        const win::BOOL got =
            swapped ? win::IntersectRect(r, c.b, c.a) : win::IntersectRect(r, c.a, c.b);
        EXPECT_EQ(got, c.overlap ? win::TRUE : win::FALSE) << c.what;
        EXPECT_EQ(r, c.result) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rects, IntersectRect,
    ::testing::Values(
        IntersectCase{"overlapping corners", {0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
        IntersectCase{"one inside the other", {0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
        IntersectCase{"the same", {1, 2, 3, 4}, {1, 2, 3, 4}, true, {1, 2, 3, 4}},
        IntersectCase{"one pixel in common", {0, 0, 10, 10}, {9, 9, 12, 12}, true, {9, 9, 10, 10}},
        IntersectCase{
            "negative coordinates", {-10, -10, 0, 0}, {-5, -20, 5, -2}, true, {-5, -10, 0, -2}},
        IntersectCase{"touching side by side", {0, 0, 10, 10}, {10, 0, 20, 10}, false, {}},
        IntersectCase{"touching one above the other", {0, 0, 10, 10}, {0, 10, 10, 20}, false, {}},
        IntersectCase{"apart", {0, 0, 10, 10}, {30, 30, 40, 40}, false, {}},
        IntersectCase{
            "overlapping columns, apart rows", {0, 0, 10, 10}, {5, 20, 15, 30}, false, {}},
        IntersectCase{"an empty one inside", {0, 0, 10, 10}, {5, 5, 5, 8}, false, {}},
        IntersectCase{"an inverted one", {0, 0, 10, 10}, {8, 8, 2, 2}, false, {}}));

TEST(Rectangles, EmptyWhenWidthOrHeightIsNotPositive) {
    EXPECT_FALSE(win::IsRectEmpty({0, 0, 1, 1}));
    EXPECT_TRUE(win::IsRectEmpty({}));
    EXPECT_TRUE(win::IsRectEmpty({0, 0, 0, 5}));
    EXPECT_TRUE(win::IsRectEmpty({0, 0, 5, 0}));
    EXPECT_TRUE(win::IsRectEmpty({5, 5, 2, 8}));
    EXPECT_EQ(win::Rect(2, 3, 10, 7).Width(), 8);
    EXPECT_EQ(win::Rect(2, 3, 10, 7).Height(), 4);
}

TEST(WindowCoordinates, ScreenToClientSubtractsTheWindowsPlace) {
    ASSERT_TRUE(win::EnsureSdlVideo()) << SDL_GetError();
    win::HWND wnd = win::CreateSdlWindow(nullptr, "coordinates", 100, 50, 200, 120);
    ASSERT_NE(wnd, nullptr) << SDL_GetError();
    int x = 0, y = 0;
    SDL_GetWindowPosition(win::GetSdlWindow(wnd), &x, &y);
    ASSERT_EQ(x, 100);
    ASSERT_EQ(y, 50);

    win::TPoint p{130, 70};
    EXPECT_TRUE(win::ScreenToClient(wnd, p));
    EXPECT_EQ(p, (win::TPoint{30, 20}));
    p = {40, 10}; // above and left of the window: negative client coordinates
    EXPECT_TRUE(win::ScreenToClient(wnd, p));
    EXPECT_EQ(p, (win::TPoint{-60, -40}));

    win::TRect client;
    EXPECT_TRUE(win::GetClientRect(wnd, client));
    EXPECT_EQ(client, (win::TRect{0, 0, 200, 120}));
    win::DestroyWindow(wnd);

    // A hidden message window has no place on the screen; the point is left alone.
    win::HWND hidden = win::CreateMessageWindow(nullptr);
    p = {5, 6};
    EXPECT_FALSE(win::ScreenToClient(hidden, p));
    EXPECT_FALSE(win::GetClientRect(hidden, client));
    EXPECT_EQ(p, (win::TPoint{5, 6}));
    win::DestroyWindow(hidden);
    EXPECT_FALSE(win::ScreenToClient(hidden, p));
}

TEST(Cursor, DisplayCountShowsTheCursorFromZeroUp) {
    win::ResetCursorDisplayCount();
    EXPECT_EQ(win::ShowCursor(win::FALSE), -1);
    EXPECT_EQ(win::ShowCursor(win::FALSE), -2);
    EXPECT_EQ(win::ShowCursor(win::TRUE), -1);
    EXPECT_EQ(win::ShowCursor(win::TRUE), 0);
    EXPECT_EQ(win::CursorDisplayCount(), 0);
    win::ResetCursorDisplayCount(3);
    EXPECT_EQ(win::ShowCursor(win::FALSE), 2);
    win::ResetCursorDisplayCount();
}

TEST(Handlers, MessageBoxesBeepsAndExitGoToTheHandlers) {
    zt::PlatformRecorder recorder;
    EXPECT_EQ(win::MessageBoxA(nullptr, "Disk full", "Save", win::MB_OK | win::MB_ICONERROR),
              win::IDOK);
    EXPECT_TRUE(win::MessageBeep(win::MB_ICONERROR));
    win::ExitProcess(3); // returns: the handler chose not to end the process
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "Disk full");
    EXPECT_EQ(recorder.boxes[0].caption, "Save");
    EXPECT_EQ(recorder.boxes[0].type, win::MB_OK | win::MB_ICONERROR);
    EXPECT_EQ(recorder.beeps, std::vector<win::UINT>{win::MB_ICONERROR});
    EXPECT_EQ(recorder.exitCodes, std::vector<win::UINT>{3});
}

TEST(Handlers, TheMessageBoxHandlersAnswerAndOwnerPassThrough) {
    win::HWND owner = win::CreateMessageWindow(nullptr);
    win::HWND seen = nullptr;
    win::SetMessageBoxHandler([&](win::HWND o, const std::string&, const std::string&, win::UINT) {
        seen = o;
        return win::IDCANCEL;
    });
    EXPECT_EQ(win::MessageBoxA(owner, "Quit?", "Game", win::MB_OKCANCEL), win::IDCANCEL);
    EXPECT_EQ(seen, owner);
    win::SetMessageBoxHandler(nullptr);
    win::DestroyWindow(owner);
}

TEST(Handlers, WithoutHandlersAndWithoutADisplayTheTextGoesToStandardError) {
    // The unit tests draw without a display (SDL's offscreen or dummy driver); with one, the box
    // would wait for a person.
    if (win::HasDisplay()) GTEST_SKIP() << "a display would show the message box";
    testing::internal::CaptureStderr();
    const int answer = win::MessageBoxA(nullptr, "No device", "Game", win::MB_OKCANCEL);
    win::MessageBeep(0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, win::IDOK);
    EXPECT_EQ(err, "Game: No device\n\a");
}

TEST(HandlersDeathTest, WithoutAHandlerExitEndsTheProcessWithTheCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(win::ExitProcess(7), ::testing::ExitedWithCode(7), "");
}

} // namespace

// The report's line: each phase's mean per frame, the rest being the frame's time outside them;
// with a page's steps measured, the rest splits into the step's and the browser's.
TEST(FrameReport, TheLineSharesTheFrameAmongThePhases) {
    using namespace win::frame_report;
    using ms = std::chrono::milliseconds;
    const std::chrono::steady_clock::duration phases[] = {ms(400), ms(200), ms(100), ms(900)};
    EXPECT_EQ(Line(100, ms(2000), phases, false),
              "frame report: 50.0 frames a second; per frame 20.00 ms: scene 4.00, drawing 2.00, "
              "present 1.00, the rest 13.00");
    EXPECT_EQ(Line(100, ms(2000), phases, true),
              "frame report: 50.0 frames a second; per frame 20.00 ms: scene 4.00, drawing 2.00, "
              "present 1.00, the rest of the step 2.00, between steps 11.00");
    EXPECT_EQ(Line(0, ms(2000), phases, true), "frame report: no frames");
}
