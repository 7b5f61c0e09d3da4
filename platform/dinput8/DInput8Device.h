// The device logic both back ends share: data formats, cooperative levels, the acquisition rules,
// axis ranges and dead zones. A back end only supplies raw input through a Source.
#pragma once

#include "dinput8/DInput8.h"
#include "dinput8/DInput8Scripted.h"

#include <functional>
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
    // The back end the source belongs to (scripted ones pick their own devices by it).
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
    // Scripted back end: a forced answer for an operation (DI_OK when none), and the call log.
    virtual HRESULT Forced(scripted::Op op) const {
        (void)op;
        return DI_OK;
    }
    virtual void Record(const scripted::Call& call) { (void)call; }
};

// Maps a raw axis position (-32768..32767) to the range lMin..lMax. A position within the dead
// zone (ten-thousandths of the travel from the centre) reads the centre of the range; beyond it
// the remaining travel is spread over the range, so full travel reads lMin or lMax exactly.
LONG ScaleAxis(int raw, LONG lMin, LONG lMax, DWORD deadZone);

class Device final : public IDirectInputDevice8 {
public:
    explicit Device(std::unique_ptr<Source> source);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCapabilities(DIDEVCAPS* caps) override;
    HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT GetDeviceState(DWORD size, void* data) override;
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT Poll() override;

    const Source& source() const { return *source_; }
    HWND window() const { return window_; }
    DWORD cooperativeFlags() const { return flags_; }
    bool acquired() const { return acquired_; }
    // Takes acquisition away; the next read fails with DIERR_INPUTLOST.
    void LoseAcquisition();

private:
    ~Device() override;
    struct Axis {
        LONG lMin = 0, lMax = 65535;
        DWORD deadZone = 0;
    };
    HRESULT Finish(scripted::Call& call, HRESULT result);
    void Revalidate();
    HRESULT CheckAcquired();
    HRESULT ApplyAxisProperty(REFGUID property, const DIPROPHEADER& header);
    const DIDATAFORMAT* ExpectedFormat() const;

    std::unique_ptr<Source> source_;
    ULONG refs_ = 1;
    const DIDATAFORMAT* format_ = nullptr;
    HWND window_ = nullptr;
    DWORD flags_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    bool acquired_ = false;
    bool lost_ = false; // acquisition was taken away and no read has told the caller yet
    Axis axes_[kMaxAxes];
};

// Every device object alive, for focus and acquisition changes.
void ForEachDevice(const std::function<void(Device&)>& fn);

// Whether `window` has the focus, through the installed focus query.
bool WindowHasFocus(HWND window);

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

// Checks the creation arguments and makes a DirectInput object over `backend`.
HRESULT CreateDirectInput(std::shared_ptr<Backend> backend, DWORD version, REFIID riid,
                          IDirectInput8** out, IUnknown* outer);

} // namespace dinput8::detail
