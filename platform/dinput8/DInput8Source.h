// What a back end of the input-device layer supplies: the raw input of one device (a Source) and
// the devices it has (a Backend). The rules every device follows over its source are in
// DInput8Device.h; a back end that changes what another one answers wraps it (DInput8Session.h).
#pragma once

#include "dinput8/DInput8.h"

#include <memory>
#include <string>
#include <vector>

namespace dinput8::detail {

enum class DeviceKind { Keyboard, Mouse, Joystick };

constexpr int kMaxAxes = 8; // lX, lY, lZ, lRx, lRy, lRz, two sliders
constexpr int kMaxPovs = 4;
constexpr int kMaxButtons = 32;
constexpr DWORD kPovCentred = 0xFFFFFFFFu;

struct JoystickCaps {
    DWORD devType = DI8DEVTYPE_JOYSTICK;
    DWORD axes = 0;
    DWORD buttons = 0;
    DWORD povs = 0;
    bool haptic = false;
};

// A raw controller sample: axes in -32768..32767, points of view in hundredths of degrees (or
// kPovCentred), buttons non-zero while down.
struct JoystickSample {
    int axes[kMaxAxes] = {};
    DWORD povs[kMaxPovs] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
    BYTE buttons[kMaxButtons] = {};
};

struct MouseSample {
    LONG dx = 0, dy = 0, dz = 0;
    BYTE buttons[4] = {}; // non-zero while down
};

// Where one device's raw input comes from.
class Source {
public:
    virtual ~Source() = default;
    virtual DeviceKind Kind() const = 0;
    // Names the physical device: "keyboard", "mouse", "controller<id>", "joystick<id>".
    virtual std::string Name() const = 0;
    // The back end the source belongs to: devices of one physical device share it and the name.
    virtual const void* Tag() const { return nullptr; }
    virtual bool Attached() const { return true; }
    // Acquisition begins / ends: relative motion counts only in between.
    virtual void Start() {}
    virtual void Stop() {}
    // Keyboard: sets 0x80 in keys[code] for each key down.
    virtual void ReadKeys(BYTE (&keys)[256]) { (void)keys; }
    // Mouse: the motion since Start or the previous read, and the buttons.
    virtual void ReadMouse(MouseSample& sample) { (void)sample; }
    // Joystick.
    virtual JoystickCaps Caps() const { return {}; }
    virtual void Update() {}
    virtual void ReadJoystick(JoystickSample& sample) { (void)sample; }
    virtual HRESULT SetAutocenter(bool on) {
        (void)on;
        return DIERR_UNSUPPORTED;
    }
};

// What a back end offers the DirectInput object.
class Backend {
public:
    virtual ~Backend() = default;
    // The devices of a class in enumeration order (mouse, keyboard, then game controllers).
    virtual HRESULT ListDevices(DWORD devClass, std::vector<DIDEVICEINSTANCE>& out) = 0;
    virtual HRESULT OpenDevice(REFGUID guid, std::unique_ptr<Source>& out) = 0;
};

// The instance records of the system keyboard and mouse, appended when `devClass` asks for them.
void AddSystemDevices(DWORD devClass, std::vector<DIDEVICEINSTANCE>& out);
bool WantsControllers(DWORD devClass);
void CopyName(char (&dst)[260], const std::string& name);

} // namespace dinput8::detail
