// The input component over the scripted back end: construction, set-up and tear-down, the frame
// read with its edge detection and events, the setters and the window hook.
#include "InputTest.h"

#include "input/ZarvoClass.h"

#include <gtest/gtest.h>

#include <climits>

using namespace it;
using namespace dinput8;

namespace {

// Drives the input component over a scripted DirectInput that records each call and lets a test
// set keys, buttons, controllers and failures. Most tests take the form and component from
// ScriptedFixture, call Open so that WM_CREATE sets the component up, change the script, call
// Update for one frame and compare the device states or the recorded calls. ClearCalls restarts
// the record, so counts and indexes after it cover later calls alone. The hook tests at the end
// build their own forms, because what is installed in WindowProc, and when, is what they check.
TEST(InputOwner, NeedsAFormUpTheOwnerChain) {
    scripted::ScriptedInput script;
    const auto expectNoForm = [](vcl::TComponent* owner) {
        try {
            vcl::Create<TZarvoInput>(owner);
            ADD_FAILURE() << "no exception";
        } catch (const vcl::Exception& e) {
            EXPECT_STREQ(e.what(), "ZarvoInput: No Form present!");
        }
    };
    expectNoForm(nullptr);
    vcl::TComponent loose(nullptr);
    vcl::TComponent* inner = vcl::Create<vcl::TComponent>(&loose);
    expectNoForm(inner);
    EXPECT_EQ(inner->ComponentCount(), 0); // the partly built component left its owner's list
    EXPECT_EQ(script.Calls().size(), 0u);

    // A non-form owner whose own owner is a form binds to that form and hooks its window.
    auto* form = vcl::Create<TInputForm>(nullptr);
    auto* holder = vcl::Create<vcl::TComponent>(form);
    auto* input = vcl::Create<TZarvoInput>(holder);
    EXPECT_EQ(input->Form(), form);
    EXPECT_EQ(input->WndProcHook()->Control(), form);
    form->Handle();
    EXPECT_TRUE(input->Initialized());
    EXPECT_TRUE(input->Keyboard()->Initialized());
    delete form;
    EXPECT_EQ(script.LiveDevices(), 0);
    EXPECT_EQ(script.LiveDirectInputs(), 0);
}

using InputComponent = ScriptedFixture;

// The keyboard alone starts enabled, and the joystick list already holds the component's own
// Joystick, so callers can use entry 0 before any set-up.
TEST_F(InputComponent, ConstructionValues) {
    EXPECT_EQ(input->Form(), form);
    EXPECT_FALSE(input->Initialized());
    EXPECT_EQ(input->DirectInput(), nullptr);
    ASSERT_EQ(input->Joysticks().size(), 1u);
    EXPECT_EQ(input->Joysticks()[0], input->Joystick());
    const TCustomInput* devices[] = {input->Keyboard(), input->Mouse(), input->Joystick()};
    for (const TCustomInput* d : devices) {
        EXPECT_EQ(d->Owner(), input);
        EXPECT_EQ(d->Enabled(), d == input->Keyboard());
        EXPECT_TRUE(d->ForegroundOnly());
        EXPECT_FALSE(d->Exclusive());
        EXPECT_FALSE(d->Initialized());
        EXPECT_EQ(d->Device(), nullptr);
        EXPECT_TRUE(d->States().Empty() && d->Pressed().Empty() && d->LastStates().Empty());
    }
    EXPECT_EQ(input->Keyboard()->Assigns(), TKeyboard::DefaultAssigns);
    EXPECT_TRUE(script.Calls().empty()); // nothing exists before the set-up
    // The devices are replaced only through their assign operation, which they do not provide.
    EXPECT_THROW(input->SetKeyboard(input->Keyboard()), vcl::EConvertError);
    EXPECT_THROW(input->SetMouse(nullptr), vcl::EConvertError);
}

TEST_F(InputComponent, UpdateBeforeInitializeReadsNothing) {
    int events = 0;
    input->OnKeyboard = [&](vcl::TObject*) { ++events; };
    // The key is down in the script, so empty states and a silent event show that Update did not
    // read at all, not that there was nothing to read.
    script.SetKey(DIK_UP, true);
    input->Update();
    EXPECT_TRUE(input->Keyboard()->States().Empty());
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(script.Calls().empty());
}

TEST_F(InputComponent, WindowCreationSetsUpKeyboardAndMouseThenAcquires) {
    input->Mouse()->SetEnabled(true);
    EXPECT_TRUE(script.Calls().empty()); // only stored before the set-up
    const win::HWND window = Open();
    EXPECT_TRUE(input->Initialized());
    EXPECT_NE(input->DirectInput(), nullptr);
    // The order is part of the check: each enabled device gets its format and cooperative level
    // before any device is acquired, and acquisition comes last for all of them together. The
    // disabled Joystick still looks for its controller but creates no device.
    const std::vector<std::string> expected = {
        "dinput Create",
        "keyboard CreateDevice",
        "keyboard SetDataFormat",
        "keyboard SetCooperativeLevel",
        "mouse CreateDevice",
        "mouse SetDataFormat",
        "mouse SetCooperativeLevel",
        "dinput EnumDevices", // counting the controllers
        "dinput EnumDevices", // Joystick looking for its controller: none
        "keyboard Acquire",
        "mouse Acquire",
    };
    EXPECT_EQ(Ops(), expected);
    EXPECT_EQ(script.Calls("keyboard", Op::SetDataFormat)[0].format, &c_dfDIKeyboard);
    EXPECT_EQ(script.Calls("mouse", Op::SetDataFormat)[0].format, &c_dfDIMouse);
    for (const char* device : {"keyboard", "mouse"}) {
        const Call c = script.Calls(device, Op::SetCooperativeLevel)[0];
        EXPECT_EQ(c.window, window);
        EXPECT_EQ(c.flags, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
        EXPECT_EQ(script.Calls(device, Op::Acquire)[0].result, DI_OK);
    }
    EXPECT_TRUE(input->Keyboard()->Initialized());
    EXPECT_TRUE(input->Mouse()->Initialized());
    EXPECT_FALSE(input->Joystick()->Initialized());
    EXPECT_EQ(input->Joysticks().size(), 1u);
}

TEST_F(InputComponent, GameSettingsLeaveMouseAndControllersAlone) {
    script.SetControllers(2);
    Open();
    EXPECT_TRUE(input->Keyboard()->Initialized());
    EXPECT_FALSE(input->Mouse()->Initialized());
    EXPECT_EQ(input->Mouse()->Device(), nullptr);
    // One object per controller, none of them set up.
    ASSERT_EQ(input->Joysticks().size(), 2u);
    for (TJoystick* j : input->Joysticks()) EXPECT_FALSE(j->Initialized());
    EXPECT_EQ(script.Count("mouse", Op::CreateDevice), 0);
    // The one live device is the keyboard; the two controller objects exist without a device
    // behind them.
    EXPECT_EQ(script.LiveDevices(), 1);
}

TEST_F(InputComponent, RepeatedInitializeAndFinalizeKeepNothingBehind) {
    input->Mouse()->SetEnabled(true);
    input->Joystick()->SetEnabled(true);
    script.SetControllers(3);
    Open();
    // Five devices are the keyboard, the mouse and three controllers. Further Initialize calls
    // must leave this number, the single DirectInput object and the three list entries as they
    // are.
    EXPECT_EQ(script.LiveDevices(), 5);
    input->Initialize();
    input->Initialize();
    EXPECT_EQ(script.LiveDevices(), 5);
    EXPECT_EQ(script.LiveDirectInputs(), 1);
    EXPECT_EQ(input->Joysticks().size(), 3u);

    script.ClearCalls();
    input->Finalize();
    EXPECT_FALSE(input->Initialized());
    EXPECT_EQ(input->DirectInput(), nullptr);
    // Finalize drops the objects made for the extra controllers and keeps the component's own
    // Joystick, so pointers taken from Joysticks() for the others do not outlive it.
    ASSERT_EQ(input->Joysticks().size(), 1u);
    EXPECT_EQ(input->Joysticks()[0], input->Joystick());
    EXPECT_FALSE(input->Joystick()->Initialized());
    EXPECT_EQ(script.LiveDevices(), 0);
    EXPECT_EQ(script.LiveDirectInputs(), 0);
    // Keyboard, mouse, then the controllers from the last one.
    const std::vector<std::string> expected = {"keyboard Unacquire",    "keyboard Release",
                                               "mouse Unacquire",       "mouse Release",
                                               "controller2 Unacquire", "controller2 Release",
                                               "controller1 Unacquire", "controller1 Release",
                                               "controller0 Unacquire", "controller0 Release"};
    EXPECT_EQ(Ops(), expected);
    input->Update();
    EXPECT_TRUE(input->Keyboard()->States().Empty());

    script.SetKey(DIK_UP, true);
    input->Initialize();
    input->Update();
    EXPECT_EQ(input->Keyboard()->States(), S({0}));
    delete form;
    // The form is gone already, and TearDown deletes this pointer again unless it is null.
    form = nullptr;
    EXPECT_EQ(script.LiveDevices(), 0);
    EXPECT_EQ(script.LiveDirectInputs(), 0);
}

TEST_F(InputComponent, WithoutDirectInputEverythingReadsEmpty) {
    struct Case {
        const char* name;
        bool noEntryPoint;
    };
    for (const Case c : {Case{"entry point missing", true}, Case{"creation refused", false}}) {
        SCOPED_TRACE(c.name);
        // The entry point is a global that other tests use too. It is put back right after
        // Initialize, before the first check.
        const PFN_DirectInput8Create saved = DirectInput8Create;
        if (c.noEntryPoint)
            DirectInput8Create = nullptr;
        else
            script.SetResult("dinput", Op::Create, DIERR_GENERIC);
        script.SetKey(DIK_UP, true);
        input->Initialize();
        DirectInput8Create = saved;
        script.SetResult("dinput", Op::Create, DI_OK);
        // Initialized tells that the set-up has run, not that it got a DirectInput object. Code
        // that needs the object has to test DirectInput() as well.
        EXPECT_TRUE(input->Initialized());
        EXPECT_EQ(input->DirectInput(), nullptr);
        EXPECT_FALSE(input->Keyboard()->Initialized());
        EXPECT_EQ(input->Joysticks().size(), 1u);
        input->Update();
        EXPECT_TRUE(input->Keyboard()->States().Empty());
        EXPECT_EQ(script.LiveDevices(), 0);
    }
}

TEST_F(InputComponent, RefusedSetUpStepLeavesTheDeviceUninitialised) {
    for (Op op : {Op::CreateDevice, Op::SetDataFormat, Op::SetCooperativeLevel}) {
        SCOPED_TRACE(scripted::OpName(op));
        script.SetResult("keyboard", op, DIERR_GENERIC);
        script.SetKey(DIK_UP, true);
        input->Initialize();
        EXPECT_FALSE(input->Keyboard()->Initialized());
        // A device that was created is kept until the next Finalize.
        EXPECT_EQ(input->Keyboard()->Device() != nullptr, op != Op::CreateDevice);
        script.ClearCalls();
        input->Update();
        EXPECT_TRUE(input->Keyboard()->States().Empty());
        // Update skips an uninitialised device without asking it for its state, although the key
        // is down in the script.
        EXPECT_EQ(script.Count("keyboard", Op::GetDeviceState), 0);
        // Finalize releases the half set-up device and the result goes back to DI_OK, so the next
        // step in the loop is refused on its own.
        input->Finalize();
        EXPECT_EQ(script.LiveDevices(), 0);
        script.SetResult("keyboard", op, DI_OK);
    }
}

TEST_F(InputComponent, LostInputIsAcquiredOnceAndReadAgain) {
    const win::HWND window = Open();
    script.SetKey(DIK_UP, true);
    input->Update();
    EXPECT_EQ(input->Keyboard()->States(), S({0}));

    // Another program takes the keyboard: one empty frame, one acquisition, then reads again.
    script.ClearCalls();
    script.LoseAcquisition("keyboard");
    // This frame's read fails with DIERR_INPUTLOST, the component acquires the keyboard once and
    // reports the frame as empty; it does not repeat the read within the same Update.
    input->Update();
    EXPECT_TRUE(input->Keyboard()->States().Empty());
    EXPECT_EQ(script.Calls("keyboard", Op::GetDeviceState)[0].result, DIERR_INPUTLOST);
    EXPECT_EQ(script.Count("keyboard", Op::Acquire), 1);
    // The failed read has left LastStates at {0}. Had it been cleared with States, the held key
    // would count as new here and Pressed would be {0}.
    input->Update();
    EXPECT_EQ(input->Keyboard()->States(), S({0}));
    EXPECT_TRUE(input->Keyboard()->Pressed().Empty()); // held throughout

    // The window loses the focus: the acquisition attempt is refused and later reads fail
    // without further attempts, until an activation.
    script.SetWindowFocused(window, false);
    script.ClearCalls();
    for (int frame = 0; frame < 3; ++frame) {
        input->Update();
        EXPECT_TRUE(input->Keyboard()->States().Empty());
    }
    EXPECT_EQ(script.Count("keyboard", Op::Acquire), 1);
    // Index 2 is the read of the third frame. DIERR_NOTACQUIRED, unlike DIERR_INPUTLOST, does not
    // trigger an Acquire, which keeps an unfocused window from retrying in each frame.
    EXPECT_EQ(script.Calls("keyboard", Op::GetDeviceState)[2].result, DIERR_NOTACQUIRED);
    script.SetWindowFocused(window, true);
    // The focus alone brings nothing back, since reads no longer try to acquire. The activation
    // message does it through the window hook.
    win::SendMessageA(window, win::WM_ACTIVATE, win::WA_CLICKACTIVE, 0);
    input->Update();
    EXPECT_EQ(input->Keyboard()->States(), S({0}));
}

// At run time Initialize would make the form's window. At design time it must return before that,
// and the keyboard's own Initialize, called directly, has to hold back as well.
TEST_F(InputComponent, DesignTimeCreatesNothing) {
    input->SetDesigning(true);
    input->Initialize();
    EXPECT_FALSE(input->Initialized());
    EXPECT_FALSE(form->HandleAllocated());
    input->Keyboard()->Initialize();
    EXPECT_TRUE(script.Calls().empty());
}

// ---- Reading and edge detection --------------------------------------------------------------

TEST_F(InputComponent, HeldKeyIsInStatesEveryFrameAndPressedOnce) {
    Open();
    script.SetKey(DIK_UP, true);
    for (int frame = 0; frame < 3; ++frame) {
        input->Update();
        EXPECT_EQ(input->Keyboard()->States(), S({0}));
        // Pressed is States without the LastStates of the read before: {0} without {} gives {0} in
        // the first frame, {0} without {0} gives {} afterwards. LastStates is renewed after that
        // step, so once Update returns it equals States.
        EXPECT_EQ(input->Keyboard()->Pressed(), frame == 0 ? S({0}) : S({}));
        EXPECT_EQ(input->Keyboard()->LastStates(), S({0}));
    }
    // Opposite directions are both reported; a new key is pressed while the old one is held.
    script.SetKey(DIK_DOWN, true);
    input->Update();
    EXPECT_EQ(input->Keyboard()->States(), S({0, 1}));
    // Here {0, 1} without {0} leaves {1}.
    EXPECT_EQ(input->Keyboard()->Pressed(), S({1}));
    // Released, then down again: a new press.
    script.ReleaseKeys();
    input->Update();
    EXPECT_TRUE(input->Keyboard()->States().Empty());
    EXPECT_TRUE(input->Keyboard()->LastStates().Empty());
    script.SetKey(DIK_UP, true);
    input->Update();
    EXPECT_EQ(input->Keyboard()->Pressed(), S({0}));
}

TEST_F(InputComponent, DefaultTableSlots) {
    Open();
    const struct {
        BYTE key;
        int element;
    } cases[] = {{DIK_UP, 0},     {DIK_DOWN, 1},    {DIK_LEFT, 2},
                 {DIK_RIGHT, 3},  {DIK_SPACE, 4},   {DIK_LCONTROL, 5},
                 {DIK_RETURN, 6}, {DIK_ESCAPE, 30}, {DIK_LMENU, 31}};
    for (const auto& c : cases) {
        // Each key is tried alone, so a code in the wrong slot shows up as a wrong element and not
        // as one more among several.
        script.ReleaseKeys();
        script.SetKey(c.key, true);
        input->Update();
        EXPECT_EQ(input->Keyboard()->States(), S({c.element})) << "key " << int(c.key);
    }
    // Every other key, and byte 0 that the slots with code 0 follow, is no slot of the table.
    script.ReleaseKeys();
    for (int k = 0; k < 256; ++k) script.SetKey(static_cast<BYTE>(k), true);
    // All 256 codes are set first and the nine assigned ones then released, which leaves the 247
    // codes that must not reach any slot.
    for (const auto& c : cases) script.SetKey(c.key, false);
    input->Update();
    EXPECT_TRUE(input->Keyboard()->States().Empty());
}

// Slots hold any int32 value, but a key read has 256 entries. Codes outside 0 to 255 must be
// stored unchanged and passed over when reading, never used as an index.
TEST_F(InputComponent, TableWithSharedAndOutOfRangeCodes) {
    TKeyboard* kb = input->Keyboard();
    TKeyboard::TAssigns table{};
    table[0] = DIK_A;
    table[1] = DIK_A; // two slots on one key go down and up together
    table[2] = -1;
    table[3] = 256;
    table[4] = INT32_MAX;
    table[5] = INT32_MIN;
    table[6] = 255;
    kb->SetAssigns(table);
    kb->SetSlotKey(32, DIK_B); // no such slot
    kb->SetSlotKey(-1, DIK_B);
    EXPECT_EQ(kb->SlotKey(32), 0);
    EXPECT_EQ(kb->SlotKey(-1), 0);
    // The two calls with slot numbers 32 and -1 have changed nothing, and reading such a slot
    // gives 0 instead of failing.
    EXPECT_EQ(kb->Assigns(), table);
    Open();
    script.SetKey(DIK_A, true);
    input->Update();
    EXPECT_EQ(kb->States(), S({0, 1}));
    for (int k = 0; k < 256; ++k) script.SetKey(static_cast<BYTE>(k), true);
    input->Update();
    // Slot 6 holds 255, the last valid code. Slots 2 to 5 are out of range, and slots 7 to 31 hold
    // 0 and stay out although code 0 was set down too.
    EXPECT_EQ(kb->States(), S({0, 1, 6}));
    script.SetKey(DIK_A, false);
    input->Update();
    EXPECT_EQ(kb->States(), S({6}));
    // A change of the table takes effect at the next read.
    kb->SetSlotKey(31, DIK_A);
    script.SetKey(DIK_A, true);
    input->Update();
    EXPECT_EQ(kb->States(), S({0, 1, 6, 31}));
    // The frame before had {6}, so {0, 1, 6, 31} without {6} leaves the three slots on DIK_A.
    EXPECT_EQ(kb->Pressed(), S({0, 1, 31}));
}

TEST_F(InputComponent, KeyHeldThroughANewSetUpIsNotPressedAgain) {
    Open();
    script.SetKey(DIK_LEFT, true);
    input->Update();
    EXPECT_EQ(input->Keyboard()->Pressed(), S({2}));
    input->Finalize();
    input->Update();
    EXPECT_TRUE(input->Keyboard()->States().Empty());
    // An Update without a device empties States but leaves LastStates at {2}. After the new set-up
    // Pressed is therefore {2} without {2}, and a restart of the devices causes no false key
    // press.
    EXPECT_EQ(input->Keyboard()->LastStates(), S({2}));
    input->Initialize();
    input->Update();
    EXPECT_EQ(input->Keyboard()->States(), S({2}));
    EXPECT_TRUE(input->Keyboard()->Pressed().Empty());
}

TEST_F(InputComponent, EventsFireOnEveryFrameWithAnInputDown) {
    input->Mouse()->SetEnabled(true);
    input->Joystick()->SetEnabled(true);
    // The ids name the controllers in the order of Joysticks(), and SetButton takes them to choose
    // which one to change.
    const std::vector<int> ids = script.SetControllers(2);
    Open();
    int keyboard = 0, mouse = 0, joystick = 0;
    input->OnKeyboard = [&](vcl::TObject* sender) {
        // The sender is the component and not the device that had the input, so a handler reaches
        // the device through the component.
        EXPECT_EQ(sender, input);
        ++keyboard;
    };
    input->OnMouse = [&](vcl::TObject* sender) {
        EXPECT_EQ(sender, input);
        ++mouse;
    };
    input->OnJoystick = [&](vcl::TObject* sender) {
        EXPECT_EQ(sender, input);
        ++joystick;
    };
    input->Update();
    EXPECT_EQ(keyboard + mouse + joystick, 0);

    script.SetKey(DIK_UP, true);
    for (int frame = 0; frame < 3; ++frame) input->Update();
    // The event repeats for as long as a key is down: three frames give three events. A handler
    // that wants a single reaction has to look at Pressed.
    EXPECT_EQ(keyboard, 3);
    script.SetKey(DIK_UP, false);
    input->Update();
    EXPECT_EQ(keyboard, 3);

    script.MoveMouse(2, 0);
    input->Update();
    input->Update(); // still
    // Mouse movement is relative, so it counts for the frame that reads it; the second Update
    // finds no motion and raises nothing.
    EXPECT_EQ(mouse, 1);

    // Only the first controller raises the event.
    script.SetButton(ids[1], 0, true);
    input->Update();
    // The second controller is read and its button 0 shows as element 4, yet OnJoystick stays
    // silent. Its input has to be polled from Joysticks().
    EXPECT_EQ(input->Joysticks()[1]->States(), S({4}));
    EXPECT_EQ(joystick, 0);
    script.SetButton(ids[0], 1, true);
    input->Update();
    input->Update();
    EXPECT_EQ(input->Joystick()->States(), S({5}));
    EXPECT_EQ(joystick, 2);
}

// ---- Setters ---------------------------------------------------------------------------------

TEST_F(InputComponent, CooperativeSettingsRecreateOnlyAnInitialisedDevice) {
    Open();
    TKeyboard* kb = input->Keyboard();
    script.ClearCalls();
    // Both values equal the current ones. A setter that did not compare first would release and
    // recreate a working device for nothing.
    kb->SetExclusive(false);
    kb->SetForegroundOnly(true);
    EXPECT_TRUE(script.Calls().empty());

    kb->SetExclusive(true);
    // The sequence ends with Acquire, so the keyboard works again at once and does not wait for
    // the next activation message.
    const std::vector<std::string> recreate = {
        "keyboard Unacquire",           "keyboard Release",
        "keyboard CreateDevice",        "keyboard SetDataFormat",
        "keyboard SetCooperativeLevel", "keyboard Acquire"};
    EXPECT_EQ(Ops(), recreate);
    EXPECT_EQ(script.Calls("keyboard", Op::SetCooperativeLevel)[0].flags,
              DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_TRUE(kb->Initialized());

    script.ClearCalls();
    kb->SetExclusive(false);
    kb->SetForegroundOnly(false);
    // Each of the two changes recreates the device, which gives two SetCooperativeLevel calls and
    // two Acquire calls. The last flags carry both new values.
    EXPECT_EQ(script.Calls("keyboard", Op::SetCooperativeLevel).back().flags,
              DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    EXPECT_EQ(script.Count("keyboard", Op::Acquire), 2);

    // On a device that is not set up the value waits for the next set-up.
    script.ClearCalls();
    input->Mouse()->SetExclusive(true);
    input->Mouse()->SetForegroundOnly(false);
    EXPECT_TRUE(script.Calls().empty());
    input->Mouse()->SetForegroundOnly(true);
    input->Mouse()->SetEnabled(true); // the component is initialised: set up and acquire now
    EXPECT_TRUE(input->Mouse()->Initialized());
    EXPECT_EQ(script.Calls("mouse", Op::SetCooperativeLevel)[0].flags,
              DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_EQ(script.Count("mouse", Op::Acquire), 1);
}

TEST_F(InputComponent, EnabledFinalisesAndSetsUp) {
    Open();
    TKeyboard* kb = input->Keyboard();
    script.SetKey(DIK_UP, true);
    input->Update();
    script.ClearCalls();
    kb->SetEnabled(false);
    EXPECT_EQ(Ops(), (std::vector<std::string>{"keyboard Unacquire", "keyboard Release"}));
    EXPECT_FALSE(kb->Initialized());
    input->Update();
    EXPECT_TRUE(kb->States().Empty());
    kb->SetEnabled(false);
    // The two calls are the Unacquire and Release from above; disabling a disabled device adds
    // none.
    EXPECT_EQ(script.Calls().size(), 2u);

    kb->SetEnabled(true);
    EXPECT_TRUE(kb->Initialized());
    // Enabling a device in an initialised component also acquires it, since no activation message
    // follows to do so.
    EXPECT_EQ(script.Count("keyboard", Op::Acquire), 1);
    input->Update();
    EXPECT_EQ(kb->States(), S({0}));
    EXPECT_TRUE(kb->Pressed().Empty()); // held through the disabled frames
    script.ClearCalls();
    kb->SetEnabled(true); // already set up
    EXPECT_TRUE(script.Calls().empty());
}

// ---- Window hook -----------------------------------------------------------------------------

TEST(InputHook, PreviousProcedureRunsFirstAndIsBackAfterDestruction) {
    scripted::ScriptedInput script;
    auto* form = vcl::Create<TInputForm>(nullptr);
    TZarvoInput* input = nullptr;
    std::vector<std::string> log;
    // This procedure is installed before the component exists, so the component's hook finds it as
    // the previous one. It notes the state before the hook has acted on the message, then passes
    // it to the form's own WndProc.
    form->WindowProc = [&](win::TMessage& m) {
        std::string entry = std::to_string(m.Msg);
        if (input) entry += input->Initialized() ? " initialised" : " built";
        entry += " acquires=" + std::to_string(script.Count("keyboard", Op::Acquire));
        log.push_back(entry);
        form->WndProc(m);
    };
    input = vcl::Create<TZarvoInput>(form);
    const win::HWND window = form->Handle();
    EXPECT_TRUE(input->Initialized());
    win::SendMessageA(window, win::WM_ACTIVATE, win::WA_ACTIVE, 0);
    win::SendMessageA(window, win::WM_USER, 0, 0);
    EXPECT_EQ(script.Count("keyboard", Op::Acquire), 2);
    // The numbers are WM_CREATE 1, WM_ACTIVATE 6 and WM_USER 1024. WM_CREATE is logged with 0
    // acquisitions and the hook then makes the first; WM_ACTIVATE is logged with 1 and the hook
    // makes the second; WM_USER sees 2 and adds none.
    EXPECT_EQ(log, (std::vector<std::string>{"1 built acquires=0", "6 initialised acquires=1",
                                             "1024 initialised acquires=2"}));

    delete input;
    // The logging procedure reads through this pointer, so it must be null before the next message
    // is sent.
    input = nullptr;
    log.clear();
    win::SendMessageA(window, win::WM_ACTIVATE, win::WA_ACTIVE, 0);
    win::SendMessageA(window, win::WM_CREATE, 0, 0);
    // Neither message sets anything up or acquires any more: the count stays at 2 for both.
    EXPECT_EQ(log, (std::vector<std::string>{"6 acquires=2", "1 acquires=2"}));
    EXPECT_EQ(script.LiveDirectInputs(), 0);
    delete form;
}

TEST(InputHook, HooksChainAndComeOffInReverseOrder) {
    auto* form = vcl::Create<TInputForm>(nullptr);
    std::vector<std::string> log;
    form->WindowProc = [&](win::TMessage&) { log.push_back("form"); };
    // Builds a handler that logs its name and then calls the procedure it replaced. The chain goes
    // on only because the handler makes that call; one that left it out would swallow the message.
    const auto hook = [&](const char* name) {
        return [&log, name](win::TMessage& m, const win::TWndMethod& old) {
            log.push_back(name);
            old(m);
        };
    };
    auto* first = new TWndProcControlClass(form, hook("first"));
    auto* second = new TWndProcControlClass(form, hook("second"));
    win::TMessage m;
    form->WindowProc(m);
    // Each hook puts itself in front of what it finds, so the last one installed sees a message
    // first.
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "form"}));
    // Out of order: the removed hook passes messages on untouched, and the first one removed
    // puts back what it found.
    delete first;
    log.clear();
    form->WindowProc(m);
    // Deleting first put the form's procedure back into WindowProc, which bypasses second as well
    // although it is still alive.
    EXPECT_EQ(log, (std::vector<std::string>{"form"}));
    // The procedure that second found was that of first, which is gone by now. Whatever this
    // deletion leaves in WindowProc must still lead to the form alone.
    delete second;
    log.clear();
    form->WindowProc(m);
    EXPECT_EQ(log, (std::vector<std::string>{"form"}));
    delete form;
}

// One window message and whether it has to make the component acquire its devices.
struct ActivationCase {
    win::UINT msg;
    win::WPARAM wParam;
    bool acquires;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter of a
// failed case in readable form.
void PrintTo(const ActivationCase& c, std::ostream* os) {
    *os << "message " << c.msg << ", wParam " << c.wParam;
}

// Test names within a suite must be unique and may hold only letters, digits and underscores. The
// wParam is written in decimal, so 0x10001 gives Activate_65537; a second message of the Other
// kind with the same wParam would clash.
std::string CaseName(const ::testing::TestParamInfo<ActivationCase>& info) {
    const char* name = info.param.msg == win::WM_ACTIVATE      ? "Activate"
                       : info.param.msg == win::WM_ACTIVATEAPP ? "ActivateApp"
                                                               : "Other";
    return std::string(name) + "_" + std::to_string(info.param.wParam);
}

class InputActivation : public ScriptedFixture,
                        public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(InputActivation, ActivationAcquiresEveryDevice) {
    input->Mouse()->SetEnabled(true);
    input->Joystick()->SetEnabled(true);
    script.SetControllers(2);
    const win::HWND window = Open();
    // The set-up has acquired the devices already; without this the recorded calls would hold
    // those acquisitions too.
    script.ClearCalls();
    win::SendMessageA(window, GetParam().msg, GetParam().wParam, 0);
    const std::vector<std::string> acquireAll = {"keyboard Acquire", "mouse Acquire",
                                                 "controller0 Acquire", "controller1 Acquire"};
    EXPECT_EQ(Ops(), GetParam().acquires ? acquireAll : std::vector<std::string>{});
}

// WM_ACTIVATE carries the activation state in the low word of wParam and the minimised flag in the
// high word. 0x10000 has low word 0 and is inactive although the value is not zero, while 0x10001
// has low word 1 and acquires, so the hook must test the low word alone.
INSTANTIATE_TEST_SUITE_P(
    Messages, InputActivation,
    ::testing::Values(ActivationCase{win::WM_ACTIVATE, win::WA_INACTIVE, false},
                      ActivationCase{win::WM_ACTIVATE, 0x10000, false}, // minimised, inactive
                      ActivationCase{win::WM_ACTIVATE, win::WA_ACTIVE, true},
                      ActivationCase{win::WM_ACTIVATE, win::WA_CLICKACTIVE, true},
                      ActivationCase{win::WM_ACTIVATE, 0x10001, true},
                      ActivationCase{win::WM_ACTIVATEAPP, 0, false},
                      ActivationCase{win::WM_ACTIVATEAPP, 1, true},
                      ActivationCase{win::WM_KEYUP, 1, false}),
    CaseName);

TEST_F(InputComponent, ComponentMadeAfterTheWindowWaitsForInitialize) {
    Open();
    // The window exists already and WM_CREATE will not come again, so this component's hook cannot
    // set it up by itself.
    auto* late = vcl::Create<TZarvoInput>(form);
    EXPECT_FALSE(late->Initialized());
    late->Initialize();
    EXPECT_TRUE(late->Keyboard()->Initialized());
    delete late; // hooks come off in reverse order
    // The one left is the keyboard of the fixture's own component, which the second component's
    // set-up and removal have not touched.
    EXPECT_EQ(script.LiveDevices(), 1);
}

TEST_F(InputComponent, InitializeBeforeTheWindowMakesItAndSetsUpOnce) {
    input->Initialize();
    EXPECT_TRUE(form->HandleAllocated());
    EXPECT_TRUE(input->Keyboard()->Initialized());
    // Initialize makes the window, and the WM_CREATE sent by that reaches the hook, which sets the
    // component up too. A single Create shows that the two paths together do the work once.
    EXPECT_EQ(script.Count("dinput", Op::Create), 1);
    EXPECT_EQ(script.LiveDevices(), 1);
}

} // namespace
