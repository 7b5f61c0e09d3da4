// The game controllers over the scripted back end: the set-up and its property records, the
// settings, the device index, the read and the extra controllers.
#include "InputTest.h"

#include <gtest/gtest.h>

#include <functional>

using namespace it;
using namespace dinput8;

namespace {

// Checks the controller object by its effects: the calls it makes on the scripted devices, kept in
// a log, and the states it holds after input->Update(). Settings written before the window exists
// are only stored; making the window runs the set-up, which creates the device, sends the stored
// settings and acquires it. Controllers are therefore attached and the joystick enabled before the
// window opens, the order Start keeps. A change of the attached controllers is picked up here
// through input->Initialize(). Clearing the log before a step limits the checks after it to the
// calls of that step.
class JoystickTest : public ScriptedFixture {
protected:
    // Attaches `count` controllers alike, enables Joystick and makes the window.
    std::vector<int> Start(int count, const scripted::ControllerDesc& desc = {}) {
        // The log names a device after its controller's id, so the ids are kept for Name. A test
        // that attaches other controllers later has to fetch them again first.
        ids = script.SetControllers(count, desc);
        joystick = input->Joystick();
        joystick->SetEnabled(true);
        window = Open();
        return ids;
    }
    // `index` is a position in `ids`, not an id, and is not checked, so `ids` must be filled
    // before the call.
    std::string Name(int index) const { return "controller" + std::to_string(ids[size_t(index)]); }

    std::vector<int> ids;
    // Null until Start or the test itself sets it. Tests that write settings before the set-up
    // take the object from input->Joystick() instead.
    TJoystick* joystick = nullptr;
    win::HWND window = nullptr;
};

TEST_F(JoystickTest, ConstructionValues) {
    const TJoystick* j = input->Joystick();
    for (int offset = 0; offset < TJoystick::kOffsetCount; ++offset) {
        EXPECT_EQ(j->Range(offset), 1000);
        EXPECT_EQ(j->DeadZone(offset), 20);
    }
    // One entry before the table and one past its end read as 0, a value no valid entry holds at
    // construction.
    EXPECT_EQ(j->Range(-1), 0);
    EXPECT_EQ(j->DeadZone(TJoystick::kOffsetCount), 0);
    EXPECT_TRUE(j->Autocenter());
    EXPECT_EQ(j->DeviceIndex(), 0);
    EXPECT_EQ(j->ButtonCount(), 0);
    EXPECT_EQ(j->AxesCount(), 0);
    EXPECT_FALSE(j->Enabled());
}

TEST_F(JoystickTest, SetUpSendsEveryStoredSettingIn161Records) {
    scripted::ControllerDesc desc;
    desc.axes = 3;
    desc.buttons = 6;
    desc.haptic = true;
    script.SetControllers(1, desc);
    TJoystick* j = input->Joystick();
    j->SetAutocenter(false);
    // Offsets 12 and 16 lie past the three axes, at 0, 4 and 8. Their values must still be stored
    // and sent, and being different from the defaults they show up if a record carries the wrong
    // offset.
    j->SetRange(12, 50);
    j->SetDeadZone(16, 7);
    j->SetEnabled(true);
    EXPECT_TRUE(script.Calls().empty()); // no device yet: only stored
    const win::HWND wnd = Open();
    ASSERT_TRUE(j->Initialized());
    EXPECT_EQ(j->ButtonCount(), 6);
    EXPECT_EQ(j->AxesCount(), 3);
    EXPECT_EQ(j->InstanceGuid(), script.ControllerGuid(script.AttachedControllers()[0]));

    const std::string name = "controller" + std::to_string(script.AttachedControllers()[0]);
    std::vector<Call> calls;
    for (const Call& c : script.Calls())
        if (c.device == name) calls.push_back(c);
    // Four calls prepare the device, then come 1 autocenter, 80 range and 80 dead-zone records
    // (161), then one Acquire: 166 in all. It is an ASSERT because the fixed indices below would
    // run past the end of a shorter log.
    ASSERT_EQ(calls.size(), 4u + 161u + 1u);
    EXPECT_EQ(calls[0].op, Op::CreateDevice);
    EXPECT_EQ(calls[1].op, Op::GetCapabilities);
    EXPECT_EQ(calls[1].result, DI_OK); // the size field was right
    EXPECT_EQ(calls[2].op, Op::SetDataFormat);
    EXPECT_EQ(calls[2].format, &c_dfDIJoystick);
    EXPECT_EQ(calls[3].op, Op::SetCooperativeLevel);
    EXPECT_EQ(calls[3].window, wnd);
    EXPECT_EQ(calls[3].flags, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);

    const Call& centre = calls[4];
    EXPECT_EQ(centre.property, DIPROP_AUTOCENTER);
    // The values are the record's size, the header's size, the object and how the object is named.
    // The record is a 16-byte header and one 4-byte value, so 20; autocentring belongs to the
    // whole device, hence object 0 with DIPH_DEVICE.
    EXPECT_EQ(Header(centre.header), (HeaderValues{20, 16, 0, DIPH_DEVICE}));
    EXPECT_EQ(centre.value, DIPROPAUTOCENTER_OFF);
    EXPECT_EQ(centre.result, DI_OK);
    // The offset goes up by single bytes, not by fields, so records also go out for offsets inside
    // an axis or a button. Range records fill calls[5] to calls[84].
    for (DWORD offset = 0; offset < 80; ++offset) {
        const Call& range = calls[5 + offset];
        EXPECT_EQ(range.property, DIPROP_RANGE);
        // A range record carries two 4-byte limits after the header, which makes it 24 bytes.
        EXPECT_EQ(Header(range.header), (HeaderValues{24, 16, offset, DIPH_BYOFFSET}));
        const LONG v = offset == 12 ? 50 : 1000;
        EXPECT_EQ(range.min, -v);
        EXPECT_EQ(range.max, v);
        // Only the controller's three axes take it; the rest are refused and ignored.
        EXPECT_EQ(range.result == DI_OK, offset == 0 || offset == 4 || offset == 8) << offset;
        // Dead zones start only after all 80 ranges, so offset 0 is calls[85] and offset 79 is
        // calls[164], just before the Acquire.
        const Call& dead = calls[85 + offset];
        EXPECT_EQ(dead.property, DIPROP_DEADZONE);
        EXPECT_EQ(Header(dead.header), (HeaderValues{20, 16, offset, DIPH_BYOFFSET}));
        // A dead zone is stored in percent but sent in hundredths of a percent: 7 goes out as 700
        // and the default 20 as 2000.
        EXPECT_EQ(dead.value, offset == 16 ? 700u : 2000u);
    }
    EXPECT_EQ(calls.back().op, Op::Acquire);
}

// One write to a setting with what it must leave in the table and in the record sent. Only the
// fields of the record's own kind are compared: `min` and `max` for a range, `value` for a dead
// zone.
struct SettingCase {
    const char* name;
    std::function<void(TJoystick&)> write;
    int offset;     // where the stored value is read back
    bool range;     // the range table (else the dead zones)
    int32_t stored; // read back afterwards
    bool sent;      // a record reaches the device
    LONG min, max;  // range record
    DWORD value;    // dead-zone record
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SettingCase. It shows a failing case by its name.
void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.name;
}

class JoystickSetting : public JoystickTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(JoystickSetting, IsKeptInRangeAndSentToAnExistingDevice) {
    const SettingCase& c = GetParam();
    // Without a device the value is only stored.
    TJoystick* j = input->Joystick();
    // The same write runs twice, here before any device exists and again after Start, so the
    // stored value must come out equal on both paths.
    c.write(*j);
    EXPECT_EQ(c.range ? j->Range(c.offset) : j->DeadZone(c.offset), c.stored);
    EXPECT_TRUE(script.Calls().empty());

    scripted::ControllerDesc desc;
    // Eight axes of four bytes each cover offsets 0 to 31, which includes the slider at 28.
    desc.axes = 8;
    Start(1, desc);
    script.ClearCalls();
    // Puts the entry back to its default, so that the second write has something to change. For
    // offsets -1 and 80 these two calls are ignored as well. The records they send are dropped by
    // the ClearCalls that follows.
    j->SetRange(c.offset, 1000);
    j->SetDeadZone(c.offset, 20);
    script.ClearCalls();
    c.write(*j);
    EXPECT_EQ(c.range ? j->Range(c.offset) : j->DeadZone(c.offset), c.stored);
    const std::vector<Call> sent = script.Calls(Name(0), Op::SetProperty);
    ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
    // An offset outside the table must send nothing, so there is no record to look at.
    if (!c.sent) return;
    const DWORD size = c.range ? 24 : 20;
    EXPECT_EQ(sent[0].property, c.range ? DIPROP_RANGE : DIPROP_DEADZONE);
    EXPECT_EQ(Header(sent[0].header), (HeaderValues{size, 16, DWORD(c.offset), DIPH_BYOFFSET}));
    if (c.range) {
        EXPECT_EQ(sent[0].min, c.min);
        EXPECT_EQ(sent[0].max, c.max);
    } else {
        EXPECT_EQ(sent[0].value, c.value);
    }
}

// Ranges below 0 become 0 and are sent as -v to v; INT32_MAX is the largest case, and its negation
// still fits. Dead zones are held to 0 to 100 before scaling, so 150 is stored as 100 and sent as
// 10000, and -1 becomes 0. Offsets -1 and 80 store nothing, send nothing and read back as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, JoystickSetting,
    ::testing::Values(SettingCase{"RangeX", [](TJoystick& j) { j.SetRangeX(250); }, 0, true, 250,
                                  true, -250, 250, 0},
                      SettingCase{"NegativeRange", [](TJoystick& j) { j.SetRangeX(-5); }, 0, true,
                                  0, true, 0, 0, 0},
                      SettingCase{"RangeOfASlider", [](TJoystick& j) { j.SetRange(28, 7); }, 28,
                                  true, 7, true, -7, 7, 0},
                      SettingCase{"RangeZ", [](TJoystick& j) { j.SetRangeZ(INT32_MAX); }, 8, true,
                                  INT32_MAX, true, -INT32_MAX, INT32_MAX, 0},
                      SettingCase{"DeadZoneAbove100", [](TJoystick& j) { j.SetDeadZoneY(150); }, 4,
                                  false, 100, true, 0, 0, 10000},
                      SettingCase{"NegativeDeadZone", [](TJoystick& j) { j.SetDeadZoneZ(-1); }, 8,
                                  false, 0, true, 0, 0, 0},
                      SettingCase{"DeadZoneX", [](TJoystick& j) { j.SetDeadZoneX(35); }, 0, false,
                                  35, true, 0, 0, 3500},
                      SettingCase{"RangeAt80", [](TJoystick& j) { j.SetRange(80, 5); }, 80, true, 0,
                                  false, 0, 0, 0},
                      SettingCase{"RangeAtMinus1", [](TJoystick& j) { j.SetRange(-1, 5); }, -1,
                                  true, 0, false, 0, 0, 0},
                      SettingCase{"DeadZoneAt80", [](TJoystick& j) { j.SetDeadZone(80, 5); }, 80,
                                  false, 0, false, 0, 0, 0},
                      SettingCase{"DeadZoneAtMinus1", [](TJoystick& j) { j.SetDeadZone(-1, 5); },
                                  -1, false, 0, false, 0, 0, 0}),
    [](const ::testing::TestParamInfo<SettingCase>& test) { return std::string(test.param.name); });

TEST_F(JoystickTest, AutocenterIsSentOnlyWhenItChanges) {
    scripted::ControllerDesc desc;
    desc.haptic = true;
    Start(1, desc);
    script.ClearCalls();
    // Autocentring is on from construction, so this writes the value already held and must not
    // reach the device.
    joystick->SetAutocenter(true);
    EXPECT_TRUE(script.Calls().empty());
    joystick->SetAutocenter(false);
    joystick->SetAutocenter(true);
    const std::vector<Call> sent = script.Calls(Name(0), Op::SetProperty);
    ASSERT_EQ(sent.size(), 2u);
    for (const Call& c : sent) {
        EXPECT_EQ(c.property, DIPROP_AUTOCENTER);
        EXPECT_EQ(Header(c.header), (HeaderValues{20, 16, 0, DIPH_DEVICE}));
    }
    EXPECT_EQ(sent[0].value, DIPROPAUTOCENTER_OFF);
    EXPECT_EQ(sent[1].value, DIPROPAUTOCENTER_ON);
    // A controller that cannot centre itself refuses it; nothing else changes.
    script.SetControllers(1);
    input->Initialize();
    // The controller was replaced, so Name(0) needs the new id to find its calls.
    ids = script.AttachedControllers();
    EXPECT_TRUE(joystick->Initialized());
    // Index 0 is the autocenter record, since the set-up sends it ahead of the ranges and dead
    // zones. Its refusal must not stop the set-up, which is why Initialized is still true.
    EXPECT_EQ(script.Calls(Name(0), Op::SetProperty)[0].result, DIERR_UNSUPPORTED);
}

TEST_F(JoystickTest, StickDirectionsBeyondTheDeadZone) {
    Start(1);
    // With the default dead zone of 20 percent, the first 6553.6 of 32768 steps read as 0 and the
    // rest is stretched over the range of 1000. So 16384 gives (16384 - 6553.6) / 26214.4 * 1000 =
    // 375, and -7000 gives -17. Elements 0 to 3 are up, down, left and right, and any value other
    // than 0 sets one, even -17.
    const struct {
        int x, y;
        LONG lX, lY;
        TInputStates states;
    } cases[] = {
        {32767, 0, 1000, 0, S({3})},         {-32768, -32768, -1000, -1000, S({2, 0})},
        {0, 32767, 0, 1000, S({1})},         {6000, -6000, 0, 0, S({})}, // within a fifth
        {-7000, 16384, -17, 375, S({2, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        script.SetAxis(ids[0], 0, c.x);
        script.SetAxis(ids[0], 1, c.y);
        input->Update();
        EXPECT_EQ(joystick->JoyState().lX, c.lX);
        EXPECT_EQ(joystick->JoyState().lY, c.lY);
        EXPECT_EQ(joystick->States(), c.states);
    }
}

TEST_F(JoystickTest, ButtonsBeyond28AreNotReported) {
    scripted::ControllerDesc desc;
    desc.buttons = 40;
    Start(1, desc);
    EXPECT_EQ(joystick->ButtonCount(), 40);
    // Only the buttons past the 28th are held first, to show that they neither appear nor spill
    // into other elements.
    for (int b = 28; b < 40; ++b) script.SetButton(ids[0], b, true);
    input->Update();
    EXPECT_TRUE(joystick->States().Empty());
    for (int b = 0; b < 40; ++b) script.SetButton(ids[0], b, true);
    input->Update();
    // The set has 32 bits and the directions take the lowest four, which leaves room for 28
    // buttons. The stick is centred, so those four bits stay clear.
    EXPECT_EQ(joystick->States().Bits, 0xFFFFFFF0u); // buttons 0..27 as elements 4..31
    EXPECT_EQ(joystick->Pressed(), joystick->States());
}

TEST_F(JoystickTest, DeviceIndexChoosesAmongTheAttachedControllers) {
    Start(2);
    ASSERT_EQ(input->Joysticks().size(), 2u);
    EXPECT_EQ(input->Joysticks()[1]->DeviceIndex(), 1);
    // Held from here on, so whichever object reads the second controller shows element 4.
    script.SetButton(ids[1], 0, true);
    script.ClearCalls();
    joystick->SetDeviceIndex(1);
    EXPECT_TRUE(joystick->Initialized());
    EXPECT_EQ(joystick->InstanceGuid(), script.ControllerGuid(ids[1]));
    EXPECT_EQ(script.Count(Name(1), Op::CreateDevice), 1);
    // Changing the index sets up the other device at once but leaves it unacquired, and the next
    // Update therefore reads nothing from it.
    EXPECT_EQ(script.Count(Name(1), Op::Acquire), 0);
    // Not acquired until the next activation (the extra controller on the same device is).
    script.ClearCalls();
    input->Update();
    EXPECT_TRUE(joystick->States().Empty());
    EXPECT_EQ(input->Joysticks()[1]->States(), S({4}));
    // Two objects poll this device in one Update. The first poll in the log is that of `joystick`,
    // which comes before the extra controller.
    EXPECT_EQ(script.Calls(Name(1), Op::Poll)[0].result, DIERR_NOTACQUIRED);
    // Activating the window is what acquires the new device; the button is still held and now
    // shows.
    win::SendMessageA(window, win::WM_ACTIVATE, win::WA_ACTIVE, 0);
    input->Update();
    EXPECT_EQ(joystick->States(), S({4}));
    script.ClearCalls();
    // The index is already 1, so the device must not be created a second time.
    joystick->SetDeviceIndex(1);
    EXPECT_TRUE(script.Calls().empty());

    // With one controller attached, index 1 finds nothing.
    script.SetControllers(1);
    input->Initialize();
    EXPECT_EQ(input->Joysticks().size(), 1u);
    EXPECT_FALSE(joystick->Initialized());
    EXPECT_FALSE(joystick->Found());
    // The device found earlier must be let go, not kept in use after a search that found nothing.
    // Update then has to cope with a null device.
    EXPECT_EQ(joystick->Device(), nullptr);
    input->Update();
    EXPECT_TRUE(joystick->States().Empty());
}

TEST_F(JoystickTest, DeviceIndexOnAnUninitialisedControllerOnlyStores) {
    joystick = input->Joystick();
    joystick->SetDeviceIndex(3);
    EXPECT_EQ(joystick->DeviceIndex(), 3);
    EXPECT_TRUE(script.Calls().empty());
}

TEST_F(JoystickTest, ExtraControllersCopyJoysticksSettings) {
    TJoystick* j = input->Joystick();
    j->SetAutocenter(false);
    j->SetRange(0, 500);
    j->SetDeadZone(12, 7);
    j->SetForegroundOnly(false);
    j->SetExclusive(true);
    // The settings are written before Start because the extra controllers take them over when they
    // are made, during the set-up.
    Start(3);
    ASSERT_EQ(input->Joysticks().size(), 3u);
    for (int a = 1; a < 3; ++a) {
        SCOPED_TRACE(a);
        const TJoystick* extra = input->Joysticks()[size_t(a)];
        EXPECT_EQ(extra->DeviceIndex(), a);
        EXPECT_FALSE(extra->Autocenter());
        EXPECT_EQ(extra->Ranges(), j->Ranges());
        EXPECT_EQ(extra->DeadZones(), j->DeadZones());
        EXPECT_FALSE(extra->ForegroundOnly());
        EXPECT_TRUE(extra->Exclusive());
        EXPECT_TRUE(extra->Enabled());
        EXPECT_TRUE(extra->Initialized());
        EXPECT_EQ(script.Calls(Name(a), Op::SetCooperativeLevel).back().flags,
                  DISCL_EXCLUSIVE | DISCL_BACKGROUND);
        // Record 0 is the autocenter one, so record 1 is the range at offset 0, where the stored
        // 500 goes out as -500 to 500.
        EXPECT_EQ(script.Calls(Name(a), Op::SetProperty)[1].min, -500);
    }
    // Set up once through Enabled and again with the others; acquired by both.
    EXPECT_EQ(script.Count(Name(1), Op::CreateDevice), 2);
    // The last Acquire counts, as it belongs to the device that stays in use after the second
    // set-up.
    EXPECT_EQ(script.Calls(Name(2), Op::Acquire).back().result, DI_OK);
}

TEST_F(JoystickTest, FailedPollAndRefusedRead) {
    Start(1);
    script.SetButton(ids[0], 0, true);
    input->Update();
    EXPECT_EQ(joystick->States(), S({4}));

    script.ClearCalls();
    // The button stays down throughout, so the empty states below come from the lost device and
    // not from a release.
    script.LoseAcquisition(Name(0));
    input->Update();
    EXPECT_TRUE(joystick->States().Empty());
    EXPECT_EQ(script.Count(Name(0), Op::Acquire), 1);
    // A failed poll leads to one Acquire and ends the read for this frame; the state is fetched
    // again only in the next Update.
    EXPECT_EQ(script.Count(Name(0), Op::GetDeviceState), 0);
    input->Update();
    EXPECT_EQ(joystick->States(), S({4}));
    // The button was down before the failed frame and is down after it, so it must not count as
    // pressed anew.
    EXPECT_TRUE(joystick->Pressed().Empty());

    // A refused read is not examined: the cleared state reads as centred, nothing down.
    script.SetAxis(ids[0], 0, 32767);
    script.SetResult(Name(0), Op::GetDeviceState, DIERR_GENERIC);
    input->Update();
    EXPECT_EQ(joystick->JoyState().lX, 0);
    EXPECT_TRUE(joystick->States().Empty());
}

TEST_F(JoystickTest, RefusedCapabilitiesStopTheSetUp) {
    scripted::ControllerDesc desc;
    desc.buttons = 9;
    Start(1, desc);
    EXPECT_EQ(joystick->ButtonCount(), 9);
    // Initialize runs the set-up again and meets this refusal at its second step, before the data
    // format is set.
    script.SetResult(Name(0), Op::GetCapabilities, DIERR_GENERIC);
    script.ClearCalls();
    input->Initialize();
    EXPECT_FALSE(joystick->Initialized());
    EXPECT_EQ(joystick->ButtonCount(), 9); // kept from the last query
    EXPECT_EQ(script.Count(Name(0), Op::SetDataFormat), 0);
    script.SetButton(ids[0], 0, true);
    // The button is held, but a controller whose set-up stopped half-way must not report it.
    input->Update();
    EXPECT_TRUE(joystick->States().Empty());
}

} // namespace
