/*
 * Wraps a DirectInput object so that the devices it creates leave a record of what was asked of
 * them. Recording passes creation on and puts a RecordingDevice around the device it gets. The
 * device methods fill in a Call and hand it to Pass, which takes the forced or the real answer and
 * appends the record to the CallLog. The wrappers share the log's ownership, so it stays valid for
 * a device that outlives the object that made it.
 */
#include "support/RecordingInput.h"

namespace dinput8::scripted {

namespace {

class RecordingDevice final : public IDirectInputDevice8 {
public:
    RecordingDevice(IDirectInputDevice8* inner, std::shared_ptr<CallLog> log, std::string name)
        : log_(std::move(log)), name_(std::move(name)) {
        inner_.Attach(inner);
    }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // Kept in a local because `refs_` no longer exists after `delete this`. The inner device
        // is let go first, so whatever its release causes has happened by the time the record is
        // added.
        const ULONG left = --refs_;
        if (left == 0) {
            inner_.Reset();
            log_->Record(Call{name_, Op::Release});
            delete this;
        }
        return left;
    }

    HRESULT GetCapabilities(DIDEVCAPS* caps) override {
        Call call{name_, Op::GetCapabilities};
        return Pass(call, [&] { return inner_->GetCapabilities(caps); });
    }
    HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) override {
        Call call{name_, Op::SetProperty};
        call.property = property;
        if (header) {
            call.header = *header;
            // Only these two properties fill `value`; for others it stays 0.
            const bool isDword = property == DIPROP_DEADZONE || property == DIPROP_AUTOCENTER;
            // The larger structure is read only when dwSize says the caller passed one. With
            // another size `min` and `max` stay 0, and the call still goes to Pass, so the real
            // device can judge it. A range of -1000 to 1000 is recorded as min -1000 and max 1000.
            if (property == DIPROP_RANGE && header->dwSize == sizeof(DIPROPRANGE)) {
                call.min = reinterpret_cast<const DIPROPRANGE*>(header)->lMin;
                call.max = reinterpret_cast<const DIPROPRANGE*>(header)->lMax;
            } else if (isDword && header->dwSize == sizeof(DIPROPDWORD)) {
                call.value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
            }
        }
        return Pass(call, [&] { return inner_->SetProperty(property, header); });
    }
    HRESULT Acquire() override {
        Call call{name_, Op::Acquire};
        return Pass(call, [&] { return inner_->Acquire(); });
    }
    HRESULT Unacquire() override {
        Call call{name_, Op::Unacquire};
        return Pass(call, [&] { return inner_->Unacquire(); });
    }
    HRESULT GetDeviceState(DWORD size, void* data) override {
        Call call{name_, Op::GetDeviceState};
        call.size = size;
        return Pass(call, [&] { return inner_->GetDeviceState(size, data); });
    }
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        Call call{name_, Op::SetDataFormat};
        // Only the pointer is recorded, so reading through it later needs the caller's format to
        // be still alive.
        call.format = format;
        return Pass(call, [&] { return inner_->SetDataFormat(format); });
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        Call call{name_, Op::SetCooperativeLevel};
        call.window = window;
        call.flags = flags;
        return Pass(call, [&] { return inner_->SetCooperativeLevel(window, flags); });
    }
    HRESULT Poll() override {
        Call call{name_, Op::Poll};
        return Pass(call, [&] { return inner_->Poll(); });
    }

private:
    // Private, so the object can't be deleted from outside or put on the stack; it ends through
    // Release.
    ~RecordingDevice() override = default;

    // A forced answer stands in for the call; otherwise the real device answers.
    template <class Forward> HRESULT Pass(Call& call, Forward forward) {
        // DI_OK stands for "nothing forced", so only other codes can be forced. `forward` is then
        // not run, and the caller's output buffers stay untouched.
        call.result = log_->Forced(name_, call.op);
        if (call.result == DI_OK) call.result = forward();
        // Added last because the result is part of the record. Anything logged while `forward`
        // runs therefore comes earlier in the log.
        log_->Record(call);
        return call.result;
    }

    ComPtr<IDirectInputDevice8> inner_;
    std::shared_ptr<CallLog> log_;
    std::string name_;
    ULONG refs_ = 1;
};

class Recording final : public IDirectInput8 {
public:
    Recording(IDirectInput8* inner, std::shared_ptr<CallLog> log, DeviceNamer namer)
        : log_(std::move(log)), namer_(std::move(namer)) {
        inner_.Attach(inner);
    }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        // Unlike a device's, this object's last release leaves no record.
        if (left == 0) delete this;
        return left;
    }

    // Adds no record itself, and neither does EnumDevices; with scripted input the back end logs
    // both.
    HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8** device, IUnknown* outer) override {
        const HRESULT hr = inner_->CreateDevice(guid, device, outer);
        // The wrapper takes over the reference in `*device`, and the caller gets the wrapper with
        // a count of one in its place. The name is fixed here, from the GUID.
        if (SUCCEEDED(hr)) *device = new RecordingDevice(*device, log_, namer_(guid));
        return hr;
    }
    HRESULT EnumDevices(DWORD devClass, LPDIENUMDEVICESCALLBACK callback, void* ref,
                        DWORD flags) override {
        return inner_->EnumDevices(devClass, callback, ref, flags);
    }

private:
    ~Recording() override = default;
    ComPtr<IDirectInput8> inner_;
    std::shared_ptr<CallLog> log_;
    DeviceNamer namer_;
    ULONG refs_ = 1;
};

} // namespace

const char* OpName(Op op) {
    switch (op) {
    case Op::Create:
        return "Create";
    case Op::EnumDevices:
        return "EnumDevices";
    case Op::CreateDevice:
        return "CreateDevice";
    case Op::Release:
        return "Release";
    case Op::SetDataFormat:
        return "SetDataFormat";
    case Op::SetCooperativeLevel:
        return "SetCooperativeLevel";
    case Op::Acquire:
        return "Acquire";
    case Op::Unacquire:
        return "Unacquire";
    case Op::GetDeviceState:
        return "GetDeviceState";
    case Op::Poll:
        return "Poll";
    case Op::GetCapabilities:
        return "GetCapabilities";
    case Op::SetProperty:
        return "SetProperty";
    }
    // Reached only by a value outside the enum. There is no default label, so a compiler that
    // checks enum switches can point out a newly added Op.
    return "?";
}

HRESULT CallLog::Forced(const std::string& device, Op op) const {
    // The key is the exact pair, so a result forced on "mouse" leaves the same operation on
    // "keyboard" alone.
    auto it = forced.find({device, op});
    return it == forced.end() ? DI_OK : it->second;
}

IDirectInput8* RecordingDirectInput(IDirectInput8* inner, std::shared_ptr<CallLog> log,
                                    DeviceNamer namer) {
    return new Recording(inner, std::move(log), std::move(namer));
}

} // namespace dinput8::scripted
