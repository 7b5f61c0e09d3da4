/*
 * Turns raw samples from a Source into the state records callers read, and decides when a device
 * may be read. A caller sets a data format, optionally a cooperative level and axis properties,
 * then acquires. Poll and GetDeviceState recheck attachment and focus before they touch the
 * source. A lost acquisition is reported once as DIERR_INPUTLOST, then as DIERR_NOTACQUIRED until
 * Acquire succeeds. Live devices sit in one shared list, which serves the exclusive check and
 * focus changes.
 */
#include "dinput8/DInput8Device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace dinput8::detail {

namespace {

// Holds plain pointers without references: the constructor adds a device and the destructor
// removes it. Being a local static, the list is built on first use.
std::vector<Device*>& liveDevices() {
    static std::vector<Device*> devices;
    return devices;
}

// The axis a DIJOYSTATE byte offset names, or -1.
int axisAtOffset(DWORD offset) {
    // Offset 12 gives axis 3 (lRx); 13 falls inside a field and gives -1.
    if (offset % 4 != 0 || offset >= DWORD(kMaxAxes) * 4) return -1;
    return static_cast<int>(offset / 4);
}

} // namespace

LONG ScaleAxis(int raw, LONG lMin, LONG lMax, DWORD deadZone) {
    raw = std::clamp(raw, -32768, 32767);
    // The negative side is one step longer, so each side is divided by its own extent and both
    // ends reach exactly 1 in size.
    const double t = raw < 0 ? raw / 32768.0 : raw / 32767.0;
    const double dead = std::min<DWORD>(deadZone, 10000) / 10000.0;
    // The subtraction is done in 64 bits because a wide range can exceed a LONG. For 0..65535 the
    // centre is 32767.
    const LONG centre = static_cast<LONG>(lMin + (int64_t(lMax) - lMin) / 2);
    const double a = std::fabs(t);
    // With a dead zone of 10000 this returns for every position, which keeps the division below
    // from dividing by zero.
    if (a <= dead) return centre;
    // With range -1000..1000 and dead zone 2000, raw 16384 gives t of about 0.5, s = 0.3 / 0.8 =
    // 0.375 and a result of 375.
    const double s = (a - dead) / (1.0 - dead);
    const double out =
        t > 0 ? centre + s * (double(lMax) - centre) : centre - s * (centre - double(lMin));
    return static_cast<LONG>(std::clamp<double>(double(std::llround(out)), lMin, lMax));
}

Device::Device(std::unique_ptr<Source> source) : source_(std::move(source)) {
    liveDevices().push_back(this);
}

Device::~Device() {
    // A device released while still acquired must stop its source, since no Unacquire will follow.
    if (acquired_) source_->Stop();
    auto& live = liveDevices();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

ULONG Device::AddRef() {
    return ++refs_;
}

ULONG Device::Release() {
    // The count is kept in a local because the members are gone after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

const DIDATAFORMAT* Device::ExpectedFormat() const {
    switch (source_->Kind()) {
    case DeviceKind::Keyboard:
        return &c_dfDIKeyboard;
    case DeviceKind::Mouse:
        return &c_dfDIMouse;
    case DeviceKind::Joystick:
        return &c_dfDIJoystick;
    }
    return nullptr;
}

void Device::LoseAcquisition() {
    // Without this test a device that was never acquired would report a loss, and the source would
    // be stopped twice.
    if (!acquired_) return;
    acquired_ = false;
    lost_ = true;
    source_->Stop();
}

// A foreground device whose window lost the focus, or an unplugged device, is no longer acquired.
void Device::Revalidate() {
    if (!acquired_) return;
    // Unplugging ends acquisition at any cooperative level; focus matters to foreground devices
    // alone.
    if (!source_->Attached() || ((flags_ & DISCL_FOREGROUND) && !WindowHasFocus(window_)))
        LoseAcquisition();
}

HRESULT Device::CheckAcquired() {
    Revalidate();
    if (acquired_) return DI_OK;
    if (lost_) {
        // Clearing the flag makes the loss a one-time report.
        lost_ = false;
        return DIERR_INPUTLOST;
    }
    return DIERR_NOTACQUIRED;
}

HRESULT Device::GetCapabilities(DIDEVCAPS* caps) {
    // The caller must fill in dwSize before the call; the rest of the record is overwritten.
    if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
    *caps = DIDEVCAPS{};
    caps->dwSize = sizeof(DIDEVCAPS);
    caps->dwFlags = source_->Attached() ? DIDC_ATTACHED : 0;
    switch (source_->Kind()) {
    case DeviceKind::Keyboard:
        caps->dwDevType = DI8DEVTYPE_KEYBOARD;
        caps->dwButtons = 128;
        break;
    case DeviceKind::Mouse:
        caps->dwDevType = DI8DEVTYPE_MOUSE;
        caps->dwAxes = 3;
        caps->dwButtons = 4;
        break;
    case DeviceKind::Joystick: {
        const JoystickCaps jc = source_->Caps();
        caps->dwDevType = jc.devType;
        caps->dwFlags |= DIDC_POLLEDDEVICE | DIDC_POLLEDDATAFORMAT;
        if (jc.haptic) caps->dwFlags |= DIDC_FORCEFEEDBACK;
        caps->dwAxes = jc.axes;
        caps->dwButtons = jc.buttons;
        caps->dwPOVs = jc.povs;
        break;
    }
    }
    return DI_OK;
}

HRESULT Device::ApplyAxisProperty(REFGUID property, const DIPROPHEADER& header) {
    // The cap keeps the loops below inside axes_.
    const DWORD axisCount = std::min<DWORD>(source_->Caps().axes, kMaxAxes);
    // DIPH_DEVICE covers all axes. With no axes, last is -1 and the loops do nothing.
    int first = 0, last = static_cast<int>(axisCount) - 1;
    if (header.dwHow == DIPH_BYOFFSET) {
        const int axis = axisAtOffset(header.dwObj);
        if (axis < 0 || DWORD(axis) >= axisCount) return DIERR_OBJECTNOTFOUND;
        first = last = axis;
    }
    if (property == DIPROP_RANGE) {
        // The cast relies on SetProperty having matched dwSize to the property's record.
        const auto& range = reinterpret_cast<const DIPROPRANGE&>(header);
        // Checked before any axis is written, so a rejected range changes nothing; ScaleAxis also
        // needs lMin below lMax for its clamp.
        if (range.lMin >= range.lMax) return DIERR_INVALIDPARAM;
        for (int a = first; a <= last; ++a) {
            axes_[a].lMin = range.lMin;
            axes_[a].lMax = range.lMax;
        }
    } else {
        const auto& dz = reinterpret_cast<const DIPROPDWORD&>(header);
        if (dz.dwData > 10000) return DIERR_INVALIDPARAM;
        for (int a = first; a <= last; ++a) axes_[a].deadZone = dz.dwData;
    }
    return DI_OK;
}

HRESULT Device::SetProperty(REFGUID property, const DIPROPHEADER* header) {
    const bool isRange = property == DIPROP_RANGE;
    const bool isDword = property == DIPROP_DEADZONE || property == DIPROP_AUTOCENTER;
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
    if (!isRange && !isDword) return DIERR_UNSUPPORTED;
    // Must come before the casts to the larger records, which read past the header.
    if (header->dwSize != (isRange ? sizeof(DIPROPRANGE) : sizeof(DIPROPDWORD)))
        return DIERR_INVALIDPARAM;
    if (header->dwHow != DIPH_DEVICE && header->dwHow != DIPH_BYOFFSET) return DIERR_INVALIDPARAM;
    if (header->dwHow == DIPH_DEVICE && header->dwObj != 0) return DIERR_INVALIDPARAM;
    // Keyboard keys and relative mouse axes have no range, dead zone or centring spring.
    if (source_->Kind() != DeviceKind::Joystick) return DIERR_UNSUPPORTED;

    if (property == DIPROP_AUTOCENTER) {
        const DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        if (header->dwHow != DIPH_DEVICE || value > DIPROPAUTOCENTER_ON) return DIERR_INVALIDPARAM;
        // Passed straight to the source; the device keeps no copy of the setting.
        return source_->SetAutocenter(value == DIPROPAUTOCENTER_ON);
    }
    return ApplyAxisProperty(property, *header);
}

HRESULT Device::Acquire() {
    if (!format_) return DIERR_INVALIDPARAM;
    // Runs before the acquired test, so a focus loss nobody has noticed yet does not end in
    // DI_NOEFFECT.
    Revalidate();
    if (acquired_) return DI_NOEFFECT;
    if (!source_->Attached()) return DIERR_UNPLUGGED;
    if ((flags_ & DISCL_FOREGROUND) && !WindowHasFocus(window_)) return DIERR_OTHERAPPHASPRIO;
    if (flags_ & DISCL_EXCLUSIVE) {
        // One exclusive holder per physical device.
        bool taken = false;
        // Two device objects count as the same hardware when both the source's tag and name match.
        ForEachDevice([&](Device& other) {
            if (&other != this && other.acquired_ && (other.flags_ & DISCL_EXCLUSIVE) &&
                other.source_->Tag() == source_->Tag() && other.source_->Name() == source_->Name())
                taken = true;
        });
        if (taken) return DIERR_OTHERAPPHASPRIO;
    }
    acquired_ = true;
    // A fresh acquisition cancels an unreported loss, so the next read does not fail because of
    // it.
    lost_ = false;
    source_->Start();
    return DI_OK;
}

HRESULT Device::Unacquire() {
    // Cleared even when nothing is held: after a deliberate release, reads answer
    // DIERR_NOTACQUIRED and not DIERR_INPUTLOST.
    lost_ = false;
    if (!acquired_) return DI_NOEFFECT;
    acquired_ = false;
    source_->Stop();
    return DI_OK;
}

HRESULT Device::SetDataFormat(const DIDATAFORMAT* format) {
    if (acquired_) return DIERR_ACQUIRED;
    // Compares addresses, so a copy with equal contents is refused.
    if (!format || format != ExpectedFormat()) return DIERR_INVALIDPARAM;
    format_ = format;
    return DI_OK;
}

HRESULT Device::SetCooperativeLevel(HWND window, DWORD flags) {
    if (acquired_) return DIERR_ACQUIRED;
    const bool exclusive = flags & DISCL_EXCLUSIVE, nonExclusive = flags & DISCL_NONEXCLUSIVE;
    const bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
    // Exactly one flag of each pair is required: 0x6 passes, 0x4 lacks an exclusivity choice, and
    // 0x7 names both.
    if ((flags & ~DWORD(0xF)) || exclusive == nonExclusive || foreground == background)
        return DIERR_INVALIDPARAM;
    if ((foreground || exclusive) && !window) return DIERR_INVALIDPARAM;
    // The system keyboard and mouse cannot be held exclusively while in the background.
    if (exclusive && background && source_->Kind() != DeviceKind::Joystick)
        return DIERR_UNSUPPORTED;
    window_ = window;
    flags_ = flags;
    return DI_OK;
}

HRESULT Device::Poll() {
    if (!format_) return DIERR_NOTACQUIRED;
    // This may use up the one-time loss report, in which case a following GetDeviceState gets
    // DIERR_NOTACQUIRED.
    if (HRESULT hr = CheckAcquired(); FAILED(hr)) return hr;
    // Keyboard and mouse are read when asked; only controllers need polling.
    if (source_->Kind() != DeviceKind::Joystick) return DI_NOEFFECT;
    source_->Update();
    return DI_OK;
}

HRESULT Device::GetDeviceState(DWORD size, void* data) {
    if (!data) return DIERR_INVALIDPARAM;
    if (!format_) return DIERR_NOTACQUIRED;
    // The exact match protects the copies below, which write a whole record whatever the size
    // given.
    if (size != format_->dwDataSize) return DIERR_INVALIDPARAM;
    // Comes after the argument checks, so a malformed call does not use up the loss report.
    if (HRESULT hr = CheckAcquired(); FAILED(hr)) return hr;

    switch (source_->Kind()) {
    case DeviceKind::Keyboard: {
        BYTE keys[256] = {};
        source_->ReadKeys(keys);
        keys[0] = 0; // code 0 names no key
        std::memcpy(data, keys, sizeof(keys));
        break;
    }
    case DeviceKind::Mouse: {
        MouseSample sample;
        source_->ReadMouse(sample);
        DIMOUSESTATE state;
        state.lX = sample.dx;
        state.lY = sample.dy;
        state.lZ = sample.dz;
        for (int b = 0; b < 4; ++b) state.rgbButtons[b] = sample.buttons[b] ? 0x80 : 0;
        std::memcpy(data, &state, sizeof(state));
        break;
    }
    case DeviceKind::Joystick: {
        const JoystickCaps caps = source_->Caps();
        JoystickSample sample;
        source_->ReadJoystick(sample);
        // Axes the controller lacks stay at 0, whatever range was set.
        LONG values[kMaxAxes] = {};
        for (int a = 0; a < kMaxAxes && DWORD(a) < caps.axes; ++a)
            values[a] = ScaleAxis(sample.axes[a], axes_[a].lMin, axes_[a].lMax, axes_[a].deadZone);
        DIJOYSTATE state;
        state.lX = values[0];
        state.lY = values[1];
        state.lZ = values[2];
        state.lRx = values[3];
        state.lRy = values[4];
        state.lRz = values[5];
        state.rglSlider[0] = values[6];
        state.rglSlider[1] = values[7];
        // A missing point of view must read as centred, because 0 would mean north.
        for (int p = 0; p < kMaxPovs; ++p)
            state.rgdwPOV[p] = DWORD(p) < caps.povs ? sample.povs[p] : kPovCentred;
        for (int b = 0; b < kMaxButtons && DWORD(b) < caps.buttons; ++b)
            state.rgbButtons[b] = sample.buttons[b] ? 0x80 : 0;
        std::memcpy(data, &state, sizeof(state));
        break;
    }
    }
    return DI_OK;
}

void ForEachDevice(const std::function<void(Device&)>& fn) {
    // A copy: the callback may release devices.
    const std::vector<Device*> devices = liveDevices();
    // The pointer is looked up again before use, so a device destroyed by an earlier callback is
    // skipped without being touched.
    for (Device* d : devices)
        if (std::find(liveDevices().begin(), liveDevices().end(), d) != liveDevices().end()) fn(*d);
}

} // namespace dinput8::detail
