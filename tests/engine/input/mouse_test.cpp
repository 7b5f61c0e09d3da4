// The mouse over the scripted back end: motion directions, buttons, the wheel and the kept motion.
#include "InputTest.h"

#include <gtest/gtest.h>

using namespace it;

namespace {

// Moves the scripted mouse by relative steps and checks what each Update makes of them. A motion
// sets direction elements for that frame alone, and a direction counts as pressed only when the
// frame before did not have it. The mouse is enabled before the window opens, so the set-up
// includes it. States and the motion values are checked apart, since disabling the mouse clears
// the states but keeps the motion.
class MouseTest : public ScriptedFixture {
protected:
    void SetUp() override {
        ScriptedFixture::SetUp();
        mouse = input->Mouse();
        mouse->SetEnabled(true);
        Open();
    }
    void Frame(int dx, int dy) {
        script.MoveMouse(dx, dy);
        input->Update();
    }
    TMouse* mouse = nullptr;
};

TEST_F(MouseTest, MotionAndButtonsMakeTheStates) {
    script.SetMouseButton(0, true);
    // Right is 3 and up is 0, as a negative dy points up; the left button is 4.
    Frame(5, -3);
    EXPECT_EQ(mouse->States(), S({3, 0, 4}));
    EXPECT_EQ(mouse->Pressed(), S({3, 0, 4}));
    EXPECT_EQ(mouse->X(), 5);
    EXPECT_EQ(mouse->Y(), -3);
    EXPECT_EQ(mouse->Z(), 0);
    for (int b = 0; b < 4; ++b) {
        for (int other = 0; other < 4; ++other) script.SetMouseButton(other, other == b);
        Frame(0, 0);
        EXPECT_EQ(mouse->States(), S({4 + b})) << "button " << b;
        EXPECT_EQ(mouse->X(), 0);
        EXPECT_EQ(mouse->Y(), 0);
    }
}

TEST_F(MouseTest, MotionInOneDirectionOverSeveralFramesIsOnePress) {
    // Each row depends on the one before. In the fourth, left is still held from the third, so
    // only down is new; the still fifth row releases both, so the sixth presses right again.
    const struct {
        int dx, dy;
        TInputStates states, pressed;
    } frames[] = {
        {5, 0, S({3}), S({3})},     {3, 0, S({3}), S({})}, {-2, 0, S({2}), S({2})},
        {-1, 4, S({2, 1}), S({1})}, {0, 0, S({}), S({})},  {4, 1, S({3, 1}), S({3, 1})},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(std::to_string(f.dx) + ", " + std::to_string(f.dy));
        Frame(f.dx, f.dy);
        EXPECT_EQ(mouse->States(), f.states);
        EXPECT_EQ(mouse->Pressed(), f.pressed);
        EXPECT_EQ(mouse->X(), f.dx);
        EXPECT_EQ(mouse->Y(), f.dy);
    }
}

TEST_F(MouseTest, WheelAloneSetsNoElement) {
    script.TurnWheel(-2);
    input->Update();
    EXPECT_TRUE(mouse->States().Empty());
    // One notch is 120, so two notches back give -240.
    EXPECT_EQ(mouse->Z(), -240);
    input->Update();
    EXPECT_EQ(mouse->Z(), 0);
}

TEST_F(MouseTest, DisabledMouseKeepsItsLastMotion) {
    script.TurnWheel(1);
    Frame(7, -2);
    mouse->SetEnabled(false);
    // This motion must not be read, so the values stay those of the frame before.
    Frame(1, 1);
    EXPECT_TRUE(mouse->States().Empty());
    EXPECT_EQ(mouse->X(), 7);
    EXPECT_EQ(mouse->Y(), -2);
    EXPECT_EQ(mouse->Z(), 120);
}

TEST_F(MouseTest, FailedReadClearsTheMotion) {
    Frame(7, 2);
    script.LoseAcquisition("mouse");
    input->Update();
    EXPECT_TRUE(mouse->States().Empty());
    EXPECT_EQ(mouse->X(), 0);
    EXPECT_EQ(mouse->Y(), 0);
    // Acquired again by the failed read. The failed frame did not count as a release: motion to
    // the right is still no new press.
    Frame(3, 0);
    EXPECT_EQ(mouse->States(), S({3}));
    EXPECT_TRUE(mouse->Pressed().Empty());
}

} // namespace
