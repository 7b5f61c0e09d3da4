/*
 * Puts the DirectInput interface over a shared back end. CreateDirectInput checks its arguments
 * and returns an object holding one reference; that object asks the back end to list devices, and
 * wraps each source it opens in a Device that takes ownership of it. Out pointers are cleared
 * before the later checks, so a caller that passed a valid pointer finds null there after a
 * failure.
 */
#include "dinput8/DInput8Object.h"

#include "dinput8/DInput8Device.h"

#include <vector>

namespace dinput8::detail {

namespace {

class DirectInput final : public IDirectInput8 {
public:
    explicit DirectInput(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

    ULONG AddRef() override { return ++refs_; }
    // The private destructor leaves this as the way to destroy the object; the count is copied
    // first because refs_ is gone after the delete.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8** device, IUnknown* outer) override {
        if (!device) return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (outer) return DIERR_NOAGGREGATION;
        std::unique_ptr<Source> source;
        const HRESULT hr = backend_->OpenDevice(guid, source);
        if (FAILED(hr)) return hr;
        // A back end may report success yet hand over no source; that becomes an error, so no
        // Device is built over null.
        if (!source) return DIERR_DEVICENOTREG;
        *device = new Device(std::move(source));
        return DI_OK;
    }

    HRESULT EnumDevices(DWORD devClass, LPDIENUMDEVICESCALLBACK callback, void* ref,
                        DWORD flags) override {
        if (!callback || devClass > DI8DEVCLASS_GAMECTRL || (flags & ~DIEDFL_ATTACHEDONLY))
            return DIERR_INVALIDPARAM;
        // Only attached devices are known, so both flags list the same devices.
        std::vector<DIDEVICEINSTANCE> list;
        const HRESULT hr = backend_->ListDevices(devClass, list);
        if (FAILED(hr)) return hr;
        for (const DIDEVICEINSTANCE& inst : list)
            if (callback(&inst, ref) == DIENUM_STOP) break;
        return DI_OK;
    }

private:
    ~DirectInput() override = default;
    std::shared_ptr<Backend> backend_;
    ULONG refs_ = 1;
};

} // namespace

HRESULT CreateDirectInput(std::shared_ptr<Backend> backend, DWORD version, REFIID riid,
                          IDirectInput8** out, IUnknown* outer) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DIERR_NOAGGREGATION;
    if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
    if (!(riid == IID_IDirectInput8A)) return DIERR_NOINTERFACE;
    *out = new DirectInput(std::move(backend));
    return DI_OK;
}

} // namespace dinput8::detail
