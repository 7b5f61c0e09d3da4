// The SDL back end: key codes from SDL scancodes, keyboard and mouse from SDL events delivered by
// the application loop, controllers from SDL's virtual joysticks.
#include "Helpers.h"
#include "support/Support.h"

#include "dinput8/DInput8Sdl.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <map>

namespace {

using namespace dinput8;

// Tests the SDL back end from the key table up to whole devices. The key tests call the conversion
// function directly. The SdlInput tests load the back end, open a device, acquire it, deliver SDL
// events as the application loop would and then read the state. SdlJoysticks builds on that with
// virtual joysticks, which a test moves through its own SDL handle while the device under test
// reads them. Devices use background access with no window, except where the focus is what is
// being tested.
struct KeyCase {
    int scancode;
    BYTE code;
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, MapsScancodeToPcScanCode) {
    EXPECT_EQ(sdl::KeyCodeFromSdlScancode(GetParam().scancode), GetParam().code);
}

// Keys that share a code on the PC keyboard differ by the high bit: left Ctrl is 0x1D and right
// Ctrl 0x9D, keypad 7 is 0x47 and Home 0xC7. The last three cases are an unknown key, one past the
// table's end and a negative index, which all give 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(KeyCase{SDL_SCANCODE_ESCAPE, 0x01}, KeyCase{SDL_SCANCODE_1, 0x02},
                      KeyCase{SDL_SCANCODE_0, 0x0B}, KeyCase{SDL_SCANCODE_Q, 0x10},
                      KeyCase{SDL_SCANCODE_P, 0x19}, KeyCase{SDL_SCANCODE_RETURN, 0x1C},
                      KeyCase{SDL_SCANCODE_LCTRL, 0x1D}, KeyCase{SDL_SCANCODE_A, 0x1E},
                      KeyCase{SDL_SCANCODE_L, 0x26}, KeyCase{SDL_SCANCODE_LSHIFT, 0x2A},
                      KeyCase{SDL_SCANCODE_Z, 0x2C}, KeyCase{SDL_SCANCODE_M, 0x32},
                      KeyCase{SDL_SCANCODE_RSHIFT, 0x36}, KeyCase{SDL_SCANCODE_LALT, 0x38},
                      KeyCase{SDL_SCANCODE_SPACE, 0x39}, KeyCase{SDL_SCANCODE_F1, 0x3B},
                      KeyCase{SDL_SCANCODE_F10, 0x44}, KeyCase{SDL_SCANCODE_KP_7, 0x47},
                      KeyCase{SDL_SCANCODE_KP_0, 0x52}, KeyCase{SDL_SCANCODE_F11, 0x57},
                      KeyCase{SDL_SCANCODE_F12, 0x58}, KeyCase{SDL_SCANCODE_KP_ENTER, 0x9C},
                      KeyCase{SDL_SCANCODE_RCTRL, 0x9D}, KeyCase{SDL_SCANCODE_KP_DIVIDE, 0xB5},
                      KeyCase{SDL_SCANCODE_RALT, 0xB8}, KeyCase{SDL_SCANCODE_HOME, 0xC7},
                      KeyCase{SDL_SCANCODE_UP, 0xC8}, KeyCase{SDL_SCANCODE_PAGEUP, 0xC9},
                      KeyCase{SDL_SCANCODE_LEFT, 0xCB}, KeyCase{SDL_SCANCODE_RIGHT, 0xCD},
                      KeyCase{SDL_SCANCODE_END, 0xCF}, KeyCase{SDL_SCANCODE_DOWN, 0xD0},
                      KeyCase{SDL_SCANCODE_PAGEDOWN, 0xD1}, KeyCase{SDL_SCANCODE_INSERT, 0xD2},
                      KeyCase{SDL_SCANCODE_DELETE, 0xD3}, KeyCase{SDL_SCANCODE_UNKNOWN, 0},
                      KeyCase{SDL_NUM_SCANCODES, 0}, KeyCase{-1, 0}));

TEST(KeyTableWhole, NoTwoKeysShareACodeExceptTheKnownTwins) {
    std::map<BYTE, int> seen;
    int mapped = 0;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        const BYTE code = sdl::KeyCodeFromSdlScancode(sc);
        // Code 0 means that the scancode has no key, so these are not counted as sharing a code.
        if (!code) continue;
        ++mapped;
        // emplace keeps the first scancode when the code is already present, and it then points at
        // that entry, so the message can name both.
        auto [it, fresh] = seen.emplace(code, sc);
        // The "non-US hash" key sits where the backslash is; mute has two SDL names.
        if (!fresh) {
            EXPECT_TRUE(code == DIK_BACKSLASH || code == DIK_MUTE)
                << "scancodes " << it->second << " and " << sc << " share 0x" << std::hex
                << int(code);
        }
    }
    // Without this floor an empty table would pass, since the loop would find nothing to compare.
    EXPECT_GE(mapped, 100);
}

class SdlInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before CreateDirectInput, which returns an empty pointer while the entry
        // point is null.
        ASSERT_TRUE(LoadDirectInput());
        di = dit::CreateDirectInput();
        ASSERT_TRUE(di);
        // Runs until no message is left, so that events queued earlier do not mix with those the
        // test delivers.
        while (win::PumpMessage(false)) {
        }
    }
    void TearDown() override {
        di.Reset();
        // A test may install a query that refers to its own local variables, so it must not stay
        // in place after the test.
        SetFocusQuery(nullptr);
    }
    ComPtr<IDirectInput8> di;
    // Needs neither a window nor the focus, so OpenDevice can be given a null window.
    static constexpr DWORD kBackground = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
};

TEST_F(SdlInput, EntryPointIsEmptyUntilLoadedAndAfterFreed) {
    // The fixture's object is released before the back end it came from is freed.
    di.Reset();
    FreeDirectInput();
    EXPECT_EQ(DirectInput8Create, nullptr);
    EXPECT_FALSE(dit::CreateDirectInput());
    // Loading again after freeing must work, and it gives TearDown and later tests a loaded back
    // end.
    ASSERT_TRUE(LoadDirectInput());
    EXPECT_EQ(DirectInput8Create, &sdl::SdlDirectInput8Create);
    // Loading twice is allowed and also reports success.
    EXPECT_TRUE(LoadDirectInput());
    EXPECT_TRUE(dit::CreateDirectInput());
}

TEST_F(SdlInput, KeyboardFollowsKeyEvents) {
    auto kb = dit::OpenDevice(di.Get(), GUID_SysKeyboard, &c_dfDIKeyboard, nullptr, kBackground);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    // The two keys arrive as SDL scancodes and must show up at their PC codes, 0xC8 and 0x9D.
    zt::DeliverKey(SDL_SCANCODE_UP, true);
    zt::DeliverKey(SDL_SCANCODE_RCTRL, true);
    BYTE keys[256];
    ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(keys[k], (k == DIK_UP || k == DIK_RCONTROL) ? 0x80 : 0) << "key " << k;
    zt::DeliverKey(SDL_SCANCODE_UP, false);
    ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    EXPECT_EQ(keys[DIK_UP], 0);
    // Right Ctrl had no event since the last read, so it is still held: reading does not clear
    // keys.
    EXPECT_EQ(keys[DIK_RCONTROL], 0x80);
    zt::DeliverKey(SDL_SCANCODE_RCTRL, false);
    ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    EXPECT_EQ(keys[DIK_RCONTROL], 0);
}

TEST_F(SdlInput, MouseAccumulatesMotionAndWheelUntilRead) {
    auto mouse = dit::OpenDevice(di.Get(), GUID_SysMouse, &c_dfDIMouse, nullptr, kBackground);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    // The two motion events add up to 4 + 1 = 5 across and -2 - 1 = -3 down.
    e.motion.xrel = 4;
    e.motion.yrel = -2;
    zt::DeliverEvent(&e);
    e.motion.xrel = 1;
    e.motion.yrel = -1;
    zt::DeliverEvent(&e);
    // SDL_Event is a union, so it is cleared between kinds of event to keep motion values from
    // being read as wheel or button fields.
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 2;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    zt::DeliverEvent(&e);
    e.wheel.y = 1;
    // A flipped wheel counts with the opposite sign: 2 - 1 = 1 notch, which reads 120.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED; // the same notch reported reversed
    zt::DeliverEvent(&e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    // SDL numbers the right button 3, after the middle one, while DirectInput has it second, at
    // index 1.
    e.button.button = SDL_BUTTON_RIGHT;
    zt::DeliverEvent(&e);

    DIMOUSESTATE s;
    ASSERT_EQ(mouse->GetDeviceState(sizeof(s), &s), DI_OK);
    EXPECT_EQ(s.lX, 5);
    EXPECT_EQ(s.lY, -3);
    EXPECT_EQ(s.lZ, 120);
    EXPECT_EQ(s.rgbButtons[0], 0);
    EXPECT_EQ(s.rgbButtons[1], 0x80);

    // The event still names the right button from above; only its type changes.
    e.type = SDL_MOUSEBUTTONUP;
    zt::DeliverEvent(&e);
    ASSERT_EQ(mouse->GetDeviceState(sizeof(s), &s), DI_OK);
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.lY, 0);
    EXPECT_EQ(s.lZ, 0);
    EXPECT_EQ(s.rgbButtons[1], 0);
}

TEST_F(SdlInput, FocusLossOfTheWindowTakesAcquisitionFromForegroundDevices) {
    HWND window = win::CreateSdlWindow([](win::TMessage&) {}, "input", 0, 0, 64, 64);
    ASSERT_NE(window, nullptr);
    // The offscreen driver never gives a window the focus; this one has it until told otherwise.
    bool focused = true;
    // Captures by reference, so setting focused below changes the answer at once. Both variables
    // must outlive the query, which TearDown removes.
    SetFocusQuery([&](HWND w) { return w == window && focused; });
    auto kb = dit::OpenDevice(di.Get(), GUID_SysKeyboard, &c_dfDIKeyboard, window,
                              DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    auto bg = dit::OpenDevice(di.Get(), GUID_SysKeyboard, &c_dfDIKeyboard, window, kBackground);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    ASSERT_EQ(bg->Acquire(), DI_OK);
    // Held down before the focus goes, so that the later check can show it being released.
    zt::DeliverKey(SDL_SCANCODE_A, true);

    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The event carries SDL's own window number, which is how the loss finds the devices of this
    // window.
    e.window.windowID = SDL_GetWindowID(win::GetSdlWindow(window));
    zt::DeliverEvent(&e);
    BYTE keys[256];
    // The query still says focused at this point, so it is the event alone that took the
    // acquisition away.
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_INPUTLOST);
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
    ASSERT_EQ(bg->GetDeviceState(256, keys), DI_OK);
    EXPECT_EQ(keys[DIK_A], 0); // keys are released with the focus

    focused = false;
    // Now the query answers no, and Acquire is refused on that ground until focused is set again.
    EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO);
    focused = true;
    EXPECT_EQ(kb->Acquire(), DI_OK);
    EXPECT_EQ(kb->GetDeviceState(256, keys), DI_OK);

    // The devices refer to the window, so they are released before it is destroyed.
    kb.Reset();
    bg.Reset();
    win::DestroyWindow(window);
}

TEST_F(SdlInput, ForegroundDeviceOnAWindowWithoutFocusIsNotAcquired) {
    // No focus query is set in this test, so the answer comes from the back end itself, which
    // finds no focus on this window.
    HWND window = win::CreateMessageWindow([](win::TMessage&) {});
    auto kb = dit::OpenDevice(di.Get(), GUID_SysKeyboard, &c_dfDIKeyboard, window,
                              DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO);
    BYTE keys[256];
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
    kb.Reset();
    win::DestroyWindow(window);
}

// Virtual joysticks attached for one test and detached after it.
class SdlJoysticks : public SdlInput {
protected:
    void SetUp() override {
        SdlInput::SetUp();
        // Joysticks already attached to the machine are counted here, so that tests compare
        // against this number and not against zero.
        baseline = SDL_NumJoysticks();
    }
    void TearDown() override {
        // The test's handles are closed before their joysticks are detached.
        for (SDL_Joystick* j : handles) SDL_JoystickClose(j);
        // Goes from the highest index down, because detaching one joystick shifts the indices
        // after it. Real joysticks are left alone.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        SdlInput::TearDown();
    }
    // Attaches a virtual joystick and opens a handle of the test's own to move it.
    SDL_Joystick* Attach(int axes, int buttons, int hats) {
        const int index =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        handles.push_back(j);
        return j;
    }
    ComPtr<IDirectInputDevice8> Open(SDL_Joystick* j) {
        // Uses the instance ID, which stays with the joystick, and not the device index, which
        // changes as others come and go.
        return dit::OpenDevice(di.Get(), sdl::JoystickInstanceGuid(SDL_JoystickInstanceID(j)),
                               &c_dfDIJoystick, nullptr, kBackground);
    }
    static DIJOYSTATE Read(IDirectInputDevice8* dev) {
        DIJOYSTATE s;
        EXPECT_EQ(dev->Poll(), DI_OK);
        EXPECT_EQ(dev->GetDeviceState(sizeof(s), &s), DI_OK);
        return s;
    }
    int baseline = 0;
    std::vector<SDL_Joystick*> handles;
};

TEST_F(SdlJoysticks, EnumeratesAttachedControllersInSdlOrder) {
    EXPECT_EQ(dit::EnumControllers(di.Get()).size(), size_t(baseline));
    std::vector<GUID> expected;
    for (int n = 1; n <= 3; ++n) {
        SDL_Joystick* j = Attach(2, 4, 1);
        expected.push_back(sdl::JoystickInstanceGuid(SDL_JoystickInstanceID(j)));
        const std::vector<GUID> guids = dit::EnumControllers(di.Get());
        ASSERT_EQ(guids.size(), size_t(baseline + n));
        // Compares only the last n entries: joysticks present beforehand come first and new ones
        // are appended in the order they were attached.
        EXPECT_EQ(std::vector<GUID>(guids.end() - n, guids.end()), expected);
    }
    // The same order again, and the instance GUIDs open the devices.
    const std::vector<GUID> guids = dit::EnumControllers(di.Get());
    EXPECT_EQ(dit::EnumControllers(di.Get()), guids);
    for (const GUID& g : expected) {
        ComPtr<IDirectInputDevice8> dev;
        EXPECT_EQ(di->CreateDevice(g, dev.ReleaseAndGetAddressOf(), nullptr), DI_OK);
    }
    int calls = 0;
    di->EnumDevices(
        DI8DEVCLASS_GAMECTRL,
        [](const DIDEVICEINSTANCE*, void* ref) -> BOOL {
            ++*static_cast<int*>(ref);
            return DIENUM_STOP;
        },
        &calls, DIEDFL_ATTACHEDONLY);
    // At least three joysticks are attached by now, so a single call shows that DIENUM_STOP was
    // obeyed.
    EXPECT_EQ(calls, 1);
}

TEST_F(SdlJoysticks, CapabilitiesCountAxesButtonsAndHats) {
    SDL_Joystick* j = Attach(3, 40, 2);
    auto dev = Open(j);
    DIDEVCAPS caps;
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(dev->GetCapabilities(&caps), DI_OK);
    // The structure is eleven 4-byte fields, 44 bytes, and the call leaves the size as the caller
    // set it.
    EXPECT_EQ(caps.dwSize, 44u);
    EXPECT_EQ(caps.dwAxes, 3u);
    EXPECT_EQ(caps.dwButtons, 40u);
    EXPECT_EQ(caps.dwPOVs, 2u);
    EXPECT_TRUE(caps.dwFlags & DIDC_ATTACHED);
    // The low byte of dwDevType is the device type; the bits above it are masked off.
    EXPECT_EQ(caps.dwDevType & 0xFF, DI8DEVTYPE_GAMEPAD);
}

TEST_F(SdlJoysticks, AxesFollowRangeAndDeadZone) {
    SDL_Joystick* j = Attach(3, 2, 0);
    auto dev = Open(j);
    ASSERT_EQ(dev->Acquire(), DI_OK);
    // No range set: 0..65535, centred at rest.
    DIJOYSTATE s = Read(dev.Get());
    EXPECT_EQ(s.lX, 32767);
    EXPECT_EQ(s.lY, 32767);

    // Only the first two axes get records, so the third shows that a property set by offset leaves
    // other axes alone.
    for (DWORD offset : {DIJOFS_X, DIJOFS_Y}) {
        auto range = dit::RangeRecord(offset, -1000, 1000);
        ASSERT_EQ(dev->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
        auto dz = dit::DwordRecord(offset, 2000);
        ASSERT_EQ(dev->SetProperty(DIPROP_DEADZONE, &dz.diph), DI_OK);
    }
    SDL_JoystickSetVirtualAxis(j, 0, 32767);
    // Within the dead zone, which covers about 6553 of the travel either side of the centre, so lY
    // reads 0, the middle of -1000..1000.
    SDL_JoystickSetVirtualAxis(j, 1, -6000);
    SDL_JoystickSetVirtualAxis(j, 2, -32768);
    s = Read(dev.Get());
    EXPECT_EQ(s.lX, 1000);
    EXPECT_EQ(s.lY, 0);
    EXPECT_EQ(s.lZ, 0); // still 0..65535
    SDL_JoystickSetVirtualAxis(j, 0, -32768);
    // 19660 - 6553 = 13107 is half of the 26214 left outside the dead zone, hence 500.
    SDL_JoystickSetVirtualAxis(j, 1, 19660);
    s = Read(dev.Get());
    EXPECT_EQ(s.lX, -1000);
    EXPECT_EQ(s.lY, 500);
    EXPECT_EQ(s.lRx, 0); // no such axis
}

TEST_F(SdlJoysticks, ButtonsAndPointsOfView) {
    SDL_Joystick* j = Attach(2, 34, 1);
    auto dev = Open(j);
    ASSERT_EQ(dev->Acquire(), DI_OK);
    DIJOYSTATE s = Read(dev.Get());
    for (DWORD pov : s.rgdwPOV) EXPECT_EQ(pov, 0xFFFFFFFFu);
    for (BYTE b : s.rgbButtons) EXPECT_EQ(b, 0);

    SDL_JoystickSetVirtualButton(j, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(j, 31, SDL_PRESSED);
    // Index 33 lies beyond the 32 button slots of the state and must not disturb the others.
    SDL_JoystickSetVirtualButton(j, 33, SDL_PRESSED);
    // Angles run clockwise from up in hundredths of a degree, so each eighth of a turn adds 4500.
    // The centred hat comes last and has no angle.
    const std::pair<Uint8, DWORD> hats[] = {{SDL_HAT_UP, 0},
                                            {SDL_HAT_RIGHTUP, 4500},
                                            {SDL_HAT_RIGHT, 9000},
                                            {SDL_HAT_RIGHTDOWN, 13500},
                                            {SDL_HAT_DOWN, 18000},
                                            {SDL_HAT_LEFTDOWN, 22500},
                                            {SDL_HAT_LEFT, 27000},
                                            {SDL_HAT_LEFTUP, 31500},
                                            {SDL_HAT_CENTERED, 0xFFFFFFFF}};
    for (auto [hat, pov] : hats) {
        SDL_JoystickSetVirtualHat(j, 0, hat);
        s = Read(dev.Get());
        EXPECT_EQ(s.rgdwPOV[0], pov) << int(hat);
        EXPECT_EQ(s.rgdwPOV[1], 0xFFFFFFFFu);
    }
    // s is from the last hat position, so this also shows that the buttons stayed down through all
    // the hat changes.
    for (int b = 0; b < 32; ++b) EXPECT_EQ(s.rgbButtons[b], (b == 0 || b == 31) ? 0x80 : 0) << b;
}

TEST_F(SdlJoysticks, AutocentreIsRefusedWithoutAHapticDevice) {
    auto dev = Open(Attach(2, 2, 0));
    // The record is well formed, so the refusal comes from the virtual joystick having no haptic
    // device.
    auto centre = dit::DwordRecord(0, DIPROPAUTOCENTER_ON, DIPH_DEVICE);
    EXPECT_EQ(dev->SetProperty(DIPROP_AUTOCENTER, &centre.diph), DIERR_UNSUPPORTED);
}

TEST_F(SdlJoysticks, UnpluggedControllerFailsItsReads) {
    SDL_Joystick* j = Attach(2, 2, 0);
    auto dev = Open(j);
    ASSERT_EQ(dev->Acquire(), DI_OK);
    ASSERT_EQ(dev->Poll(), DI_OK);
    // Detaching takes a device index, so the loop below looks for the index whose instance ID
    // matches this one.
    const SDL_JoystickID id = SDL_JoystickInstanceID(j);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    // The first call after the loss reports it and the next finds the device unacquired, the same
    // order as with a lost focus.
    EXPECT_EQ(dev->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(dev->Poll(), DIERR_NOTACQUIRED);
    EXPECT_EQ(dev->Acquire(), DIERR_UNPLUGGED);
    ComPtr<IDirectInputDevice8> again;
    // The GUID is built from the ID of the detached joystick, so it no longer names a device that
    // can be created.
    EXPECT_EQ(
        di->CreateDevice(sdl::JoystickInstanceGuid(id), again.ReleaseAndGetAddressOf(), nullptr),
        DIERR_DEVICENOTREG);
}

} // namespace
