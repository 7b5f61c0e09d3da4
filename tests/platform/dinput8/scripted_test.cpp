// The device layer driven by the scripted back end: what devices report, the acquisition rules,
// property records and argument checks. The rules live in code both back ends share.
#include "Helpers.h"

#include "support/ScriptedInput.h"

#include <gtest/gtest.h>

namespace {

using namespace dinput8;
using dinput8::scripted::Op;

// Any non-null handle will do: the scripted focus query answers for it.
HWND FakeWindow(uintptr_t n) {
    // FakeWindow(1) is the handle value 16. n must not be 0, which would give the null handle that
    // foreground levels refuse.
    return reinterpret_cast<HWND>(n * 16);
}

// Gives a test a scripted back end, a DirectInput object made through it and one window handle.
// The tests change the simulated hardware through script, then check what the devices answer and
// what the call log recorded.
class ScriptedTest : public ::testing::Test {
protected:
    // Must stay declared before di. Its constructor swaps the entry point that the initializer of
    // di calls, and since members are destroyed in reverse order, di lets go of its object before
    // the script puts the old entry point back.
    scripted::ScriptedInput script;
    ComPtr<IDirectInput8> di = dit::CreateDirectInput();
    HWND window = FakeWindow(1);

    // The default level ties the device to the focus of the fixture's window, so tests that take
    // the focus away see it lose its acquisition. Pass DISCL_BACKGROUND to avoid that.
    ComPtr<IDirectInputDevice8> Keyboard(DWORD flags = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) {
        return dit::OpenDevice(di.Get(), GUID_SysKeyboard, &c_dfDIKeyboard, window, flags);
    }
    ComPtr<IDirectInputDevice8> Mouse(DWORD flags = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) {
        return dit::OpenDevice(di.Get(), GUID_SysMouse, &c_dfDIMouse, window, flags);
    }
    // The id is the one AttachController returned. The log and SetResult use a name instead: the
    // first controller attached is "controller0".
    ComPtr<IDirectInputDevice8> Controller(int id,
                                           DWORD flags = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) {
        return dit::OpenDevice(di.Get(), script.ControllerGuid(id), &c_dfDIJoystick, window, flags);
    }
    // Polls before reading and expects both calls to succeed, so it suits acquired controllers
    // only. Tests of lost or missing acquisition call Poll themselves.
    static DIJOYSTATE ReadJoy(IDirectInputDevice8* dev) {
        DIJOYSTATE s;
        EXPECT_EQ(dev->Poll(), DI_OK);
        EXPECT_EQ(dev->GetDeviceState(sizeof(s), &s), DI_OK);
        return s;
    }
};

TEST_F(ScriptedTest, KeyboardReportsHeldKeysWithTheHighBit) {
    ASSERT_TRUE(di);
    auto kb = Keyboard();
    ASSERT_EQ(kb->Acquire(), DI_OK);
    // The keys go down after Acquire and show in the next read without a Poll.
    script.SetKey(DIK_UP, true);
    script.SetKey(DIK_LCONTROL, true);
    BYTE keys[256];
    ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    // Compares all 256 bytes, so a key that also marked a neighbouring entry would fail here.
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(keys[k], (k == DIK_UP || k == DIK_LCONTROL) ? 0x80 : 0) << "key " << k;
    // Byte 0 belongs to no key.
    script.SetKey(0, true);
    script.SetKey(DIK_UP, false);
    ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    EXPECT_EQ(keys[0], 0);
    EXPECT_EQ(keys[DIK_UP], 0);
}

TEST_F(ScriptedTest, MouseAccumulatesWhileAcquiredAndResetsOnEachRead) {
    auto mouse = Mouse();
    script.MoveMouse(50, 50); // before acquisition: lost
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    script.MoveMouse(3, -1);
    // The two moves add up: 3 + 2 = 5 across and -1 - 2 = -3 down. One wheel notch counts 120, so
    // the turn by -1 reads -120.
    script.MoveMouse(2, -2);
    script.TurnWheel(-1);
    script.SetMouseButton(0, true);
    // Index 3 is the last button slot of DIMOUSESTATE. Slots 1 and 2 are checked below to stay
    // clear.
    script.SetMouseButton(3, true);
    DIMOUSESTATE s;
    ASSERT_EQ(mouse->GetDeviceState(sizeof(s), &s), DI_OK);
    EXPECT_EQ(s.lX, 5);
    EXPECT_EQ(s.lY, -3);
    EXPECT_EQ(s.lZ, -120);
    EXPECT_EQ(s.rgbButtons[0], 0x80);
    EXPECT_EQ(s.rgbButtons[1], 0);
    EXPECT_EQ(s.rgbButtons[2], 0);
    EXPECT_EQ(s.rgbButtons[3], 0x80);

    // Nothing moved since the last read, so the three motion fields must be back at zero.
    ASSERT_EQ(mouse->GetDeviceState(sizeof(s), &s), DI_OK);
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.lY, 0);
    EXPECT_EQ(s.lZ, 0);
    EXPECT_EQ(s.rgbButtons[0], 0x80); // buttons are states, not motion

    // Motion while unacquired is not kept for the next acquisition.
    ASSERT_EQ(mouse->Unacquire(), DI_OK);
    script.MoveMouse(7, 7);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // Two notches after the new acquisition read 2 * 120 = 240, while lX stays 0 because the move
    // by 7 came between the two acquisitions.
    script.TurnWheel(2);
    ASSERT_EQ(mouse->GetDeviceState(sizeof(s), &s), DI_OK);
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.lZ, 240);
}

TEST_F(ScriptedTest, RecordsTheSetUpOfADevice) {
    auto kb = Keyboard(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    kb->Acquire();
    kb->Unacquire();
    // Drops the only reference, which puts the Release entry in the log. It has to happen before
    // the log is read below.
    kb.Reset();

    std::vector<std::string> seen;
    // Joins device and operation into text such as "keyboard.Acquire", so one comparison covers
    // both the set of calls and their order. The leading "dinput.Create" comes from the fixture's
    // own di.
    for (const auto& c : script.Calls()) seen.push_back(c.device + "." + scripted::OpName(c.op));
    EXPECT_EQ(seen, (std::vector<std::string>{"dinput.Create", "keyboard.CreateDevice",
                                              "keyboard.SetDataFormat",
                                              "keyboard.SetCooperativeLevel", "keyboard.Acquire",
                                              "keyboard.Unacquire", "keyboard.Release"}));
    const auto coop = script.Calls("keyboard", Op::SetCooperativeLevel);
    ASSERT_EQ(coop.size(), 1u);
    // DISCL_NONEXCLUSIVE is 2 and DISCL_FOREGROUND is 4, together 6.
    EXPECT_EQ(coop[0].flags, 0x6u);
    EXPECT_EQ(coop[0].window, window);
    // The log keeps the format's address, so this checks that the very object passed in arrived.
    EXPECT_EQ(script.Calls("keyboard", Op::SetDataFormat)[0].format, &c_dfDIKeyboard);
    EXPECT_EQ(script.LiveDevices(), 0);
    // The fixture's di is still held here. Its Reset below brings the count to 0.
    EXPECT_EQ(script.LiveDirectInputs(), 1);
    di.Reset();
    EXPECT_EQ(script.LiveDirectInputs(), 0);
}

TEST_F(ScriptedTest, ForcedResultsFailTheOperationWithoutEffect) {
    // The forced result stays in place until another one is set for the same device and operation,
    // so creation is put back to DI_OK after the check.
    script.SetResult("keyboard", Op::CreateDevice, DIERR_DEVICENOTREG);
    ComPtr<IDirectInputDevice8> dev;
    EXPECT_EQ(di->CreateDevice(GUID_SysKeyboard, dev.ReleaseAndGetAddressOf(), nullptr),
              DIERR_DEVICENOTREG);
    EXPECT_FALSE(dev);
    script.SetResult("keyboard", Op::CreateDevice, DI_OK);

    const int id = script.AttachController();
    script.SetResult("controller0", Op::GetCapabilities, DIERR_GENERIC);
    auto joy = Controller(id);
    DIDEVCAPS caps;
    // A wrong dwSize is refused with DIERR_INVALIDPARAM, so it is filled in correctly to make the
    // forced DIERR_GENERIC the answer under test.
    caps.dwSize = sizeof(caps);
    EXPECT_EQ(joy->GetCapabilities(&caps), DIERR_GENERIC);
    // The log holds the result the caller got, forced ones included.
    EXPECT_EQ(script.Calls("controller0", Op::GetCapabilities)[0].result, DIERR_GENERIC);

    // The name "dinput" stands for the entry point itself. The fixture's di already exists, so
    // only the new creation fails, and the helper hands back an empty pointer.
    script.SetResult("dinput", Op::Create, DIERR_GENERIC);
    EXPECT_FALSE(dit::CreateDirectInput());
}

TEST_F(ScriptedTest, EnumeratesControllersInAttachOrderUntilStopped) {
    // A fresh script has no controllers attached.
    EXPECT_TRUE(dit::EnumControllers(di.Get()).empty());
    const std::vector<int> ids = script.SetControllers(3);
    const std::vector<GUID> guids = dit::EnumControllers(di.Get());
    ASSERT_EQ(guids.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(guids[i], script.ControllerGuid(ids[i]));
    // A second enumeration must give the same GUIDs in the same order.
    EXPECT_EQ(dit::EnumControllers(di.Get()), guids);

    // The callback is a plain function pointer, so its lambda cannot capture and reaches the
    // counter through the ref argument. With three controllers attached, a count of 1 proves that
    // DIENUM_STOP ended the walk.
    int calls = 0;
    di->EnumDevices(
        DI8DEVCLASS_GAMECTRL,
        [](const DIDEVICEINSTANCE*, void* ref) -> BOOL {
            ++*static_cast<int*>(ref);
            return DIENUM_STOP;
        },
        &calls, DIEDFL_ATTACHEDONLY);
    EXPECT_EQ(calls, 1);

    // Removing the middle controller must leave the other two with their GUIDs and their order.
    script.DetachController(ids[1]);
    EXPECT_EQ(dit::EnumControllers(di.Get()),
              (std::vector<GUID>{script.ControllerGuid(ids[0]), script.ControllerGuid(ids[2])}));
}

TEST_F(ScriptedTest, ControllerReportsCapabilitiesAndState) {
    scripted::ControllerDesc desc;
    desc.axes = 3;
    // More buttons than the 32 slots of DIJOYSTATE: the capabilities still report all 40, though a
    // read can show only the first 32.
    desc.buttons = 40;
    desc.povs = 1;
    const int id = script.AttachController(desc);
    auto joy = Controller(id);
    DIDEVCAPS caps;
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(joy->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwAxes, 3u);
    EXPECT_EQ(caps.dwButtons, 40u);
    EXPECT_EQ(caps.dwPOVs, 1u);

    ASSERT_EQ(joy->Acquire(), DI_OK);
    DIJOYSTATE s = ReadJoy(joy.Get());
    // Default range 0..65535: centred sticks read its middle; missing axes read 0.
    EXPECT_EQ(s.lX, 32767);
    EXPECT_EQ(s.lZ, 32767);
    // With three axes lX, lY and lZ exist, and lRx is the first field without an axis behind it.
    EXPECT_EQ(s.lRx, 0);
    // A centred point of view and a missing one read alike, so this holds for the one the
    // controller has and for the rest.
    for (DWORD pov : s.rgdwPOV) EXPECT_EQ(pov, 0xFFFFFFFFu);

    script.SetAxis(id, 0, 32767);
    script.SetAxis(id, 1, -32768);
    script.SetButton(id, 0, true);
    script.SetButton(id, 31, true);
    // Button 35 has no slot in the state. Pressing it must neither fail the read nor show up in
    // another field.
    script.SetButton(id, 35, true);
    script.SetPov(id, 0, 9000);
    // Full right on axis 0 reads the top of the default range, 65535, and the lowest raw value on
    // axis 1 reads 0. The angle is in hundredths of a degree, so 9000 is 90 degrees.
    s = ReadJoy(joy.Get());
    EXPECT_EQ(s.lX, 65535);
    EXPECT_EQ(s.lY, 0);
    EXPECT_EQ(s.rgbButtons[0], 0x80);
    EXPECT_EQ(s.rgbButtons[1], 0);
    EXPECT_EQ(s.rgbButtons[31], 0x80);
    EXPECT_EQ(s.rgdwPOV[0], 9000u);
    EXPECT_EQ(s.rgdwPOV[1], 0xFFFFFFFFu);
}

TEST_F(ScriptedTest, RangeAndDeadZoneRecordsShapeTheAxes) {
    const int id = script.AttachController();
    auto joy = Controller(id);
    ASSERT_EQ(joy->Acquire(), DI_OK);
    // Both properties are accepted while the device is acquired. The loop logs four records in the
    // order X range, X dead zone, Y range, Y dead zone, which the indices into props below rely
    // on.
    for (DWORD offset : {DIJOFS_X, DIJOFS_Y}) {
        auto range = dit::RangeRecord(offset, -1000, 1000);
        EXPECT_EQ(joy->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
        auto dz = dit::DwordRecord(offset, 2000);
        EXPECT_EQ(joy->SetProperty(DIPROP_DEADZONE, &dz.diph), DI_OK);
    }
    script.SetAxis(id, 0, 32767);
    script.SetAxis(id, 1, 6000); // under a fifth of the travel
    DIJOYSTATE s = ReadJoy(joy.Get());
    EXPECT_EQ(s.lX, 1000);
    EXPECT_EQ(s.lY, 0);
    script.SetAxis(id, 0, -32768);
    // A dead zone of 2000 out of 10000 takes a fifth of the travel, about 6553. That leaves 32767
    // - 6553 = 26214, and 19660 - 6553 = 13107 is half of it, so the range 0..1000 reads 500.
    script.SetAxis(id, 1, 19660); // 60% of the travel: halfway through what the dead zone leaves
    s = ReadJoy(joy.Get());
    EXPECT_EQ(s.lX, -1000);
    EXPECT_EQ(s.lY, 500);

    const auto props = script.Calls("controller0", Op::SetProperty);
    ASSERT_EQ(props.size(), 4u);
    EXPECT_EQ(props[0].property, DIPROP_RANGE);
    // A range record is the 16-byte header plus two 4-byte limits, 24 bytes. A DWORD record adds
    // one 4-byte value, 20 bytes.
    EXPECT_EQ(props[0].header.dwSize, 24u);
    EXPECT_EQ(props[0].header.dwHeaderSize, 16u);
    EXPECT_EQ(props[0].header.dwObj, 0u);
    EXPECT_EQ(props[0].header.dwHow, DIPH_BYOFFSET);
    EXPECT_EQ(props[0].min, -1000);
    EXPECT_EQ(props[0].max, 1000);
    EXPECT_EQ(props[1].property, DIPROP_DEADZONE);
    EXPECT_EQ(props[1].header.dwSize, 20u);
    EXPECT_EQ(props[1].value, 2000u);
    // The last record is the dead zone of lY, which starts at byte 4 of the state.
    EXPECT_EQ(props[3].header.dwObj, 4u);
}

TEST_F(ScriptedTest, RefusedPropertyRecordsChangeNothing) {
    const int id = script.AttachController(); // two axes, no haptic device
    auto joy = Controller(id);
    // Both lambdas build a well-formed record and return the answer of SetProperty, so each line
    // below varies one argument. Records with a damaged header are made by hand further down.
    auto setRange = [&](DWORD offset, LONG lo, LONG hi, DWORD how = DIPH_BYOFFSET) {
        auto r = dit::RangeRecord(offset, lo, hi, how);
        return joy->SetProperty(DIPROP_RANGE, &r.diph);
    };
    auto setDword = [&](REFGUID prop, DWORD offset, DWORD value, DWORD how = DIPH_BYOFFSET) {
        auto r = dit::DwordRecord(offset, value, how);
        return joy->SetProperty(prop, &r.diph);
    };
    EXPECT_EQ(setRange(DIJOFS_X, 0, 0), DIERR_INVALIDPARAM); // an empty range
    EXPECT_EQ(setRange(DIJOFS_X, 5, -5), DIERR_INVALIDPARAM);
    EXPECT_EQ(setRange(1, -10, 10), DIERR_OBJECTNOTFOUND);        // inside lX
    EXPECT_EQ(setRange(DIJOFS_Z, -10, 10), DIERR_OBJECTNOTFOUND); // an axis it lacks
    EXPECT_EQ(setRange(DIJOFS_POV(0), -10, 10), DIERR_OBJECTNOTFOUND);
    EXPECT_EQ(setRange(DIJOFS_BUTTON(3), -10, 10), DIERR_OBJECTNOTFOUND);
    EXPECT_EQ(setRange(4, -10, 10, DIPH_DEVICE), DIERR_INVALIDPARAM); // object must be 0
    // Dead zones run up to 10000, the whole travel: 10001 is one too many and 10000 on the next
    // line is accepted.
    EXPECT_EQ(setDword(DIPROP_DEADZONE, DIJOFS_X, 10001), DIERR_INVALIDPARAM);
    EXPECT_EQ(setDword(DIPROP_DEADZONE, DIJOFS_Y, 10000), DI_OK);
    // The record is in order, but this controller has no haptic device, so the property itself is
    // refused.
    EXPECT_EQ(setDword(DIPROP_AUTOCENTER, 0, DIPROPAUTOCENTER_ON, DIPH_DEVICE), DIERR_UNSUPPORTED);
    // Autocentring belongs to the whole device. Addressing it by offset is a bad argument and
    // answers DIERR_INVALIDPARAM, not the DIERR_UNSUPPORTED of the line above.
    EXPECT_EQ(setDword(DIPROP_AUTOCENTER, 0, 1, DIPH_BYOFFSET), DIERR_INVALIDPARAM);
    DIPROPRANGE bad = dit::RangeRecord(DIJOFS_X, -10, 10);
    bad.diph.dwHeaderSize = 20;
    EXPECT_EQ(joy->SetProperty(DIPROP_RANGE, &bad.diph), DIERR_INVALIDPARAM);
    bad = dit::RangeRecord(DIJOFS_X, -10, 10);
    // 20 is the size of a DWORD record, so it does not match the property even though the header
    // is sound.
    bad.diph.dwSize = 20;
    EXPECT_EQ(joy->SetProperty(DIPROP_RANGE, &bad.diph), DIERR_INVALIDPARAM);
    EXPECT_EQ(joy->SetProperty(DIPROP_RANGE, nullptr), DIERR_INVALIDPARAM);

    // lX kept the default range; lY's dead zone covers the whole travel.
    ASSERT_EQ(joy->Acquire(), DI_OK);
    script.SetAxis(id, 0, 32767);
    script.SetAxis(id, 1, 32767);
    DIJOYSTATE s = ReadJoy(joy.Get());
    EXPECT_EQ(s.lX, 65535);
    // Full travel on lY still reads the centre of 0..65535, since the dead zone of 10000 was the
    // one record accepted.
    EXPECT_EQ(s.lY, 32767);
    // Every record reached the log, with its answer.
    const auto props = script.Calls("controller0", Op::SetProperty);
    // Seven ranges and four DWORD records through the lambdas, two damaged records and one null
    // pointer make 14.
    ASSERT_EQ(props.size(), 14u);
    EXPECT_EQ(props[0].min, 0);
    EXPECT_EQ(props[0].max, 0);
    EXPECT_EQ(props[0].result, DIERR_INVALIDPARAM);
}

TEST_F(ScriptedTest, RangeForTheWholeDeviceAndAutocentreWithAHapticDevice) {
    scripted::ControllerDesc desc;
    desc.axes = 8;
    desc.haptic = true;
    const int id = script.AttachController(desc);
    auto joy = Controller(id);
    // DIPH_DEVICE with object 0 addresses the device, so one record sets the range of all eight
    // axes.
    auto range = dit::RangeRecord(0, -100, 100, DIPH_DEVICE);
    ASSERT_EQ(joy->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    // The same property that a controller without a haptic device refuses is accepted here.
    auto centre = dit::DwordRecord(0, DIPROPAUTOCENTER_OFF, DIPH_DEVICE);
    EXPECT_EQ(joy->SetProperty(DIPROP_AUTOCENTER, &centre.diph), DI_OK);
    ASSERT_EQ(joy->Acquire(), DI_OK);
    for (int a = 0; a < 8; ++a) script.SetAxis(id, a, 32767);
    const DIJOYSTATE s = ReadJoy(joy.Get());
    // Eight axes fill the six named fields and then the two sliders. Full travel must read 100 in
    // each, which shows that the one record reached them all.
    for (LONG v : {s.lX, s.lY, s.lZ, s.lRx, s.lRy, s.lRz, s.rglSlider[0], s.rglSlider[1]})
        EXPECT_EQ(v, 100);
}

TEST_F(ScriptedTest, KeyboardAndMouseRefuseControllerProperties) {
    auto kb = Keyboard();
    // The records here are well formed and address the whole device, so the refusal is about the
    // property and answers DIERR_UNSUPPORTED.
    auto r = dit::RangeRecord(0, -1, 1, DIPH_DEVICE);
    EXPECT_EQ(kb->SetProperty(DIPROP_RANGE, &r.diph), DIERR_UNSUPPORTED);
    auto mouse = Mouse();
    auto d = dit::DwordRecord(0, 1, DIPH_DEVICE);
    EXPECT_EQ(mouse->SetProperty(DIPROP_AUTOCENTER, &d.diph), DIERR_UNSUPPORTED);
}

// Acquisition follows the window's focus.
TEST_F(ScriptedTest, ForegroundDeviceOnAnUnfocusedWindowCannotBeAcquired) {
    script.SetWindowFocused(window, false);
    auto kb = Keyboard(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO);
    BYTE keys[256];
    // The failed Acquire left the device unacquired. Nothing was lost, so the read answers
    // DIERR_NOTACQUIRED rather than DIERR_INPUTLOST.
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
    // A background device does not care.
    auto bg = Keyboard(DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    EXPECT_EQ(bg->Acquire(), DI_OK);
    EXPECT_EQ(bg->GetDeviceState(256, keys), DI_OK);
    script.SetWindowFocused(window, true);
    // Getting the focus back does not acquire the device by itself; it takes this call. Repeating
    // it on an acquired device answers DI_NOEFFECT.
    EXPECT_EQ(kb->Acquire(), DI_OK);
    EXPECT_EQ(kb->Acquire(), DI_NOEFFECT);
    EXPECT_EQ(kb->GetDeviceState(256, keys), DI_OK);
}

TEST_F(ScriptedTest, LosingTheFocusFailsOneReadWithInputLostThenNotAcquired) {
    auto kb = Keyboard();
    const int id = script.AttachController();
    auto joy = Controller(id);
    // A second device on the same keyboard, in the background, serves as the control that must
    // keep its acquisition throughout.
    auto bg = Keyboard(DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    ASSERT_EQ(joy->Acquire(), DI_OK);
    ASSERT_EQ(bg->Acquire(), DI_OK);
    BYTE keys[256];
    DIJOYSTATE js;

    // Lost and regained between two reads: the acquisition is still gone.
    script.SetWindowFocused(window, false);
    script.SetWindowFocused(window, true);
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_INPUTLOST);
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
    // The loss is kept per device: the keyboard's reads above did not use up the controller's.
    // Poll reports it first, so the GetDeviceState after it sees a device that is simply not
    // acquired.
    EXPECT_EQ(joy->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(joy->Poll(), DIERR_NOTACQUIRED);
    EXPECT_EQ(joy->GetDeviceState(sizeof(js), &js), DIERR_NOTACQUIRED);
    EXPECT_EQ(bg->GetDeviceState(256, keys), DI_OK);

    // The window has the focus again, so a plain Acquire is enough to recover.
    ASSERT_EQ(kb->Acquire(), DI_OK);
    EXPECT_EQ(kb->GetDeviceState(256, keys), DI_OK);

    // The focus goes while nobody watches: the next read notices it.
    script.SetDefaultFocus(false);
    script.SetWindowFocused(window, false);
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_INPUTLOST);
    // Without the focus the recovery fails too, and the device stays unacquired.
    EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
}

TEST_F(ScriptedTest, AcquisitionTakenOrUnpluggedFailsTheNextRead) {
    auto mouse = Mouse();
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // Takes the acquisition away by device name, with the window's focus left as it is.
    script.LoseAcquisition("mouse");
    DIMOUSESTATE ms;
    EXPECT_EQ(mouse->GetDeviceState(sizeof(ms), &ms), DIERR_INPUTLOST);
    EXPECT_EQ(mouse->Acquire(), DI_OK);
    EXPECT_EQ(mouse->GetDeviceState(sizeof(ms), &ms), DI_OK);

    const int id = script.AttachController();
    auto joy = Controller(id);
    ASSERT_EQ(joy->Acquire(), DI_OK);
    script.DetachController(id);
    EXPECT_EQ(joy->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(joy->Poll(), DIERR_NOTACQUIRED);
    // After the unplugging a new Acquire answers DIERR_UNPLUGGED, so a caller can tell this case
    // from a lost focus.
    EXPECT_EQ(joy->Acquire(), DIERR_UNPLUGGED);

    // Unacquire drops a pending loss.
    ASSERT_EQ(mouse->Acquire(), DI_NOEFFECT);
    script.LoseAcquisition("mouse");
    // The acquisition was already gone, so Unacquire has nothing to release and answers
    // DI_NOEFFECT. It still clears the loss, which is why the next read says DIERR_NOTACQUIRED and
    // not DIERR_INPUTLOST.
    EXPECT_EQ(mouse->Unacquire(), DI_NOEFFECT);
    EXPECT_EQ(mouse->GetDeviceState(sizeof(ms), &ms), DIERR_NOTACQUIRED);
}

TEST_F(ScriptedTest, ExclusiveAccessIsOneDeviceAtATime) {
    const DWORD exclusive = DISCL_EXCLUSIVE | DISCL_FOREGROUND;
    auto first = Keyboard(exclusive);
    auto second = Keyboard(exclusive);
    // Non-exclusive access does not compete: this device can be acquired while first holds the
    // keyboard exclusively.
    auto shared = Keyboard(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_EQ(first->Acquire(), DI_OK);
    EXPECT_EQ(second->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(shared->Acquire(), DI_OK);
    // Exclusive access is free again once its holder lets go, and second can then take it.
    first->Unacquire();
    EXPECT_EQ(second->Acquire(), DI_OK);
}

TEST_F(ScriptedTest, CooperativeLevelFlagsAreChecked) {
    // One set of flags and a window, with the answers expected from a keyboard and from a
    // controller.
    struct Case {
        DWORD flags;
        HWND window;
        HRESULT keyboard, controller;
    };
    const HWND w = window;
    // A level needs exactly one flag of each pair, and a foreground level needs a window.
    // Exclusive background access is where the two devices differ: the keyboard refuses it and the
    // controller takes it. The last row is the valid 0x6 with bit 0x10 added.
    const Case cases[] = {
        {DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, w, DI_OK, DI_OK},
        {DISCL_EXCLUSIVE | DISCL_FOREGROUND, w, DI_OK, DI_OK},
        {DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, w, DI_OK, DI_OK},
        {DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, nullptr, DI_OK, DI_OK},
        {DISCL_EXCLUSIVE | DISCL_BACKGROUND, w, DIERR_UNSUPPORTED, DI_OK},
        {DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, nullptr, DIERR_INVALIDPARAM, DIERR_INVALIDPARAM},
        {DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, w, DIERR_INVALIDPARAM,
         DIERR_INVALIDPARAM},
        {DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND, w, DIERR_INVALIDPARAM,
         DIERR_INVALIDPARAM},
        {DISCL_FOREGROUND, w, DIERR_INVALIDPARAM, DIERR_INVALIDPARAM},
        {0x16, w, DIERR_INVALIDPARAM, DIERR_INVALIDPARAM},
    };
    const int id = script.AttachController();
    for (const Case& c : cases) {
        // New devices for each case, so no level set by an earlier row can affect the answer.
        ComPtr<IDirectInputDevice8> kb, joy;
        ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, kb.ReleaseAndGetAddressOf(), nullptr), DI_OK);
        ASSERT_EQ(
            di->CreateDevice(script.ControllerGuid(id), joy.ReleaseAndGetAddressOf(), nullptr),
            DI_OK);
        EXPECT_EQ(kb->SetCooperativeLevel(c.window, c.flags), c.keyboard) << c.flags;
        EXPECT_EQ(joy->SetCooperativeLevel(c.window, c.flags), c.controller) << c.flags;
    }
}

TEST_F(ScriptedTest, DataFormatAndReadSizeMustSuitTheDevice) {
    ComPtr<IDirectInputDevice8> kb;
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, kb.ReleaseAndGetAddressOf(), nullptr), DI_OK);
    BYTE keys[256];
    EXPECT_EQ(kb->Acquire(), DIERR_INVALIDPARAM); // no format yet
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
    EXPECT_EQ(kb->SetDataFormat(nullptr), DIERR_INVALIDPARAM);
    // The copy has the same contents and is still refused, so a format is recognised by its
    // address. Callers must pass the c_df objects themselves.
    DIDATAFORMAT copy = c_dfDIKeyboard;
    EXPECT_EQ(kb->SetDataFormat(&copy), DIERR_INVALIDPARAM);
    ASSERT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(kb->Acquire(), DI_OK); // background, non-exclusive until told otherwise
    // Format and cooperative level are fixed while the device is acquired, even when the format is
    // the one already set.
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    EXPECT_EQ(kb->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DIERR_ACQUIRED);
    EXPECT_EQ(kb->GetDeviceState(16, keys), DIERR_INVALIDPARAM);
    EXPECT_EQ(kb->GetDeviceState(256, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    // A keyboard needs no polling. The call is harmless and answers DI_NOEFFECT.
    EXPECT_EQ(kb->Poll(), DI_NOEFFECT);
    DIDEVCAPS caps;
    // GetCapabilities accepts only the size of the full structure, and 24 is not it.
    caps.dwSize = 24;
    EXPECT_EQ(kb->GetCapabilities(&caps), DIERR_INVALIDPARAM);
    EXPECT_EQ(kb->Unacquire(), DI_OK);
    EXPECT_EQ(kb->Unacquire(), DI_NOEFFECT);
}

TEST_F(ScriptedTest, DevicesThatDoNotExistCannotBeCreated) {
    ComPtr<IDirectInputDevice8> dev;
    // ControllerGuid gives a GUID for an id that was never attached, and creation is where it is
    // turned down.
    EXPECT_EQ(di->CreateDevice(script.ControllerGuid(7), dev.ReleaseAndGetAddressOf(), nullptr),
              DIERR_DEVICENOTREG);
    EXPECT_EQ(di->CreateDevice(GUID{1, 2, 3, {4}}, dev.ReleaseAndGetAddressOf(), nullptr),
              DIERR_DEVICENOTREG);
    EXPECT_EQ(di->CreateDevice(GUID_SysKeyboard, nullptr, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(di->EnumDevices(DI8DEVCLASS_GAMECTRL, nullptr, nullptr, DIEDFL_ATTACHEDONLY),
              DIERR_INVALIDPARAM);
}

TEST_F(ScriptedTest, CreationChecksVersionInterfaceAndAggregation) {
    // Starts as a non-null dummy so that the check for nullptr below proves the failed call
    // cleared it. It must not be dereferenced.
    IDirectInput8* out = reinterpret_cast<IDirectInput8*>(1);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr),
              DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0900, IID_IDirectInput8A, &out, nullptr),
              DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, GUID_SysMouse, &out, nullptr), DIERR_NOINTERFACE);
    // Any non-null outer object asks for aggregation, which is refused; di is simply one at hand.
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, di.Get()),
              DIERR_NOAGGREGATION);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, nullptr, nullptr),
              DIERR_INVALIDPARAM);
    // The one object left is the fixture's di, so none of the failed calls left another behind.
    EXPECT_EQ(script.LiveDirectInputs(), 1);
}

TEST_F(ScriptedTest, CountedPointerHoldsOneReferenceEach) {
    ComPtr<IDirectInputDevice8> a;
    ASSERT_EQ(di->CreateDevice(GUID_SysMouse, a.ReleaseAndGetAddressOf(), nullptr), DI_OK);
    {
        ComPtr<IDirectInputDevice8> b = a;
        // The move hands over b's reference without adding one: b is empty afterwards, and a and c
        // hold one each.
        ComPtr<IDirectInputDevice8> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_TRUE(c == a);
        a.Reset();
        // c still holds the device after a let go. The end of the block destroys c, and with it
        // the device.
        EXPECT_EQ(script.LiveDevices(), 1);
    }
    EXPECT_EQ(script.LiveDevices(), 0);
    // A device outlives the DirectInput object that made it.
    ASSERT_EQ(di->CreateDevice(GUID_SysMouse, a.ReleaseAndGetAddressOf(), nullptr), DI_OK);
    di.Reset();
    EXPECT_EQ(a->SetDataFormat(&c_dfDIMouse), DI_OK);
}

// Does not use the fixture, whose own script would have swapped the entry point before it could be
// noted.
TEST(ScriptedInstall, SwapsTheEntryPointAndFocusQueryAndPutsThemBack) {
    const PFN_DirectInput8Create before = DirectInput8Create;
    {
        // Lives in a block of its own so that its destructor has run before the checks below.
        scripted::ScriptedInput script;
        EXPECT_NE(DirectInput8Create, nullptr);
        EXPECT_NE(DirectInput8Create, before);
        EXPECT_TRUE(GetFocusQuery());
    }
    EXPECT_EQ(DirectInput8Create, before);
    EXPECT_FALSE(GetFocusQuery());
}

} // namespace
