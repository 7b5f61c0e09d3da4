// A scripted input back end for tests: the test sets keys, mouse motion and controllers directly,
// and reads back what the device layer was asked (cooperative levels, acquisitions, property
// records). Its devices are the real ones (formats, acquisition rules, axis ranges and dead zones)
// over sources the script feeds, each wrapped in a recording device (RecordingInput.h).
#pragma once

#include "dinput8/DInput8.h"
#include "support/RecordingInput.h"

#include <memory>
#include <string>
#include <vector>

namespace dinput8::scripted {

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

    // Controllers, enumerated in the order attached. Returns the controller's id; its devices are
    // named "controller<id>" in the calls.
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
