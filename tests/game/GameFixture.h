// The game's form in a test: made from its stored settings with a seeded generator, a recording
// device with the reference device behind it, scripted input and a placed cursor.
#pragma once

#include "Unit1.h"

#include "d3d8/D3D8Extras.h"
#include "support/Image.h"
#include "support/RecordingDevice.h"
#include "support/ScriptedInput.h"
#include "support/Support.h"

#include <gtest/gtest.h>

namespace zt {

// The game's form made from its stored settings, with a seeded generator, a recording device
// with the reference device behind it, scripted input and a placed cursor.
class Game : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace vcl;
        Application->Reset();
        Application->Initialize();
        SetRandomizeSeed(true, 1234);
        win::SetCursorPosHandler([this] { return cursor; });
        input.SetWindowFocused(nullptr, true);
        Application->CreateForm(Form1);
        script.Clear();
    }
    void TearDown() override { TearDownGame(); }
    void Frame() { Form1->ZarvoTimerTimer(Form1->ZarvoTimer); }
    int DrawsDuring(void (TForm1::*pass)()) {
        script.Clear();
        (Form1->*pass)();
        return static_cast<int>(script.Calls("DrawPrimitive").size());
    }
    Image BackBuffer() {
        Image img;
        EXPECT_EQ(d3d8::ReadBackBuffer(InnerDevice(Form1->ZarvoScreen->Device()), img.argb,
                                       img.width, img.height),
                  0);
        return img;
    }

    FakeClock clock;
    PlatformRecorder recorder;
    DeviceScript script;
    RecordingDirect3D d3d{script};
    dinput8::scripted::ScriptedInput input;
    win::TPoint cursor{200, 200};
};

// Draws the scene as it stands, moving nothing: tiles, shadows, monsters, pointer and text.
inline void StillFrame() {
    TZarvoScreen* s = Form1->ZarvoScreen;
    s->Clear(0, 0, 0, 0);
    s->BeginScene();
    for (auto& row : Tiles)
        for (TTile* t : row) t->Draw();
    for (auto& row : Monsters)
        for (TMonster* m : row) {
            m->Shadow->Draw();
            m->Draw();
        }
    Finger->Draw();
    Form1->ZarvoBitmapFont->TextOut(40, 40, "FPS: 0", 0);
    s->EndScene();
}

} // namespace zt
