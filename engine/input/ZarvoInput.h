/// @file
/// The input component: keyboard, mouse and game controllers read once per frame through
/// DirectInput 8, each reported as two sets of inputs (down now, went down now).
#pragma once

#include "dinput8/DInput8.h"
#include "display/ZarvoScreenClient.h"
#include "input/ZarvoKeys.h"
#include "vcl/Classes.h"
#include "win/Windows.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class TZarvoInput;
class TWndProcControlClass;
namespace vcl {
class TCustomForm;
class TStream;
} // namespace vcl

/// The elements of the state sets. The first four are the directions on every device: the
/// keyboard's table slots 0..3 (the arrow keys by default), the mouse's motion, a controller's
/// stick. The buttons follow: the mouse's four, a controller's buttons in order, the keyboard's
/// table slots 4..31 (isButton1 is slot 4, Space by default; isButton27 is slot 30, Escape).
enum TInputElement {
    isUp,
    isDown,
    isLeft,
    isRight,
    isButton1,
    isButton2,
    isButton3,
    isButton4,
    isButton5,
    isButton6,
    isButton7,
    isButton8,
    isButton9,
    isButton10,
    isButton11,
    isButton12,
    isButton13,
    isButton14,
    isButton15,
    isButton16,
    isButton17,
    isButton18,
    isButton19,
    isButton20,
    isButton21,
    isButton22,
    isButton23,
    isButton24,
    isButton25,
    isButton26,
    isButton27,
    isButton28,
};

/// A set of the numbers 0..31 in one 32-bit word, bit n standing for element n (TInputElement
/// names them): `States().Contains(isLeft)`.
struct TInputStates {
    uint32_t Bits = 0;

    constexpr bool Contains(int n) const { return n >= 0 && n < 32 && ((Bits >> n) & 1u) != 0; }
    constexpr void Include(int n) {
        if (n >= 0 && n < 32) Bits |= 1u << n;
    }
    constexpr void Exclude(int n) {
        if (n >= 0 && n < 32) Bits &= ~(1u << n);
    }
    constexpr bool Empty() const { return Bits == 0; }
    constexpr bool operator==(const TInputStates&) const = default;

    static constexpr TInputStates Of(std::initializer_list<int> elements) {
        TInputStates s;
        for (int n : elements) s.Include(n);
        return s;
    }
};

/// What the keyboard, the mouse and the game controllers share: the DirectInput device, its
/// cooperative level and acquisition, and the two state sets with their edge detection.
class TCustomInput : public vcl::TPersistent {
    VCL_CLASS(TCustomInput)
public:
    explicit TCustomInput(TZarvoInput* AOwner);
    ~TCustomInput() override;
    TCustomInput(const TCustomInput&) = delete;
    TCustomInput& operator=(const TCustomInput&) = delete;

    /// Inputs down at the last read, and those that went down at it.
    TInputStates States() const { return FStates; }
    TInputStates Pressed() const { return FPressed; }
    /// What the edge detection counts as down before the next read. Never cleared, so an input
    /// held through a failed read or a new set-up is not pressed again.
    TInputStates LastStates() const { return FLastStates; }
    /// A device exists with its data format and cooperative level set.
    bool Initialized() const { return FInitialized; }
    TZarvoInput* Owner() const { return FOwner; }
    dinput8::IDirectInputDevice8* Device() const { return FDevice.Get(); }

    /// The device is used; switching it on while the component is initialised sets it up.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    /// Read only while the form's window has the focus (the default).
    bool ForegroundOnly() const { return FForegroundOnly; }
    void SetForegroundOnly(bool Value);
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool Value);

    /// The device set-up; each device class supplies its own.
    virtual void Initialize() {}
    /// Unacquires and releases the device.
    void Finalize();
    /// Asks for acquisition; the answer is not examined.
    void Acquire();

protected:
    /// DISCL_EXCLUSIVE or DISCL_NONEXCLUSIVE with DISCL_FOREGROUND or DISCL_BACKGROUND.
    dinput8::DWORD CooperativeFlags() const;
    /// The set-up shared by keyboard and mouse: a device of `Guid` with `Format`, bound to the
    /// form.
    void SetUpDevice(const dinput8::GUID& Guid, const dinput8::DIDATAFORMAT* Format);
    /// The start of every read: empties both sets; false when there is nothing to read.
    bool BeginRead();
    /// A read failed: a lost device is asked for acquisition once.
    void ReadFailed(dinput8::HRESULT Result);
    /// The end of a successful read: the new States and their edge detection.
    void EndRead(TInputStates Now);

    TInputStates FStates;
    TInputStates FPressed;
    TInputStates FLastStates;
    bool FInitialized = false;
    TZarvoInput* FOwner; ///< link, not owned
    dinput8::ComPtr<dinput8::IDirectInputDevice8> FDevice;
    bool FEnabled = false;
    bool FForegroundOnly = true;
    bool FExclusive = false;
};

/// The keyboard: slot n of the key table Assigns is element n of the state sets.
class TKeyboard : public TCustomInput {
    VCL_CLASS(TKeyboard)
public:
    static constexpr int kSlotCount = 32;
    using TAssigns = std::array<int32_t, kSlotCount>;
    /// Up, down, left, right, Space, left Ctrl, Enter, nothing, ..., Escape, left Alt.
    static const TAssigns DefaultAssigns;

    explicit TKeyboard(TZarvoInput* AOwner);

    void Initialize() override;
    void Update();
    /// Stores the key table as the binary property "Assigns" (and still reads the older name
    /// "Assigns2").
    void DefineProperties(vcl::TFiler& Filer) override;

    /// The key codes watched, slot by slot. A code outside 0..255 never reads as down.
    const TAssigns& Assigns() const { return FAssigns; }
    void SetAssigns(const TAssigns& Value) { FAssigns = Value; }
    /// One slot; slots outside 0..31 read 0 and are not written.
    int32_t SlotKey(int Slot) const;
    void SetSlotKey(int Slot, int32_t Code);

private:
    void ReadAssigns(vcl::TStream& Stream);
    void WriteAssigns(vcl::TStream& Stream) const;

    TAssigns FAssigns;
};

/// The mouse: motion since the previous read and four buttons.
class TMouse : public TCustomInput {
    VCL_CLASS(TMouse)
public:
    using TCustomInput::TCustomInput;

    void Initialize() override;
    void Update();

    /// Motion of the last read: right, down and the wheel. Kept while the mouse is not read.
    int32_t X() const { return FMouseState.lX; }
    int32_t Y() const { return FMouseState.lY; }
    int32_t Z() const { return FMouseState.lZ; }
    const dinput8::DIMOUSESTATE& MouseState() const { return FMouseState; }

private:
    dinput8::DIMOUSESTATE FMouseState;
};

/// One game controller, chosen by its position among the attached ones (DeviceIndex).
class TJoystick : public TCustomInput {
    VCL_CLASS(TJoystick)
public:
    /// Entries of the range and dead-zone tables: one per byte offset of DIJOYSTATE.
    static constexpr int kOffsetCount = 80;
    using TAxisTable = std::array<int32_t, kOffsetCount>;
    /// Buttons beyond this many would fall outside the state sets.
    static constexpr int kMaxButtons = 28;

    /// Joins the owner's Joysticks list; leaves it when destroyed.
    explicit TJoystick(TZarvoInput* AOwner);
    ~TJoystick() override;

    void Initialize() override;
    void Update();

    bool Autocenter() const { return FAutocenter; }
    void SetAutocenter(bool Value);
    /// Range and dead zone by byte offset: offsets outside 0..79 read 0 and are not written.
    /// A range is sent as -v..v (negative values become 0); a dead zone is in percent, 0..100.
    int32_t Range(int Offset) const;
    void SetRange(int Offset, int32_t Value);
    int32_t DeadZone(int Offset) const;
    void SetDeadZone(int Offset, int32_t Value);
    const TAxisTable& Ranges() const { return FRanges; }
    const TAxisTable& DeadZones() const { return FDeadZones; }

    int32_t RangeX() const { return Range(dinput8::DIJOFS_X); }
    void SetRangeX(int32_t Value) { SetRange(dinput8::DIJOFS_X, Value); }
    int32_t RangeY() const { return Range(dinput8::DIJOFS_Y); }
    void SetRangeY(int32_t Value) { SetRange(dinput8::DIJOFS_Y, Value); }
    int32_t RangeZ() const { return Range(dinput8::DIJOFS_Z); }
    void SetRangeZ(int32_t Value) { SetRange(dinput8::DIJOFS_Z, Value); }
    int32_t DeadZoneX() const { return DeadZone(dinput8::DIJOFS_X); }
    void SetDeadZoneX(int32_t Value) { SetDeadZone(dinput8::DIJOFS_X, Value); }
    int32_t DeadZoneY() const { return DeadZone(dinput8::DIJOFS_Y); }
    void SetDeadZoneY(int32_t Value) { SetDeadZone(dinput8::DIJOFS_Y, Value); }
    int32_t DeadZoneZ() const { return DeadZone(dinput8::DIJOFS_Z); }
    void SetDeadZoneZ(int32_t Value) { SetDeadZone(dinput8::DIJOFS_Z, Value); }

    /// What the device reported at its last successful capability query.
    int32_t ButtonCount() const { return FButtonCount; }
    int32_t AxesCount() const { return FAxesCount; }

    /// Changing it on an initialised controller sets it up again, without acquiring.
    int32_t DeviceIndex() const { return FDeviceIndex; }
    void SetDeviceIndex(int32_t Value);

    const dinput8::GUID& InstanceGuid() const { return FInstanceGuid; }
    bool Found() const { return FFound; }
    const dinput8::DIJOYSTATE& JoyState() const { return FJoyState; }

private:
    friend class TZarvoInput; ///< copies the settings of Joystick into the extra controllers
    static dinput8::BOOL EnumCallback(const dinput8::DIDEVICEINSTANCE* Instance, void* Ref);
    void SendAutocenter();
    void SendRange(int Offset);
    void SendDeadZone(int Offset);

    bool FAutocenter = true;
    dinput8::DIJOYSTATE FJoyState;
    int32_t FButtonCount = 0;
    int32_t FAxesCount = 0;
    int32_t FDeviceIndex = 0;
    dinput8::GUID FInstanceGuid;
    int32_t FEnumCount = 0;
    bool FFound = false;
    TAxisTable FRanges{};
    TAxisTable FDeadZones{};
};

/// The input component. Its form is the first one up the owner chain; the devices bind their
/// cooperative level to that form's window, and a hook on the window procedure sets them up when
/// the window is created and acquires them when it is activated.
class TZarvoInput : public vcl::TComponent, public TScreenClient {
    VCL_CLASS(TZarvoInput)
public:
    /// Raises vcl::Exception "ZarvoInput: No Form present!" when no form owns it, directly or
    /// through other components.
    explicit TZarvoInput(vcl::TComponent* AOwner);
    ~TZarvoInput() override;

    /// Creates DirectInput and sets up and acquires every device, one controller object per
    /// attached game controller. May run any number of times in a row.
    void Initialize();
    /// Releases every device, the extra controllers and DirectInput.
    void Finalize();
    /// Reads every device once, then fires the events of the devices with an input down.
    void Update();

    // Devices are set up again with every device of the screen; nothing to let go of.
    void ScreenDeviceInit() override { Initialize(); }
    TWalk DeviceUninitWalk() const override { return wkNone; }

    vcl::TNotifyEvent OnKeyboard;
    vcl::TNotifyEvent OnMouse;
    /// Fired for Joystick only; extra controllers raise no event.
    vcl::TNotifyEvent OnJoystick;

    vcl::TCustomForm* Form() const { return FForm; }
    bool Initialized() const { return FInitialized; }
    dinput8::IDirectInput8* DirectInput() const { return FDirectInput.Get(); }
    TWndProcControlClass* WndProcHook() const { return FWndProcHook.get(); }

    TKeyboard* Keyboard() const { return FKeyboard; }
    TMouse* Mouse() const { return FMouse; }
    /// The first game controller (DeviceIndex 0); the extra ones copy its settings.
    TJoystick* Joystick() const { return FJoystick; }
    /// Every controller object, Joystick first.
    const std::vector<TJoystick*>& Joysticks() const { return FJoysticks; }
    /// Writing a device as a whole goes to its assign operation, which the devices do not
    /// provide: these raise vcl::EConvertError.
    void SetKeyboard(TKeyboard* Value);
    void SetMouse(TMouse* Value);
    void SetJoystick(TJoystick* Value);

private:
    friend class TJoystick; ///< joins and leaves FJoysticks
    void WndHook(win::TMessage& Message, const win::TWndMethod& OldWndProc);
    void AcquireAll();

    vcl::TCustomForm* FForm = nullptr; ///< link, not owned
    bool FInitialized = false;
    std::unique_ptr<TWndProcControlClass> FWndProcHook;
    dinput8::ComPtr<dinput8::IDirectInput8> FDirectInput;
    TKeyboard* FKeyboard = nullptr; ///< owned
    TMouse* FMouse = nullptr;       ///< owned
    TJoystick* FJoystick = nullptr; ///< owned
    /// Owns the extra controllers (every entry but Joystick).
    std::vector<TJoystick*> FJoysticks;
};
