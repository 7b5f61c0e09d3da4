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

/// The names of the elements of the state sets: four directions, then 28 buttons.
///
/// The first four are the directions on every device: the keyboard's table slots 0..3 (the arrow
/// keys by default), the mouse's motion, a controller's stick. The buttons follow: the mouse's
/// four, a controller's buttons in order, the keyboard's table slots 4..31 (isButton1 is slot 4,
/// Space by default; isButton27 is slot 30, Escape).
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

/// A set of input elements: `States().Contains(isLeft)`.
///
/// The numbers 0..31 in one 32-bit word, bit n standing for element n (TInputElement names them).
struct TInputStates {
    uint32_t Bits = 0; ///< Bit n set: element n is in the set.

    /// Element n is in the set; false for a number outside 0..31.
    constexpr bool Contains(int n) const { return n >= 0 && n < 32 && ((Bits >> n) & 1u) != 0; }
    /// Adds element n; nothing for a number outside 0..31.
    constexpr void Include(int n) {
        if (n >= 0 && n < 32) Bits |= 1u << n;
    }
    /// Takes element n out; nothing for a number outside 0..31.
    constexpr void Exclude(int n) {
        if (n >= 0 && n < 32) Bits &= ~(1u << n);
    }
    constexpr bool Empty() const { return Bits == 0; }              ///< No element is in the set.
    constexpr bool operator==(const TInputStates&) const = default; ///< The same elements.

    /// The set of the elements listed: `TInputStates::Of({isUp, isButton1})`.
    static constexpr TInputStates Of(std::initializer_list<int> elements) {
        TInputStates s;
        for (int n : elements) s.Include(n);
        return s;
    }
};

/// An input device of the input component: what the keyboard, the mouse and controllers share.
///
/// The DirectInput device, its cooperative level and acquisition, and the two state sets with
/// their edge detection.
class TCustomInput : public vcl::TPersistent {
    VCL_CLASS(TCustomInput)
public:
    /// A disabled device of AOwner, not set up.
    explicit TCustomInput(TZarvoInput* AOwner);
    /// Releases the device.
    ~TCustomInput() override;
    TCustomInput(const TCustomInput&) = delete;
    TCustomInput& operator=(const TCustomInput&) = delete;

    /// The inputs down at the last read.
    TInputStates States() const { return FStates; }
    /// The inputs that went down at the last read (down now, not down before).
    TInputStates Pressed() const { return FPressed; }
    /// What the edge detection counts as down before the next read. Never cleared, so an input
    /// held through a failed read or a new set-up is not pressed again.
    TInputStates LastStates() const { return FLastStates; }
    /// A device exists with its data format and cooperative level set.
    bool Initialized() const { return FInitialized; }
    TZarvoInput* Owner() const { return FOwner; } ///< The input component it belongs to.
    /// The DirectInput device, or none before the set-up.
    dinput8::IDirectInputDevice8* Device() const { return FDevice.Get(); }

    /// The device is used; switching it on while the component is initialised sets it up.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value); ///< Switches the device on or off.
    /// Read only while the form's window has the focus (the default).
    bool ForegroundOnly() const { return FForegroundOnly; }
    void SetForegroundOnly(bool Value); ///< Sets ForegroundOnly.
    /// Asks for the device for this program alone.
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool Value); ///< Sets Exclusive.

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

/// The keyboard: watches the 32 keys of its key table.
///
/// Slot n of the key table Assigns is element n of the state sets; a slot holds a scan code
/// (TScanCode).
class TKeyboard : public TCustomInput {
    VCL_CLASS(TKeyboard)
public:
    static constexpr int kSlotCount = 32;             ///< Slots of the key table.
    using TAssigns = std::array<int32_t, kSlotCount>; ///< A key table: a scan code per slot.
    /// Up, down, left, right, Space, left Ctrl, Enter, nothing, ..., Escape, left Alt.
    static const TAssigns DefaultAssigns;

    /// An enabled keyboard with the default key table.
    explicit TKeyboard(TZarvoInput* AOwner);

    void Initialize() override; ///< Sets up the keyboard device on the form's window.
    void Update();              ///< Reads the keyboard: States and Pressed of the watched keys.
    /// Stores the key table as the binary property "Assigns" (and still reads the older name
    /// "Assigns2").
    void DefineProperties(vcl::TFiler& Filer) override;

    /// The key codes watched, slot by slot. A code outside 0..255 never reads as down.
    const TAssigns& Assigns() const { return FAssigns; }
    void SetAssigns(const TAssigns& Value) { FAssigns = Value; } ///< Sets the whole table.
    /// The key code of one slot; slots outside 0..31 read 0.
    int32_t SlotKey(int Slot) const;
    /// Watches the key Code in Slot: `SetSlotKey(isButton4, scP)`. Slots outside 0..31 are not
    /// written.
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

    void Initialize() override; ///< Sets up the mouse device on the form's window.
    void Update();              ///< Reads the mouse: its motion and four buttons.

    /// Motion to the right at the last read; kept while the mouse is not read.
    int32_t X() const { return FMouseState.lX; }
    int32_t Y() const { return FMouseState.lY; } ///< Motion down at the last read.
    int32_t Z() const { return FMouseState.lZ; } ///< Wheel motion at the last read.
    /// The whole state of the last read.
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
    using TAxisTable = std::array<int32_t, kOffsetCount>; ///< A value per byte offset.
    /// Buttons beyond this many would fall outside the state sets.
    static constexpr int kMaxButtons = 28;

    /// Joins the owner's Joysticks list; leaves it when destroyed.
    explicit TJoystick(TZarvoInput* AOwner);
    ~TJoystick() override; ///< Leaves the owner's Joysticks list.

    void Initialize() override; ///< Finds controller DeviceIndex and sets it up.
    void Update();              ///< Reads the controller: its stick and buttons.

    /// The controller centres its stick by force feedback (the default).
    bool Autocenter() const { return FAutocenter; }
    void SetAutocenter(bool Value); ///< Sets Autocenter.
    /// The range of the axis at a byte offset of DIJOYSTATE; 0 outside 0..79.
    ///
    /// A range is sent as -v..v (negative values become 0).
    int32_t Range(int Offset) const;
    void SetRange(int Offset, int32_t Value); ///< Sets a range; offsets outside 0..79: nothing.
    /// The dead zone of the axis at a byte offset, in percent (0..100); 0 outside 0..79.
    int32_t DeadZone(int Offset) const;
    void SetDeadZone(int Offset, int32_t Value); ///< Sets a dead zone; outside 0..79: nothing.
    const TAxisTable& Ranges() const { return FRanges; }       ///< Every range, by offset.
    const TAxisTable& DeadZones() const { return FDeadZones; } ///< Every dead zone, by offset.

    int32_t RangeX() const { return Range(dinput8::DIJOFS_X); }           ///< The x axis's range.
    void SetRangeX(int32_t Value) { SetRange(dinput8::DIJOFS_X, Value); } ///< Sets RangeX.
    int32_t RangeY() const { return Range(dinput8::DIJOFS_Y); }           ///< The y axis's range.
    void SetRangeY(int32_t Value) { SetRange(dinput8::DIJOFS_Y, Value); } ///< Sets RangeY.
    int32_t RangeZ() const { return Range(dinput8::DIJOFS_Z); }           ///< The z axis's range.
    void SetRangeZ(int32_t Value) { SetRange(dinput8::DIJOFS_Z, Value); } ///< Sets RangeZ.
    int32_t DeadZoneX() const { return DeadZone(dinput8::DIJOFS_X); } ///< The x axis's dead zone.
    void SetDeadZoneX(int32_t Value) { SetDeadZone(dinput8::DIJOFS_X, Value); } ///< Sets it.
    int32_t DeadZoneY() const { return DeadZone(dinput8::DIJOFS_Y); } ///< The y axis's dead zone.
    void SetDeadZoneY(int32_t Value) { SetDeadZone(dinput8::DIJOFS_Y, Value); } ///< Sets it.
    int32_t DeadZoneZ() const { return DeadZone(dinput8::DIJOFS_Z); } ///< The z axis's dead zone.
    void SetDeadZoneZ(int32_t Value) { SetDeadZone(dinput8::DIJOFS_Z, Value); } ///< Sets it.

    /// The buttons the device reported at its last successful capability query.
    int32_t ButtonCount() const { return FButtonCount; }
    int32_t AxesCount() const { return FAxesCount; } ///< The axes it reported then.

    /// Which attached controller this is, from 0.
    ///
    /// Changing it on an initialised controller sets it up again, without acquiring.
    int32_t DeviceIndex() const { return FDeviceIndex; }
    void SetDeviceIndex(int32_t Value); ///< Sets DeviceIndex.

    /// The identity of the controller found.
    const dinput8::GUID& InstanceGuid() const { return FInstanceGuid; }
    bool Found() const { return FFound; } ///< A controller DeviceIndex was attached at set-up.
    /// The whole state of the last read: axes, buttons.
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

/// The input component: the keyboard, the mouse and the game controllers, read once per frame.
///
/// Its form is the first one up the owner chain; the devices bind their cooperative level to that
/// form's window, and a hook on the window procedure sets them up when the window is created and
/// acquires them when it is activated.
class TZarvoInput : public vcl::TComponent, public TScreenClient {
    VCL_CLASS(TZarvoInput)
public:
    /// Raises vcl::Exception "ZarvoInput: No Form present!" when no form owns it, directly or
    /// through other components.
    explicit TZarvoInput(vcl::TComponent* AOwner);
    /// Releases the devices and takes its hook off the window procedure.
    ~TZarvoInput() override;

    /// Creates DirectInput and sets up and acquires every device.
    ///
    /// One controller object per attached game controller. May run any number of times in a row.
    void Initialize();
    /// Releases every device, the extra controllers and DirectInput.
    void Finalize();
    /// Reads every device once, then fires the events of the devices with an input down.
    void Update();

    /// Runs Initialize: devices are set up again with every device of the screen.
    void ScreenDeviceInit() override { Initialize(); }
    /// No uninit walk: nothing to let go of.
    TWalk DeviceUninitWalk() const override { return wkNone; }

    vcl::TNotifyEvent OnKeyboard; ///< Fired by Update while a watched key is down.
    vcl::TNotifyEvent OnMouse;    ///< Fired by Update while the mouse moves or a button is down.
    /// Fired by Update while Joystick has an input down; extra controllers raise no event.
    vcl::TNotifyEvent OnJoystick;

    vcl::TCustomForm* Form() const { return FForm; }  ///< The form whose window the devices use.
    bool Initialized() const { return FInitialized; } ///< Initialize has made DirectInput.
    /// The DirectInput object, or none.
    dinput8::IDirectInput8* DirectInput() const { return FDirectInput.Get(); }
    /// The hook on the form's window procedure.
    TWndProcControlClass* WndProcHook() const { return FWndProcHook.get(); }

    TKeyboard* Keyboard() const { return FKeyboard; } ///< The keyboard.
    TMouse* Mouse() const { return FMouse; }          ///< The mouse.
    /// The first game controller (DeviceIndex 0); the extra ones copy its settings.
    TJoystick* Joystick() const { return FJoystick; }
    /// Every controller object, Joystick first.
    const std::vector<TJoystick*>& Joysticks() const { return FJoysticks; }
    /// Writing a device as a whole goes to its assign operation, which the devices do not
    /// provide: these raise vcl::EConvertError.
    void SetKeyboard(TKeyboard* Value);
    void SetMouse(TMouse* Value);       ///< Raises vcl::EConvertError, as SetKeyboard.
    void SetJoystick(TJoystick* Value); ///< Raises vcl::EConvertError, as SetKeyboard.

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
