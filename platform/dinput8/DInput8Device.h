// The device logic every back end shares: data formats, cooperative levels, the acquisition rules,
// axis ranges and dead zones. A back end only supplies raw input through a Source.
#pragma once

#include "dinput8/DInput8.h"
#include "dinput8/DInput8Source.h"

#include <functional>
#include <memory>

namespace dinput8::detail {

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

} // namespace dinput8::detail
