/*
 * Reads keyboard, mouse and game controllers through DirectInput 8 and turns each reading into a
 * set of inputs down now and a set that just went down. The component creates DirectInput, lets
 * each device set itself up against the form's window, then acquires them all; a hook on the
 * window procedure triggers this when the window is created and acquires again on activation. Each
 * read starts by emptying both sets and, on success, ends by comparing the new set with the last
 * one. Controllers register themselves in the owner's list, which set-up, teardown and reading
 * walk, so that list must match the living objects.
 */
#include "input/ZarvoInput.h"

#include "input/ZarvoClass.h"
#include "vcl/Forms.h"
#include "vcl/Streaming.h"
#include "vcl/TypInfo.h"

#include <algorithm>
#include <limits>

using namespace dinput8;
using vcl::ClassBuilder;
using vcl::TClassInfo;
using vcl::TComponent;
using vcl::TStream;

namespace {

// The DirectInput binding is loaded once, by the first input component of the program, unless an
// entry point is installed already (a test's scripted back end).
void LoadDirectInputOnce() {
    // Set before the load is attempted, so a load that fails is not repeated by the next
    // component.
    static bool tried = false;
    if (tried) return;
    tried = true;
    if (!DirectInput8Create) LoadDirectInput();
}

// Ref points to the caller's int counter. Returning DIENUM_CONTINUE each time lets the enumeration
// reach every device.
BOOL CountCallback(const DIDEVICEINSTANCE*, void* Ref) {
    ++*static_cast<int*>(Ref);
    return DIENUM_CONTINUE;
}

// Saturates instead of wrapping: 0xFFFFFFFF becomes 2147483647, where a plain cast would give -1
// and turn a button count negative.
int32_t ToInteger(DWORD value) {
    return static_cast<int32_t>(
        std::min<DWORD>(value, static_cast<DWORD>(std::numeric_limits<int32_t>::max())));
}

// Stored size of the key table: 32 slots of 4 bytes, 128 in all.
constexpr int kAssignsSize = TKeyboard::kSlotCount * 4;

} // namespace

// ---- TCustomInput ---------------------------------------------------------------------------

const TClassInfo& TCustomInput::StaticClass() {
    static const TClassInfo info =
        ClassBuilder<TCustomInput, vcl::TPersistent>("TCustomInput")
            .ReadOnly("Initialized", &TCustomInput::Initialized)
            .Prop("Enabled", &TCustomInput::Enabled, &TCustomInput::SetEnabled)
            .Prop("ForegroundOnly", &TCustomInput::ForegroundOnly, &TCustomInput::SetForegroundOnly)
            .Prop("Exclusive", &TCustomInput::Exclusive, &TCustomInput::SetExclusive)
            .Build();
    return info;
}

TCustomInput::TCustomInput(TZarvoInput* AOwner) : FOwner(AOwner) {}

TCustomInput::~TCustomInput() = default;

// Gives up acquisition before dropping the reference. Enabled and the state sets are left alone,
// so a later set-up uses the same settings. Without a device it only clears the flag.
void TCustomInput::Finalize() {
    if (FDevice) FDevice->Unacquire();
    FDevice = nullptr;
    FInitialized = false;
}

void TCustomInput::Acquire() {
    if (FDevice) FDevice->Acquire();
}

// While the owner is not initialised, switching on only records the wish, and the owner's
// Initialize sets the device up later. FEnabled must be true before Initialize is called, because
// the set-up returns early for a disabled device.
void TCustomInput::SetEnabled(bool Value) {
    if (Value) {
        FEnabled = true;
        if (!FInitialized && FOwner->Initialized()) {
            Initialize();
            Acquire();
        }
    } else {
        if (FInitialized) Finalize();
        FEnabled = false;
    }
}

// The cooperative level is given to DirectInput only during set-up, so a change builds the device
// anew. That drops the acquisition, hence the Acquire afterwards.
void TCustomInput::SetForegroundOnly(bool Value) {
    if (Value == FForegroundOnly) return;
    FForegroundOnly = Value;
    if (FInitialized) {
        Initialize();
        Acquire();
    }
}

void TCustomInput::SetExclusive(bool Value) {
    if (Value == FExclusive) return;
    FExclusive = Value;
    if (FInitialized) {
        Initialize();
        Acquire();
    }
}

// One flag of each pair is chosen; the defaults give DISCL_NONEXCLUSIVE with DISCL_FOREGROUND.
DWORD TCustomInput::CooperativeFlags() const {
    return (FExclusive ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE) |
           (FForegroundOnly ? DISCL_FOREGROUND : DISCL_BACKGROUND);
}

// Releases the old device first, so every early return below leaves FInitialized false. The caller
// acquires afterwards, since DirectInput wants the data format and cooperative level settled
// before acquisition.
void TCustomInput::SetUpDevice(const GUID& Guid, const DIDATAFORMAT* Format) {
    Finalize();
    if (FOwner->Designing() || !FEnabled || !FOwner->DirectInput()) return;
    // The component made the window before creating DirectInput, so this creates nothing.
    const HWND window = FOwner->Form()->Handle();
    if (FAILED(
            FOwner->DirectInput()->CreateDevice(Guid, FDevice.ReleaseAndGetAddressOf(), nullptr)))
        return;
    // A refused format or cooperative level keeps the device, uninitialised, until the next
    // Finalize.
    if (FAILED(FDevice->SetDataFormat(Format))) return;
    if (FAILED(FDevice->SetCooperativeLevel(window, CooperativeFlags()))) return;
    // Reached only when creation, format and cooperative level have all succeeded; BeginRead
    // relies on this.
    FInitialized = true;
}

// Emptying the sets here means a failed or skipped read reports nothing down. FLastStates is
// deliberately not touched, as EndRead still needs it.
bool TCustomInput::BeginRead() {
    FStates = {};
    FPressed = {};
    return FInitialized && FDevice;
}

// Called only after BeginRead returned true, so FDevice exists. The failed read is not repeated
// here; new data comes with the next Update at the earliest.
void TCustomInput::ReadFailed(HRESULT Result) {
    if (Result == DIERR_INPUTLOST) FDevice->Acquire();
}

void TCustomInput::EndRead(TInputStates Now) {
    FStates = Now;
    // Keeps the bits set now but not before: with 0011 last time and 0110 now, only 0100 is
    // pressed. It must run before FLastStates is overwritten.
    FPressed.Bits = Now.Bits & ~FLastStates.Bits;
    FLastStates = Now;
}

// ---- TKeyboard ------------------------------------------------------------------------------

const TKeyboard::TAssigns TKeyboard::DefaultAssigns = {
    DIK_UP,     DIK_DOWN, DIK_LEFT, DIK_RIGHT, DIK_SPACE, DIK_LCONTROL,
    DIK_RETURN, 0,        0,        0,         0,         0,
    0,          0,        0,        0,         0,         0,
    0,          0,        0,        0,         0,         0,
    0,          0,        0,        0,         0,         0,
    DIK_ESCAPE, DIK_LMENU};

const TClassInfo& TKeyboard::StaticClass() {
    static const TClassInfo info = ClassBuilder<TKeyboard, TCustomInput>("TKeyboard").Build();
    return info;
}

// The base class starts every device disabled; the keyboard switches itself on, while the mouse
// keeps the base default.
TKeyboard::TKeyboard(TZarvoInput* AOwner) : TCustomInput(AOwner), FAssigns(DefaultAssigns) {
    FEnabled = true;
}

int32_t TKeyboard::SlotKey(int Slot) const {
    if (Slot < 0 || Slot >= kSlotCount) return 0;
    return FAssigns[static_cast<size_t>(Slot)];
}

// Code is stored unchecked; Update skips codes that lie outside its key buffer.
void TKeyboard::SetSlotKey(int Slot, int32_t Code) {
    if (Slot < 0 || Slot >= kSlotCount) return;
    FAssigns[static_cast<size_t>(Slot)] = Code;
}

void TKeyboard::Initialize() {
    SetUpDevice(GUID_SysKeyboard, &c_dfDIKeyboard);
}

void TKeyboard::Update() {
    if (!BeginRead()) return;
    // One byte per scan code; the high bit, 0x80, means the key is down.
    BYTE keys[256] = {};
    const HRESULT hr = FDevice->GetDeviceState(sizeof keys, keys);
    if (FAILED(hr)) {
        ReadFailed(hr);
        return;
    }
    TInputStates now;
    for (int n = 0; n < kSlotCount; ++n) {
        const int32_t code = FAssigns[static_cast<size_t>(n)];
        // The range test must come first, since the code indexes the buffer and may be any 32-bit
        // number. With the default table, DIK_LEFT down sets element 2, because slot 2 holds it.
        if (code >= 0 && code <= 255 && (keys[code] & 0x80)) now.Include(n);
    }
    EndRead(now);
}

void TKeyboard::DefineProperties(vcl::TFiler& Filer) {
    TCustomInput::DefineProperties(Filer);
    auto read = [this](TStream& s) { ReadAssigns(s); };
    auto write = [this](TStream& s) { WriteAssigns(s); };
    Filer.DefineBinaryProperty("Assigns", read, write, true);
    // An older name: still read, never written.
    Filer.DefineBinaryProperty("Assigns2", read, write, false);
}

void TKeyboard::ReadAssigns(TStream& Stream) {
    // Exactly 128 bytes, little-endian slots; a shorter value raises before the table changes.
    uint8_t bytes[kAssignsSize];
    Stream.ReadBuffer(bytes, sizeof bytes);
    for (int n = 0; n < kSlotCount; ++n) {
        const uint8_t* b = bytes + 4 * n;
        // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more does not
        // shift into the sign bit of an int. Bytes 1C 00 00 00 give 28, and FF FF FF FF gives -1
        // after the cast.
        const uint32_t v =
            uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        FAssigns[static_cast<size_t>(n)] = static_cast<int32_t>(v);
    }
}

void TKeyboard::WriteAssigns(TStream& Stream) const {
    uint8_t bytes[kAssignsSize];
    for (int n = 0; n < kSlotCount; ++n) {
        const uint32_t v = static_cast<uint32_t>(FAssigns[static_cast<size_t>(n)]);
        // The inverse of ReadAssigns: lowest byte first, whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i) bytes[4 * n + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    Stream.WriteBuffer(bytes, sizeof bytes);
}

// ---- TMouse ---------------------------------------------------------------------------------

const TClassInfo& TMouse::StaticClass() {
    static const TClassInfo info = ClassBuilder<TMouse, TCustomInput>("TMouse")
                                       .ReadOnly("X", &TMouse::X)
                                       .ReadOnly("Y", &TMouse::Y)
                                       .ReadOnly("Z", &TMouse::Z)
                                       .Build();
    return info;
}

void TMouse::Initialize() {
    SetUpDevice(GUID_SysMouse, &c_dfDIMouse);
}

void TMouse::Update() {
    if (!BeginRead()) return;
    // Cleared before the read, so a failed read reports no motion. When BeginRead refuses, this
    // line is not reached and the old motion stays.
    FMouseState = {};
    const HRESULT hr = FDevice->GetDeviceState(sizeof FMouseState, &FMouseState);
    if (FAILED(hr)) {
        ReadFailed(hr);
        return;
    }
    // The axes are motion, so only their sign counts: lX 5 with lY -2 gives isRight and isUp.
    // Opposite directions cannot both be set, and the wheel adds no element.
    TInputStates now;
    if (FMouseState.lX > 0) now.Include(isRight);
    if (FMouseState.lX < 0) now.Include(isLeft);
    if (FMouseState.lY > 0) now.Include(isDown);
    if (FMouseState.lY < 0) now.Include(isUp);
    for (int b = 0; b < 4; ++b)
        if (FMouseState.rgbButtons[b] & 0x80) now.Include(isButton1 + b);
    EndRead(now);
}

// ---- TJoystick ------------------------------------------------------------------------------

const TClassInfo& TJoystick::StaticClass() {
    static const TClassInfo info =
        ClassBuilder<TJoystick, TCustomInput>("TJoystick")
            .Prop("Autocenter", &TJoystick::Autocenter, &TJoystick::SetAutocenter)
            .Prop("DeadZoneX", &TJoystick::DeadZoneX, &TJoystick::SetDeadZoneX)
            .Prop("DeadZoneY", &TJoystick::DeadZoneY, &TJoystick::SetDeadZoneY)
            .Prop("DeadZoneZ", &TJoystick::DeadZoneZ, &TJoystick::SetDeadZoneZ)
            .ReadOnly("AxesCount", &TJoystick::AxesCount)
            .ReadOnly("ButtonCount", &TJoystick::ButtonCount)
            .Prop("RangeX", &TJoystick::RangeX, &TJoystick::SetRangeX)
            .Prop("RangeY", &TJoystick::RangeY, &TJoystick::SetRangeY)
            .Prop("RangeZ", &TJoystick::RangeZ, &TJoystick::SetRangeZ)
            .Build();
    return info;
}

TJoystick::TJoystick(TZarvoInput* AOwner) : TCustomInput(AOwner) {
    // The component creates Joystick before any other controller, which makes it the front entry;
    // TZarvoInput::Finalize depends on that when it keeps the front and deletes the rest.
    FOwner->FJoysticks.push_back(this);
    FDeadZones.fill(20);
    FRanges.fill(1000);
    for (int offset : {int(DIJOFS_X), int(DIJOFS_Y), int(DIJOFS_Z)}) {
        SetDeadZone(offset, 20);
        SetRange(offset, 1000);
    }
    FEnabled = false;
    FAutocenter = true;
    FDeviceIndex = 0;
    FButtonCount = 0;
}

// The owner must still be alive here. Its teardown loops delete the last entry until the list
// shrinks, so they end only because this removal takes place.
TJoystick::~TJoystick() {
    auto& list = FOwner->FJoysticks;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int32_t TJoystick::Range(int Offset) const {
    if (Offset < 0 || Offset >= kOffsetCount) return 0;
    return FRanges[static_cast<size_t>(Offset)];
}

// The table is updated even without a device, and Initialize sends all of it later. Raising
// negatives to 0 also means SendRange can negate the value without overflow.
void TJoystick::SetRange(int Offset, int32_t Value) {
    if (Offset < 0 || Offset >= kOffsetCount) return;
    FRanges[static_cast<size_t>(Offset)] = std::max(Value, 0);
    if (FDevice) SendRange(Offset);
}

int32_t TJoystick::DeadZone(int Offset) const {
    if (Offset < 0 || Offset >= kOffsetCount) return 0;
    return FDeadZones[static_cast<size_t>(Offset)];
}

// Limited to 0..100 percent, so the value sent stays within DirectInput's 0..10000.
void TJoystick::SetDeadZone(int Offset, int32_t Value) {
    if (Offset < 0 || Offset >= kOffsetCount) return;
    FDeadZones[static_cast<size_t>(Offset)] = std::clamp(Value, 0, 100);
    if (FDevice) SendDeadZone(Offset);
}

void TJoystick::SetAutocenter(bool Value) {
    if (Value == FAutocenter) return;
    FAutocenter = Value;
    if (FDevice) SendAutocenter();
}

void TJoystick::SetDeviceIndex(int32_t Value) {
    if (Value == FDeviceIndex) return;
    FDeviceIndex = Value;
    if (FInitialized) Initialize();
}

void TJoystick::SendAutocenter() {
    DIPROPDWORD record;
    // DIPH_DEVICE addresses the device as a whole, so the object field is 0.
    record.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE};
    record.dwData = FAutocenter ? DIPROPAUTOCENTER_ON : DIPROPAUTOCENTER_OFF;
    FDevice->SetProperty(DIPROP_AUTOCENTER, &record.diph);
}

void TJoystick::SendRange(int Offset) {
    const int32_t v = FRanges[static_cast<size_t>(Offset)];
    DIPROPRANGE record;
    record.diph = {sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), static_cast<DWORD>(Offset),
                   DIPH_BYOFFSET};
    // A range of 1000 is sent as -1000..1000. The centre is therefore 0, which lets Update tell
    // direction by sign alone.
    record.lMin = -v;
    record.lMax = v;
    FDevice->SetProperty(DIPROP_RANGE, &record.diph);
}

void TJoystick::SendDeadZone(int Offset) {
    DIPROPDWORD record;
    record.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), static_cast<DWORD>(Offset),
                   DIPH_BYOFFSET};
    // DirectInput counts dead zones in ten-thousandths of the range.
    record.dwData = static_cast<DWORD>(FDeadZones[static_cast<size_t>(Offset)]) * 100;
    FDevice->SetProperty(DIPROP_DEADZONE, &record.diph);
}

// Counts the controllers offered until the position equals FDeviceIndex. For index 1 the first
// call raises the count to 1 and goes on; the second stores the instance GUID and stops. If the
// list ends first, FFound stays false.
BOOL TJoystick::EnumCallback(const DIDEVICEINSTANCE* Instance, void* Ref) {
    auto* self = static_cast<TJoystick*>(Ref);
    if (self->FEnumCount == self->FDeviceIndex) {
        if (Instance) self->FInstanceGuid = Instance->guidInstance;
        self->FFound = Instance != nullptr;
        return DIENUM_STOP;
    }
    ++self->FEnumCount;
    return DIENUM_CONTINUE;
}

void TJoystick::Initialize() {
    Finalize();
    IDirectInput8* di = FOwner->DirectInput();
    if (FOwner->Designing() || !di) return;
    // Both must be reset for each enumeration, because the callback goes on from whatever they
    // hold.
    FFound = false;
    FEnumCount = 0;
    di->EnumDevices(DI8DEVCLASS_GAMECTRL, &TJoystick::EnumCallback, this, DIEDFL_ATTACHEDONLY);
    // Enabled is tested only after the enumeration, so Found and InstanceGuid are brought up to
    // date for a disabled controller too.
    if (!FFound || !FEnabled) return;
    const HWND window = FOwner->Form()->Handle();
    if (FAILED(di->CreateDevice(FInstanceGuid, FDevice.ReleaseAndGetAddressOf(), nullptr))) return;
    DIDEVCAPS caps;
    // DirectInput requires the structure's size to be filled in before the call.
    caps.dwSize = sizeof caps;
    if (FAILED(FDevice->GetCapabilities(&caps))) return;
    FButtonCount = ToInteger(caps.dwButtons);
    FAxesCount = ToInteger(caps.dwAxes);
    if (FAILED(FDevice->SetDataFormat(&c_dfDIJoystick))) return;
    if (FAILED(FDevice->SetCooperativeLevel(window, CooperativeFlags()))) return;
    // Properties follow the data format, since the offsets they name are positions in it. Every
    // offset of the table is sent, axis or not, and the answers are not examined.
    SendAutocenter();
    for (int offset = 0; offset < kOffsetCount; ++offset) SendRange(offset);
    for (int offset = 0; offset < kOffsetCount; ++offset) SendDeadZone(offset);
    FInitialized = true;
}

void TJoystick::Update() {
    if (!BeginRead()) return;
    FJoyState = {};
    // Controllers may need polling before their state is current. If this fails, EndRead is not
    // reached and FLastStates keeps its value.
    const HRESULT hr = FDevice->Poll();
    if (FAILED(hr)) {
        ReadFailed(hr);
        return;
    }
    // A refused read leaves the state cleared: centred, no button down.
    FDevice->GetDeviceState(sizeof FJoyState, &FJoyState);
    TInputStates now;
    if (FJoyState.lX > 0) now.Include(isRight);
    if (FJoyState.lX < 0) now.Include(isLeft);
    if (FJoyState.lY > 0) now.Include(isDown);
    if (FJoyState.lY < 0) now.Include(isUp);
    // A device reporting 32 buttons is cut to 28, so the last one is isButton1 + 27, element 31,
    // the top bit of the set.
    const int buttons = std::min(FButtonCount, kMaxButtons);
    for (int b = 0; b < buttons; ++b)
        if (FJoyState.rgbButtons[b] & 0x80) now.Include(isButton1 + b);
    EndRead(now);
}

// ---- TZarvoInput ----------------------------------------------------------------------------

const TClassInfo& TZarvoInput::StaticClass() {
    static const TClassInfo info = ClassBuilder<TZarvoInput, TComponent>("TZarvoInput")
                                       .Object("Keyboard", &TZarvoInput::FKeyboard)
                                       .Object("Mouse", &TZarvoInput::FMouse)
                                       .Object("Joystick", &TZarvoInput::FJoystick)
                                       .ReadOnly("Initialized", &TZarvoInput::Initialized)
                                       .Event("OnKeyboard", &TZarvoInput::OnKeyboard)
                                       .Event("OnMouse", &TZarvoInput::OnMouse)
                                       .Event("OnJoystick", &TZarvoInput::OnJoystick)
                                       .Build();
    return info;
}
VCL_REGISTER_CLASS(TZarvoInput)

TZarvoInput::TZarvoInput(TComponent* AOwner) : TComponent(AOwner) {
    // Climbs the owner chain and stops at the nearest form. A null AOwner ends the loop at once
    // and leads to the exception below, before any device object has been allocated.
    for (TComponent* c = AOwner; c && !FForm; c = c->Owner())
        FForm = dynamic_cast<vcl::TCustomForm*>(c);
    if (!FForm) throw vcl::Exception("ZarvoInput: No Form present!");
    if (!Designing()) LoadDirectInputOnce();
    FKeyboard = new TKeyboard(this);
    FMouse = new TMouse(this);
    FJoystick = new TJoystick(this);
    // Installed last, because the callback can run Initialize, which uses all three device
    // objects.
    FWndProcHook = std::make_unique<TWndProcControlClass>(
        FForm, [this](win::TMessage& Message, const win::TWndMethod& OldWndProc) {
            WndHook(Message, OldWndProc);
        });
}

TZarvoInput::~TZarvoInput() {
    // Must come before the deletes, as Finalize calls into the keyboard, the mouse and the first
    // controller.
    Finalize();
    delete FKeyboard;
    FKeyboard = nullptr;
    delete FMouse;
    FMouse = nullptr;
    delete FJoystick; // leaves the list
    FJoystick = nullptr;
    while (!FJoysticks.empty()) delete FJoysticks.back();
    FWndProcHook.reset();
}

void TZarvoInput::SetKeyboard(TKeyboard* Value) {
    FKeyboard->Assign(Value);
}

void TZarvoInput::SetMouse(TMouse* Value) {
    FMouse->Assign(Value);
}

void TZarvoInput::SetJoystick(TJoystick* Value) {
    FJoystick->Assign(Value);
}

void TZarvoInput::Initialize() {
    // Devices bind to the form's window. Making it sends WM_CREATE, whose hook runs this whole
    // set-up; only when no hook passed the message on is there anything left to do here.
    if (!Designing() && !FForm->HandleAllocated()) {
        FForm->Handle();
        if (FInitialized) return;
    }
    // Starting from nothing is what lets Initialize be repeated: the extra controllers of the
    // previous run are deleted here instead of piling up.
    Finalize();
    if (Designing()) return;
    // Without an entry point FDirectInput stays null, and each device's set-up returns before
    // creating anything.
    if (DirectInput8Create)
        DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                           FDirectInput.ReleaseAndGetAddressOf(), nullptr);
    FInitialized = true;
    FKeyboard->Initialize();
    FMouse->Initialize();

    int count = 0;
    if (FDirectInput)
        FDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &CountCallback, &count,
                                  DIEDFL_ATTACHEDONLY);
    // Starts at 1 because Joystick already stands for controller 0. With three attached, two
    // extras are made; with none or one, no extras.
    for (int a = 1; a < count; ++a) {
        auto* extra = new TJoystick(this);
        // Set before SetEnabled below, which may run the set-up at once and would otherwise look
        // for controller 0.
        extra->SetDeviceIndex(a);
        // The fields are copied directly: the new object has no device to inform yet, and the
        // values already passed the limits in Joystick's setters.
        extra->FAutocenter = FJoystick->FAutocenter;
        extra->FRanges = FJoystick->FRanges;
        extra->FDeadZones = FJoystick->FDeadZones;
        extra->SetForegroundOnly(FJoystick->ForegroundOnly());
        extra->SetExclusive(FJoystick->Exclusive());
        extra->SetEnabled(FJoystick->Enabled());
    }
    for (size_t i = 0; i < FJoysticks.size(); ++i) FJoysticks[i]->Initialize();
    AcquireAll();
}

void TZarvoInput::Finalize() {
    FInitialized = false;
    FKeyboard->Finalize();
    FMouse->Finalize();
    // Deletes from the back and keeps the front entry, Joystick, which lives as long as the
    // component.
    while (FJoysticks.size() > 1) {
        TJoystick* last = FJoysticks.back();
        last->Finalize();
        delete last; // leaves the list
    }
    if (!FJoysticks.empty()) FJoysticks.front()->Finalize();
    // Dropped last, after the devices made from it have been released.
    FDirectInput = nullptr;
}

void TZarvoInput::Update() {
    FKeyboard->Update();
    FMouse->Update();
    for (TJoystick* j : FJoysticks) j->Update();
    const auto active = [](const TCustomInput* device) {
        return !device->States().Empty() || !device->Pressed().Empty();
    };
    // The events fire after every device has been read, so a handler sees all of them from the
    // same Update. The walk over FJoysticks is also finished by then, so a handler may run
    // Initialize, which changes that list.
    if (OnKeyboard && active(FKeyboard)) OnKeyboard(this);
    if (OnMouse && active(FMouse)) OnMouse(this);
    if (OnJoystick && active(FJoystick)) OnJoystick(this);
}

void TZarvoInput::AcquireAll() {
    FKeyboard->Acquire();
    FMouse->Acquire();
    for (TJoystick* j : FJoysticks) j->Acquire();
}

void TZarvoInput::WndHook(win::TMessage& Message, const win::TWndMethod& OldWndProc) {
    // The earlier procedure goes first, so the form has handled its own creation or activation
    // before the devices use its window.
    if (OldWndProc) OldWndProc(Message);
    switch (Message.Msg) {
    case win::WM_CREATE:
        Initialize();
        break;
    case win::WM_ACTIVATE:
        // Activated by any means: the low word says how; 0 is deactivation.
        if ((Message.WParam & 0xFFFF) != 0) AcquireAll();
        break;
    case win::WM_ACTIVATEAPP:
        // Here the whole WParam is the flag: nonzero when the program is being activated.
        if (Message.WParam != 0) AcquireAll();
        break;
    default:
        break;
    }
}
