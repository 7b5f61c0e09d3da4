// The component over the SDL back end: game controllers from SDL's virtual joysticks, and the
// keyboard from key events delivered by the application loop.
#include "InputTest.h"
#include "support/Support.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

using namespace it;

namespace {

// Runs the input component over the SDL back end, with virtual joysticks standing for controllers
// and delivered key events for the keyboard. SetUp builds the form and the component but no
// window; a test attaches its controllers first and then calls form->Handle(), which sets the
// component up and finds them. After that the test moves an axis, button or key, calls Update for
// one frame and compares what the device objects report. TearDown deletes the form, and the
// component with it, before the joysticks it may have open go away.
class SdlInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dinput8::LoadDirectInput());
        // Offscreen windows never get the focus; foreground devices need it.
        dinput8::SetFocusQuery([](win::HWND) { return true; });
        // Drains the queue, so no message is pending when the controllers are counted. A skip or
        // failed assertion in SetUp still runs TearDown, which then deletes a null form.
        Pump();
        if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "controllers attached to this machine";
        form = vcl::Create<TInputForm>(nullptr);
        input = vcl::Create<TZarvoInput>(form);
    }
    void TearDown() override {
        delete form;
        for (SDL_Joystick* j : handles) SDL_JoystickClose(j);
        // Detaching a joystick shifts the indexes after it, so the loop runs from the last index
        // down and skips none.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        dinput8::SetFocusQuery(nullptr);
    }
    static void Pump() {
        while (win::PumpMessage(false)) {
        }
    }
    // Attaches a virtual joystick and keeps a handle of the test's own to move it.
    SDL_Joystick* Attach(int axes, int buttons) {
        const int index =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        handles.push_back(j);
        return j;
    }
    std::vector<int> Indexes() const {
        std::vector<int> out;
        for (const TJoystick* j : input->Joysticks()) out.push_back(j->DeviceIndex());
        return out;
    }

    TInputForm* form = nullptr;
    TZarvoInput* input = nullptr;
    std::vector<SDL_Joystick*> handles;
};

TEST_F(SdlInput, NoControllerLeavesJoystickAlone) {
    input->Joystick()->SetEnabled(true);
    int events = 0;
    input->OnJoystick = [&](vcl::TObject*) { ++events; };
    form->Handle();
    // DirectInput exists here, so the uninitialised Joystick below comes from the missing
    // controller and not from a failed set-up.
    ASSERT_NE(input->DirectInput(), nullptr);
    EXPECT_EQ(input->Joysticks(), std::vector<TJoystick*>{input->Joystick()});
    EXPECT_FALSE(input->Joystick()->Initialized());
    for (int frame = 0; frame < 3; ++frame) input->Update();
    EXPECT_EQ(events, 0);
}

TEST_F(SdlInput, OneObjectPerAttachedController) {
    for (int n = 0; n < 3; ++n) Attach(2, 4);
    form->Handle();
    // Joystick is disabled: the extra controllers copy that and stay uninitialised.
    EXPECT_EQ(Indexes(), (std::vector<int>{0, 1, 2}));
    for (const TJoystick* j : input->Joysticks()) EXPECT_FALSE(j->Initialized());

    // Enabling the first object does not reach the copies made for controllers 1 and 2; the
    // Initialize that follows makes them take the setting over. The second Initialize shows that
    // the list is not extended again.
    input->Joystick()->SetEnabled(true);
    input->Initialize();
    EXPECT_EQ(Indexes(), (std::vector<int>{0, 1, 2}));
    input->Initialize();
    EXPECT_EQ(Indexes(), (std::vector<int>{0, 1, 2}));
    for (const TJoystick* j : input->Joysticks()) {
        EXPECT_TRUE(j->Enabled());
        EXPECT_TRUE(j->Initialized());
        EXPECT_EQ(j->ButtonCount(), 4);
        EXPECT_EQ(j->AxesCount(), 2);
    }
    // Each object reads its own controller.
    SDL_JoystickSetVirtualButton(handles[2], 1, SDL_PRESSED);
    input->Update();
    EXPECT_TRUE(input->Joysticks()[0]->States().Empty());
    EXPECT_TRUE(input->Joysticks()[1]->States().Empty());
    // Elements 0 to 3 are the directions and buttons start at 4, so button 1 is element 5.
    EXPECT_EQ(input->Joysticks()[2]->States(), S({5}));
}

TEST_F(SdlInput, RangeAndDeadZoneReachTheController) {
    SDL_Joystick* stick = Attach(3, 2);
    input->Joystick()->SetEnabled(true);
    form->Handle();
    ASSERT_TRUE(input->Joystick()->Initialized());
    // Elements are up 0, down 1, left 2 and right 3. The dead zone is cut off and the rest
    // stretched over the range: for 19660 that is (19660 - 6553) / (32767 - 6553), about 0.5,
    // hence 500 of 1000.
    const struct {
        Sint16 x, y;
        int32_t lX, lY;
        TInputStates states;
    } cases[] = {
        {32767, 0, 1000, 0, S({3})},
        {6000, -6000, 0, 0, S({})}, // inside a fifth of the travel
        {-32768, -32768, -1000, -1000, S({2, 0})},
        {0, 19660, 0, 500, S({1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        SDL_JoystickSetVirtualAxis(stick, 0, c.x);
        SDL_JoystickSetVirtualAxis(stick, 1, c.y);
        input->Update();
        EXPECT_EQ(input->Joystick()->JoyState().lX, c.lX);
        EXPECT_EQ(input->Joystick()->JoyState().lY, c.lY);
        EXPECT_EQ(input->Joystick()->States(), c.states);
    }
    // A new range applies at once to the device.
    input->Joystick()->SetRangeX(10);
    SDL_JoystickSetVirtualAxis(stick, 0, -32768);
    input->Update();
    EXPECT_EQ(input->Joystick()->JoyState().lX, -10);
}

TEST_F(SdlInput, HeldArrowKeysFromKeyEvents) {
    form->Handle();
    ASSERT_TRUE(input->Keyboard()->Initialized());
    zt::DeliverKey(SDL_SCANCODE_LEFT, true);
    zt::DeliverKey(SDL_SCANCODE_UP, true);
    input->Update();
    EXPECT_EQ(input->Keyboard()->States(), S({0, 2}));
    // No event arrives between the two reads, so the held keys must come from kept state, and
    // Pressed is empty because nothing is new.
    input->Update();
    EXPECT_EQ(input->Keyboard()->States(), S({0, 2}));
    EXPECT_TRUE(input->Keyboard()->Pressed().Empty());
    zt::DeliverKey(SDL_SCANCODE_LEFT, false);
    zt::DeliverKey(SDL_SCANCODE_UP, false);
    input->Update();
    EXPECT_TRUE(input->Keyboard()->States().Empty());
}

} // namespace
