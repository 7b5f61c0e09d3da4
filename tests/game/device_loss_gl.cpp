// Device-loss cycles on the OpenGL device with the game's scene: the frame after each restore
// matches the frame before the loss within the devices' conformance tolerance.
#include "GameFixture.h"

#include <SDL.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace vcl;
using namespace d3d8;

namespace {

TEST(GameOnOpenGL, DeviceLossCyclesKeepTheScene) {
    if (!win::HasDisplay()) GTEST_SKIP() << "no display";
    zt::PlatformRecorder recorder;
    dinput8::scripted::ScriptedInput input;
    input.SetWindowFocused(nullptr, true);
    Application->Reset();
    Application->Initialize();
    SetRandomizeSeed(true, 99);
    win::SetCursorPosHandler([] { return win::TPoint{200, 200}; });
    Application->CreateForm(Form1);
    ASSERT_TRUE(recorder.boxes.empty());
    TZarvoScreen* screen = Form1->ZarvoScreen;
    ASSERT_TRUE(screen->Active());
    Form1->Show();
    SDL_SetWindowInputFocus(win::GetSdlWindow(Form1->Handle()));
    // Focus arrives as window messages, so each pass pumps them before sleeping; 40 passes of 50
    // ms wait about two seconds at most.
    for (int i = 0; i < 40 && screen->Device()->TestCooperativeLevel() != D3D_OK; ++i) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A lost device here means the display gives the window no focus; restore it once.
    if (screen->Device()->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) screen->BeginScene();
    // GTEST_SKIP returns from the test at once, so the form has to be torn down before it.
    if (screen->Device()->TestCooperativeLevel() != D3D_OK) {
        TearDownGame();
        GTEST_SKIP() << "the display gives the window no focus";
    }
    int inits = 0;
    // The handler is copied before it is replaced, so the counting wrapper can still run the
    // form's own set-up on each restore.
    const TNotifyEvent original = screen->OnInit;
    screen->OnInit = [&](TObject* sender) {
        ++inits;
        original(sender);
    };
    auto grab = [&] {
        zt::Image img;
        EXPECT_EQ(ReadBackBuffer(screen->Device(), img.argb, img.width, img.height), 0);
        return img;
    };
    zt::StillFrame();
    const zt::Image before = grab();
    long memoryAt100 = 0;
    for (int c = 1; c <= 1000; ++c) {
        // Each cycle goes through a frame with the device lost, then a BeginScene that restores it
        // and opens no scene, hence no EndScene there. The override is lifted before StillFrame
        // draws.
        ForceDeviceState(screen->Device(), DeviceStateOverride::Lost);
        screen->BeginScene();
        screen->EndScene();
        ForceDeviceState(screen->Device(), DeviceStateOverride::NotReset);
        screen->BeginScene();
        ForceDeviceState(screen->Device(), DeviceStateOverride::None);
        // Exactly one OnInit per cycle: a call during the lost frame, or a missed restore, fails
        // in that cycle.
        ASSERT_EQ(inits, c);
        zt::StillFrame();
        if (c == 1 || c % 100 == 0) {
            ASSERT_TRUE(zt::ImagesMatch(grab(), before, "device-loss-gl", {2, 0.001})) << c;
        }
        // The baseline waits for cycle 100 so that start-up allocations don't count as growth.
        if (c == 100) memoryAt100 = zt::ResidentBytes();
    }
    const long growth = zt::ResidentBytes() - memoryAt100;
    std::printf("resident memory growth over 900 cycles: %ld bytes\n", growth);
    // 8 << 20 is 8,388,608 bytes, about 9,300 per cycle over 900 cycles; losing 10 KB per cycle
    // would reach 9,216,000 and fail.
    EXPECT_LT(growth, 8 << 20);
    TearDownGame();
}

} // namespace
