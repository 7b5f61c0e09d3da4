// A scripted input back end for tests: the test sets keys, mouse motion and controllers directly,
// and reads back what the device layer was asked (cooperative levels, acquisitions, property
// records). Devices behave exactly as the SDL ones do (formats, acquisition rules, axis ranges and
// dead zones); only the source of the raw input differs.
#pragma once

#include "dinput8/DInput8.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dinput8::scripted {

enum class Op {
    Create, // DirectInput8Create; device "dinput"
    EnumDevices,
    CreateDevice,
    Release, // the device's last reference went away
    SetDataFormat,
    SetCooperativeLevel,
    Acquire,
    Unacquire,
    GetDeviceState,
    Poll,
    GetCapabilities,
    SetProperty,
};
const char* OpName(Op op);

// One request that reached the device layer. Devices are named "dinput" (the DirectInput object),
// "keyboard", "mouse" and "controller<id>" (ids from AttachController).
struct Call {
    Call() = default;
    Call(std::string device_, Op op_) : device(std::move(device_)), op(op_) {}

    std::string device;
    Op op = Op::Create;
    HRESULT result = DI_OK;
    HWND window = nullptr;                // SetCooperativeLevel
    DWORD flags = 0;                      // SetCooperativeLevel
    const DIDATAFORMAT* format = nullptr; // SetDataFormat
    DWORD size = 0;                       // GetDeviceState: the size asked for
    GUID property;                        // SetProperty
    DIPROPHEADER header;                  // SetProperty: the header as received
    LONG min = 0, max = 0;                // SetProperty DIPROP_RANGE
    DWORD value = 0;                      // SetProperty DIPROP_DEADZONE, DIPROP_AUTOCENTER
};

struct ControllerDesc {
    DWORD axes = 2; // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1 in that order; at most 8 read
    DWORD buttons = 4;
    DWORD povs = 0;
    bool haptic = false; // accepts DIPROP_AUTOCENTER; refused with DIERR_UNSUPPORTED without
    std::string name = "Scripted controller";
};

struct State; // shared by the script and the objects it created

// Installs itself while it lives: DirectInput8Create creates scripted objects, and the focus query
// answers from the script (every window focused until told otherwise). The previous entry point
// and focus query come back when it is destroyed. One at a time.
class ScriptedInput {
public:
    ScriptedInput();
    ~ScriptedInput();
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;

    // Keyboard: key codes as in the keyboard state (DIK_*).
    void SetKey(BYTE code, bool down);
    void ReleaseKeys();

    // Mouse: motion and wheel accumulate in every acquired mouse device until its next read.
    void MoveMouse(LONG dx, LONG dy);
    void TurnWheel(LONG notches); // 120 wheel units per notch, away from the user positive
    void SetMouseButton(int button, bool down); // 0..3

    // Controllers, enumerated in the order attached. Returns the controller's id.
    int AttachController(const ControllerDesc& desc = {});
    void DetachController(int id); // its devices lose acquisition; it leaves the enumeration
    // Detaches all, then attaches `count` controllers alike (ids continue from the last one).
    std::vector<int> SetControllers(int count, const ControllerDesc& desc = {});
    std::vector<int> AttachedControllers() const; // ids in enumeration order
    GUID ControllerGuid(int id) const;
    // Raw axis position from -32768 to 32767 (0 centred), scaled by each device's range and dead
    // zone as a physical stick would be.
    void SetAxis(int id, int axis, int value);
    void SetButton(int id, int button, bool down);
    void SetPov(int id, int pov, DWORD hundredths); // 0xFFFFFFFF centred

    // Windows: focused unless set otherwise. Losing the focus takes acquisition from the window's
    // foreground devices.
    void SetWindowFocused(HWND window, bool focused);
    void SetDefaultFocus(bool focused);

    // Makes `op` on `device` answer `result` (with no effect) until set back to DI_OK. For
    // "dinput": Op::Create, Op::EnumDevices, Op::CreateDevice (any device). For a device name:
    // Op::CreateDevice and every device operation.
    void SetResult(const std::string& device, Op op, HRESULT result);
    // Another program took the device: every acquired device named `device` loses acquisition.
    void LoseAcquisition(const std::string& device);

    const std::vector<Call>& Calls() const;
    std::vector<Call> Calls(const std::string& device, Op op) const;
    int Count(const std::string& device, Op op) const;
    void ClearCalls();
    int LiveDevices() const;      // device objects not yet released
    int LiveDirectInputs() const; // DirectInput objects not yet released

private:
    std::shared_ptr<State> state_;
    PFN_DirectInput8Create previousEntry_ = nullptr;
    FocusQuery previousFocus_;
};

} // namespace dinput8::scripted
