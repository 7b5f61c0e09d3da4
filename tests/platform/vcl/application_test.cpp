/*
 * Drives the global Application object through idle passes, exceptions, timers and form windows,
 * and checks a few win functions on their own. The fixture resets and initialises Application
 * before a test and resets it again afterwards, because it is one shared object. Messages reach a
 * window's handler directly through SendMessageA, or from the SDL queue or a timer once
 * ProcessMessages runs. A recorder collects message boxes and exit codes for the tests to compare.
 */
#include "vcl/Forms.h"

#include "support/Support.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace vcl;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Reset();
        Application->Initialize();
        // Handles whatever is already queued, so that a test's counts start with its own messages.
        Application->ProcessMessages();
    }
    void TearDown() override { Application->Reset(); }
    zt::PlatformRecorder recorder;
};

TEST_F(ApplicationTest, IdleRunsWhileDoneIsClearedAndTerminateEndsTheLoop) {
    int passes = 0;
    Application->OnIdle = [&](TObject* sender, bool& done) {
        EXPECT_EQ(sender, Application);
        EXPECT_TRUE(done); // the application offers Done = true on every idle pass
        done = false;      // keep the loop from waiting
        // The counter is raised before the comparison, so the fifth pass asks for the end and no
        // sixth may follow.
        if (++passes == 5) Application->Terminate();
    };
    Application->Run();
    EXPECT_EQ(passes, 5);
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(ApplicationTest, DoneLeftTrueWaitsForTheNextMessage) {
    int passes = 0;
    Application->OnIdle = [&](TObject*, bool&) { ++passes; };
    // A wake-up pushed from another thread after a while ends the wait.
    std::thread waker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Application->Terminate();
    });
    const auto start = std::chrono::steady_clock::now();
    Application->Run();
    waker.join();
    EXPECT_EQ(passes, 1);
    // The clock starts after the thread does, so the measured wait can be a little shorter than
    // its 50 ms sleep; the bound of 40 ms allows for that.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
}

TEST_F(ApplicationTest, ExceptionsReachHandleException) {
    int passes = 0;
    Application->OnIdle = [&](TObject*, bool& done) {
        done = false;
        // done is already false when this throws, so the loop must survive the exception and go
        // straight to pass 2, which ends it.
        if (++passes == 1) throw std::runtime_error("idle failed");
        Application->Terminate();
    };
    Application->Run();
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "idle failed.");
    EXPECT_EQ(recorder.boxes[0].caption, Application->Title());
    EXPECT_EQ(passes, 2);

    std::string seen;
    Application->OnException = [&](TObject*, const std::string& m) { seen = m; };
    try {
        throw Exception("custom");
    } catch (...) {
        // HandleException is given no exception, so it must be called inside the catch block,
        // while one is being handled. With OnException set the text arrives as thrown, without the
        // full stop the message box adds.
        Application->HandleException(nullptr);
    }
    EXPECT_EQ(seen, "custom");
}

TEST_F(ApplicationTest, ExeNameIsTheRunningExecutable) {
    const std::string exe = Application->ExeName();
    EXPECT_EQ(exe.front(), '/');
    EXPECT_EQ(ExtractFileName(exe), "test_platform_vcl");
}

TEST_F(ApplicationTest, WindowTimerMessagesArriveOnTheMainThreadAndMerge) {
    int count = 0;
    // Starts as the id of no thread, so the later comparison fails if the handler never ran.
    std::thread::id thread;
    win::HWND wnd = AllocateHWnd([&](win::TMessage& m) {
        if (m.Msg == win::WM_TIMER && m.WParam == 7) {
            ++count;
            thread = std::this_thread::get_id();
        }
    });
    ASSERT_EQ(win::SetTimer(wnd, 7, 5, nullptr), 7u);
    // Nobody reads messages for a while: the late timer messages merge into one.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Application->ProcessMessages();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(thread, std::this_thread::get_id());
    // Another 30 ms spans about six periods of 5 ms and again adds just one, so the timer keeps
    // running after a merged message.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Application->ProcessMessages();
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(win::KillTimer(wnd, 7));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Application->ProcessMessages();
    EXPECT_EQ(count, 2);
    // The handler holds references to count and thread, so the window goes before they leave
    // scope.
    DeallocateHWnd(wnd);
}

class TMessageForm : public TForm {
public:
    explicit TMessageForm(TComponent* owner) : TForm(owner) {}
    std::vector<uint32_t> messages;
};

TEST_F(ApplicationTest, FormWindowCreationKeysAndClose) {
    TMessageForm* form = nullptr;
    Application->CreateForm(form);
    EXPECT_EQ(Application->MainForm, form);
    EXPECT_FALSE(form->HandleAllocated());
    // Records each message and then passes it on to WndProc, without which the form would do none
    // of its own handling. It must be in place before Handle() is first called, because that call
    // creates the window and sends WM_CREATE.
    form->WindowProc = [form](win::TMessage& m) {
        form->messages.push_back(m.Msg);
        form->WndProc(m);
    };
    win::HWND h = form->Handle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(form->messages, std::vector<uint32_t>{win::WM_CREATE});

    uint16_t lastKey = 0;
    form->OnKeyUp = [&](TObject*, uint16_t& key, TShiftState) { lastKey = key; };
    win::SendMessageA(h, win::WM_KEYUP, 27, 0);
    EXPECT_EQ(lastKey, 27);

    // An SDL key release arrives as WM_KEYUP with the virtual-key code.
    SDL_Window* sdl = win::GetSdlWindow(h);
    if (sdl) {
        SDL_Event e{};
        e.type = SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(sdl);
        e.key.keysym.sym = SDLK_LEFT;
        e.key.keysym.scancode = SDL_SCANCODE_LEFT;
        SDL_PushEvent(&e);
        Application->ProcessMessages();
        EXPECT_EQ(lastKey, win::VK_LEFT);
    }

    TCloseAction seen = caNone;
    // The handler is offered caHide and answers caNone, which calls the close off: the application
    // keeps running although this is the main form.
    form->OnClose = [&](TObject*, TCloseAction& action) {
        seen = action;
        action = caNone;
    };
    form->Close();
    EXPECT_EQ(seen, caHide);
    EXPECT_FALSE(Application->Terminated());
    form->OnClose = nullptr;
    win::SendMessageA(h, win::WM_CLOSE, 0, 0);
    EXPECT_TRUE(Application->Terminated());
    delete form;
}

TEST_F(ApplicationTest, WindowProcHooksChainAndUnwindInReverse) {
    TMessageForm form(nullptr);
    win::HWND h = form.Handle();
    std::vector<std::string> order;
    auto hook = [&](const std::string& name) {
        win::TWndMethod old = form.WindowProc;
        form.WindowProc = [&order, name, old](win::TMessage& m) {
            order.push_back(name);
            old(m);
        };
        return old;
    };
    win::TWndMethod before1 = hook("first");
    win::TWndMethod before2 = hook("second");
    form.OnKeyUp = [&](TObject*, uint16_t&, TShiftState) { order.push_back("form"); };
    win::SendMessageA(h, win::WM_KEYUP, 65, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "form"}));
    // The hooks must come off in reverse. before2 holds the "first" hook and before1 the form's
    // own procedure, so restoring them the other way round would leave "first" installed.
    form.WindowProc = before2;
    form.WindowProc = before1;
    order.clear();
    win::SendMessageA(h, win::WM_KEYUP, 65, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"form"}));
}

TEST(Platform, CursorCountAndMessageBoxHandlers) {
    zt::PlatformRecorder recorder;
    win::ResetCursorDisplayCount(0);
    EXPECT_EQ(win::ShowCursor(win::FALSE), -1);
    EXPECT_EQ(win::ShowCursor(win::TRUE), 0);
    EXPECT_EQ(win::MessageBoxA(nullptr, "text", "Error", win::MB_OKCANCEL), win::IDOK);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].type, win::MB_OKCANCEL);
    // The call returns here: the recorder notes the code and the test goes on.
    win::ExitProcess(1);
    EXPECT_EQ(recorder.exitCodes, std::vector<win::UINT>{1});
}

TEST(Platform, IntersectRectBehavesAsTheOriginal) {
    win::TRect r;
    // The overlap takes the larger left and top, 5 and 5, and the smaller right and bottom, 10 and
    // 10.
    EXPECT_TRUE(win::IntersectRect(r, {0, 0, 10, 10}, {5, 5, 20, 20}));
    EXPECT_EQ(r, (win::TRect{5, 5, 10, 10}));
    // Touching edges do not intersect, and the result is emptied.
    EXPECT_FALSE(win::IntersectRect(r, {0, 0, 10, 10}, {10, 0, 20, 10}));
    EXPECT_EQ(r, win::TRect{});
    EXPECT_TRUE(win::IntersectRect(r, {0, 0, 10, 10}, {9, 9, 10, 10}));
    EXPECT_EQ(r, (win::TRect{9, 9, 10, 10}));
}

} // namespace
