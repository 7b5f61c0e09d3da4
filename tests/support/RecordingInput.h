// A recording DirectInput object for tests: it wraps a real one, and each device it hands out
// wraps a real device, logs every call with its arguments and answer, and answers a result the
// test forced on it without passing the call on.
#pragma once

#include "dinput8/DInput8.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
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
// "keyboard", "mouse" and "controller<id>".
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

// The calls in the order they came, and the answers forced on some operations.
struct CallLog {
    std::vector<Call> calls;
    std::map<std::pair<std::string, Op>, HRESULT> forced;

    // What `op` on `device` is made to answer: DI_OK when nothing is forced.
    HRESULT Forced(const std::string& device, Op op) const;
    void Record(const Call& call) { calls.push_back(call); }
};

// Names a device by the GUID it was created with.
using DeviceNamer = std::function<std::string(REFGUID guid)>;

// Wraps `inner`, taking over its reference: the devices it creates log to `log` under the names
// `namer` gives them.
IDirectInput8* RecordingDirectInput(IDirectInput8* inner, std::shared_ptr<CallLog> log,
                                    DeviceNamer namer);

} // namespace dinput8::scripted
