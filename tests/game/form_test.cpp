#include "Unit1.h"

#include "support/Support.h"
#include "vcl/Streaming.h"

#include <gtest/gtest.h>

using namespace vcl;

namespace {

class GameForm : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Reset();
        Application->Initialize();
        Application->CreateForm(Form1);
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
        Application->Reset();
    }
    zt::FakeClock clock;
    zt::PlatformRecorder recorder;
};

TEST_F(GameForm, ComesFromItsStoredSettings) {
    EXPECT_EQ(Application->MainForm, Form1);
    EXPECT_EQ(Form1->Name(), "Form1");
    EXPECT_EQ(Form1->Caption(), "Form1");
    EXPECT_EQ(Form1->Left, 363);
    EXPECT_EQ(Form1->Width(), 449);
    EXPECT_EQ(Form1->Color, clBtnFace);
    EXPECT_EQ(Form1->Font->Name, "MS Sans Serif");
    ASSERT_NE(Form1->ZarvoTimer, nullptr);
    EXPECT_EQ(Form1->ZarvoTimer->TargetFPS(), 2000);
    EXPECT_EQ(Form1->ZarvoTimer->MinFPS(), 2000);
    EXPECT_EQ(Form1->ZarvoTimer->MaxFPS(), 2000);
    EXPECT_EQ(Form1->ZarvoTimer->FPSWarningFrames(), 10);
    EXPECT_FALSE(Form1->ZarvoTimer->LossyMode());
    // FormCreate ran after the settings were applied: the timer is on and drives the idle loop.
    EXPECT_TRUE(Form1->ZarvoTimer->Enabled());
    EXPECT_EQ(Form1->ClientWidth(), 800);
    EXPECT_EQ(Form1->ClientHeight(), 600);
    ASSERT_TRUE(Application->OnIdle);
}

TEST_F(GameForm, TimerTicksCountFramesAndEscapeReleaseEndsTheProgram) {
    for (int i = 0; i < 3; ++i) {
        clock.Advance(5000);
        bool done = true;
        Application->OnIdle(Application, done);
        EXPECT_FALSE(done);
    }
    EXPECT_EQ(Form1->FrameCount, 3);

    uint16_t key = 'A';
    Form1->FormKeyUp(Form1, key, 0);
    EXPECT_FALSE(Application->Terminated());
    win::SendMessageA(Form1->Handle(), win::WM_KEYUP, 27, 0);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(Form1->ZarvoTimer->Enabled()); // FormClose disabled it
}

TEST_F(GameForm, WritesBackTheSettingsItWasMadeFrom) {
    TMemoryStream out;
    WriteComponent(out, *Form1);
    const std::string text = ObjectBinaryToText(out.Bytes());
    EXPECT_NE(text.find("object Form1: TForm1"), std::string::npos);
    EXPECT_NE(text.find("OnKeyUp = FormKeyUp"), std::string::npos);
    EXPECT_NE(text.find("object ZarvoTimer: TZarvoTimer"), std::string::npos);
    EXPECT_NE(text.find("OnTimer = ZarvoTimerTimer"), std::string::npos);
    EXPECT_NE(text.find("TargetFPS = 2000"), std::string::npos);
}

} // namespace
