/// @file
/// The input-device interface the engine reads keyboard, mouse and game controllers through.
/// Devices come from SDL2 (keyboard and mouse events, SDL joysticks); tests put a scripted back end
/// of their own behind the entry point. This header includes no SDL.
#pragma once

#include "win/Windows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace dinput8 {

using win::BOOL;
using win::BYTE;
using win::DWORD;
using win::FAILED;
using win::HINSTANCE;
using win::HRESULT;
using win::HWND;
using win::LONG;
using win::SUCCEEDED;
using win::WORD;
using ULONG = uint32_t;

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
    bool operator==(const GUID&) const = default;
};
using REFGUID = const GUID&;
using REFIID = const GUID&;

/// Result codes.
constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT DIERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DIERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DIERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = static_cast<HRESULT>(0x80070481u);

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

/// Enumeration.
constexpr DWORD DI8DEVCLASS_ALL = 0;
constexpr DWORD DI8DEVCLASS_POINTER = 2;
constexpr DWORD DI8DEVCLASS_KEYBOARD = 3;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ALLDEVICES = 0x0;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

/// Device types (low byte of dwDevType).
constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;
constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;

/// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;

/// Capability flags.
constexpr DWORD DIDC_ATTACHED = 0x1;
constexpr DWORD DIDC_POLLEDDEVICE = 0x2;
constexpr DWORD DIDC_POLLEDDATAFORMAT = 0x8;
constexpr DWORD DIDC_FORCEFEEDBACK = 0x100;

/// Property addressing and values.
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPROPAUTOCENTER_OFF = 0;
constexpr DWORD DIPROPAUTOCENTER_ON = 1;

/// Data-format flags.
constexpr DWORD DIDF_ABSAXIS = 0x1;
constexpr DWORD DIDF_RELAXIS = 0x2;

/// Well-known identifiers.
inline constexpr GUID IID_IDirectInput8A{
    0x3F0C1A80, 0x6B21, 0x4C4E, {0x9A, 0x11, 0x2E, 0x5D, 0x80, 0x08, 0x44, 0x01}};
inline constexpr GUID GUID_SysKeyboard{
    0x3F0C1A81, 0x6B21, 0x4C4E, {0x9A, 0x11, 0x2E, 0x5D, 0x80, 0x08, 0x44, 0x02}};
inline constexpr GUID GUID_SysMouse{
    0x3F0C1A82, 0x6B21, 0x4C4E, {0x9A, 0x11, 0x2E, 0x5D, 0x80, 0x08, 0x44, 0x03}};
/// Properties.
inline constexpr GUID DIPROP_RANGE{
    0x3F0C1A90, 0x6B21, 0x4C4E, {0x9A, 0x11, 0x2E, 0x5D, 0x80, 0x08, 0x50, 0x04}};
inline constexpr GUID DIPROP_DEADZONE{
    0x3F0C1A91, 0x6B21, 0x4C4E, {0x9A, 0x11, 0x2E, 0x5D, 0x80, 0x08, 0x50, 0x05}};
inline constexpr GUID DIPROP_AUTOCENTER{
    0x3F0C1A92, 0x6B21, 0x4C4E, {0x9A, 0x11, 0x2E, 0x5D, 0x80, 0x08, 0x50, 0x09}};
/// Object types named in the predefined data formats.
inline constexpr GUID GUID_XAxis{0x3F0C1AA0, 0x6B21, 0x4C4E, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
inline constexpr GUID GUID_YAxis{0x3F0C1AA0, 0x6B21, 0x4C4E, {0x9A, 0x11, 0, 0, 0, 0, 0, 2}};
inline constexpr GUID GUID_ZAxis{0x3F0C1AA0, 0x6B21, 0x4C4E, {0x9A, 0x11, 0, 0, 0, 0, 0, 3}};
inline constexpr GUID GUID_RxAxis{0x3F0C1AA0, 0x6B21, 0x4C4E, {0x9A, 0x11, 0, 0, 0, 0, 0, 4}};
inline constexpr GUID GUID_RyAxis{0x3F0C1AA0, 0x6B21, 0x4C4E, {0x9A, 0x11, 0, 0, 0, 0, 0, 5}};
inline constexpr GUID GUID_RzAxis{0x3F0C1AA0, 0x6B21, 0x4C4E, {0x9A, 0x11, 0, 0, 0, 0, 0, 6}};
inline constexpr GUID GUID_Slider{0x3F0C1AA0, 0x6B21, 0x4C4E, {0x9A, 0x11, 0, 0, 0, 0, 0, 7}};
inline constexpr GUID GUID_POV{0x3F0C1AA0, 0x6B21, 0x4C4E, {0x9A, 0x11, 0, 0, 0, 0, 0, 8}};
inline constexpr GUID GUID_Button{0x3F0C1AA0, 0x6B21, 0x4C4E, {0x9A, 0x11, 0, 0, 0, 0, 0, 9}};
inline constexpr GUID GUID_Key{0x3F0C1AA0, 0x6B21, 0x4C4E, {0x9A, 0x11, 0, 0, 0, 0, 0, 10}};

/// Key codes: byte n of the keyboard state is the key whose PC scan code is n (0x80 is added for
/// keys sent with the extended prefix).
constexpr BYTE DIK_ESCAPE = 0x01, DIK_1 = 0x02, DIK_2 = 0x03, DIK_3 = 0x04, DIK_4 = 0x05,
               DIK_5 = 0x06, DIK_6 = 0x07, DIK_7 = 0x08, DIK_8 = 0x09, DIK_9 = 0x0A, DIK_0 = 0x0B,
               DIK_MINUS = 0x0C, DIK_EQUALS = 0x0D, DIK_BACK = 0x0E, DIK_TAB = 0x0F, DIK_Q = 0x10,
               DIK_W = 0x11, DIK_E = 0x12, DIK_R = 0x13, DIK_T = 0x14, DIK_Y = 0x15, DIK_U = 0x16,
               DIK_I = 0x17, DIK_O = 0x18, DIK_P = 0x19, DIK_LBRACKET = 0x1A, DIK_RBRACKET = 0x1B,
               DIK_RETURN = 0x1C, DIK_LCONTROL = 0x1D, DIK_A = 0x1E, DIK_S = 0x1F, DIK_D = 0x20,
               DIK_F = 0x21, DIK_G = 0x22, DIK_H = 0x23, DIK_J = 0x24, DIK_K = 0x25, DIK_L = 0x26,
               DIK_SEMICOLON = 0x27, DIK_APOSTROPHE = 0x28, DIK_GRAVE = 0x29, DIK_LSHIFT = 0x2A,
               DIK_BACKSLASH = 0x2B, DIK_Z = 0x2C, DIK_X = 0x2D, DIK_C = 0x2E, DIK_V = 0x2F,
               DIK_B = 0x30, DIK_N = 0x31, DIK_M = 0x32, DIK_COMMA = 0x33, DIK_PERIOD = 0x34,
               DIK_SLASH = 0x35, DIK_RSHIFT = 0x36, DIK_MULTIPLY = 0x37, DIK_LMENU = 0x38,
               DIK_SPACE = 0x39, DIK_CAPITAL = 0x3A, DIK_F1 = 0x3B, DIK_F2 = 0x3C, DIK_F3 = 0x3D,
               DIK_F4 = 0x3E, DIK_F5 = 0x3F, DIK_F6 = 0x40, DIK_F7 = 0x41, DIK_F8 = 0x42,
               DIK_F9 = 0x43, DIK_F10 = 0x44, DIK_NUMLOCK = 0x45, DIK_SCROLL = 0x46,
               DIK_NUMPAD7 = 0x47, DIK_NUMPAD8 = 0x48, DIK_NUMPAD9 = 0x49, DIK_SUBTRACT = 0x4A,
               DIK_NUMPAD4 = 0x4B, DIK_NUMPAD5 = 0x4C, DIK_NUMPAD6 = 0x4D, DIK_ADD = 0x4E,
               DIK_NUMPAD1 = 0x4F, DIK_NUMPAD2 = 0x50, DIK_NUMPAD3 = 0x51, DIK_NUMPAD0 = 0x52,
               DIK_DECIMAL = 0x53, DIK_OEM_102 = 0x56, DIK_F11 = 0x57, DIK_F12 = 0x58,
               DIK_F13 = 0x64, DIK_F14 = 0x65, DIK_F15 = 0x66, DIK_KANA = 0x70, DIK_ABNT_C1 = 0x73,
               DIK_CONVERT = 0x79, DIK_NOCONVERT = 0x7B, DIK_YEN = 0x7D, DIK_ABNT_C2 = 0x7E,
               DIK_NUMPADEQUALS = 0x8D, DIK_PREVTRACK = 0x90, DIK_NEXTTRACK = 0x99,
               DIK_NUMPADENTER = 0x9C, DIK_RCONTROL = 0x9D, DIK_MUTE = 0xA0, DIK_CALCULATOR = 0xA1,
               DIK_PLAYPAUSE = 0xA2, DIK_MEDIASTOP = 0xA4, DIK_VOLUMEDOWN = 0xAE,
               DIK_VOLUMEUP = 0xB0, DIK_WEBHOME = 0xB2, DIK_NUMPADCOMMA = 0xB3, DIK_DIVIDE = 0xB5,
               DIK_SYSRQ = 0xB7, DIK_RMENU = 0xB8, DIK_PAUSE = 0xC5, DIK_HOME = 0xC7, DIK_UP = 0xC8,
               DIK_PRIOR = 0xC9, DIK_LEFT = 0xCB, DIK_RIGHT = 0xCD, DIK_END = 0xCF, DIK_DOWN = 0xD0,
               DIK_NEXT = 0xD1, DIK_INSERT = 0xD2, DIK_DELETE = 0xD3, DIK_LWIN = 0xDB,
               DIK_RWIN = 0xDC, DIK_APPS = 0xDD, DIK_POWER = 0xDE, DIK_SLEEP = 0xDF,
               DIK_WAKE = 0xE3, DIK_WEBSEARCH = 0xE5, DIK_WEBFAVORITES = 0xE6,
               DIK_WEBREFRESH = 0xE7, DIK_WEBSTOP = 0xE8, DIK_WEBFORWARD = 0xE9, DIK_WEBBACK = 0xEA,
               DIK_MYCOMPUTER = 0xEB, DIK_MAIL = 0xEC, DIK_MEDIASELECT = 0xED;

/// State records.
struct DIMOUSESTATE {
    LONG lX = 0; ///< motion since the previous read, right positive
    LONG lY = 0; ///< down positive
    LONG lZ = 0; ///< wheel, 120 per notch, away from the user positive
    BYTE rgbButtons[4] = {};
};
static_assert(sizeof(DIMOUSESTATE) == 16);

struct DIJOYSTATE {
    LONG lX = 0, lY = 0, lZ = 0;
    LONG lRx = 0, lRy = 0, lRz = 0;
    LONG rglSlider[2] = {};
    DWORD rgdwPOV[4] = {}; ///< hundredths of degrees clockwise from north; 0xFFFFFFFF centred
    BYTE rgbButtons[32] = {};
};
static_assert(sizeof(DIJOYSTATE) == 80);

/// Byte offsets of DIJOYSTATE's objects (for DIPH_BYOFFSET).
constexpr DWORD DIJOFS_X = offsetof(DIJOYSTATE, lX);
constexpr DWORD DIJOFS_Y = offsetof(DIJOYSTATE, lY);
constexpr DWORD DIJOFS_Z = offsetof(DIJOYSTATE, lZ);
constexpr DWORD DIJOFS_RX = offsetof(DIJOYSTATE, lRx);
constexpr DWORD DIJOFS_RY = offsetof(DIJOYSTATE, lRy);
constexpr DWORD DIJOFS_RZ = offsetof(DIJOYSTATE, lRz);
constexpr DWORD DIJOFS_SLIDER(int n) {
    return DWORD(offsetof(DIJOYSTATE, rglSlider)) + 4 * DWORD(n);
}
constexpr DWORD DIJOFS_POV(int n) {
    return DWORD(offsetof(DIJOYSTATE, rgdwPOV)) + 4 * DWORD(n);
}
constexpr DWORD DIJOFS_BUTTON(int n) {
    return DWORD(offsetof(DIJOYSTATE, rgbButtons)) + DWORD(n);
}

struct DIDEVCAPS {
    DWORD dwSize = 0; ///< 44
    DWORD dwFlags = 0;
    DWORD dwDevType = 0;
    DWORD dwAxes = 0;
    DWORD dwButtons = 0;
    DWORD dwPOVs = 0;
    DWORD dwFFSamplePeriod = 0;
    DWORD dwFFMinTimeResolution = 0;
    DWORD dwFirmwareRevision = 0;
    DWORD dwHardwareRevision = 0;
    DWORD dwFFDriverVersion = 0;
};
static_assert(sizeof(DIDEVCAPS) == 44);

struct DIDEVICEINSTANCE {
    DWORD dwSize = sizeof(DIDEVICEINSTANCE);
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType = 0;
    char tszInstanceName[260] = {};
    char tszProductName[260] = {};
    GUID guidFFDriver;
    WORD wUsagePage = 0;
    WORD wUsage = 0;
};
using DIDEVICEINSTANCEA = DIDEVICEINSTANCE;
using LPDIENUMDEVICESCALLBACK = BOOL (*)(const DIDEVICEINSTANCE* instance, void* ref);

struct DIPROPHEADER {
    DWORD dwSize = 0;       ///< size of the whole record
    DWORD dwHeaderSize = 0; ///< 16
    DWORD dwObj = 0;        ///< 0 for DIPH_DEVICE, a byte offset for DIPH_BYOFFSET
    DWORD dwHow = 0;
};
static_assert(sizeof(DIPROPHEADER) == 16);

struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData = 0;
};
static_assert(sizeof(DIPROPDWORD) == 20);

struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin = 0;
    LONG lMax = 0;
};
static_assert(sizeof(DIPROPRANGE) == 24);

/// One object of a data format: where its value lands in the state record.
struct DIOBJECTDATAFORMAT {
    const GUID* pguid = nullptr;
    DWORD dwOfs = 0;
    DWORD dwType = 0;
    DWORD dwFlags = 0;
};

struct DIDATAFORMAT {
    DWORD dwSize = 0;    ///< 24
    DWORD dwObjSize = 0; ///< 16
    DWORD dwFlags = 0;   ///< DIDF_ABSAXIS or DIDF_RELAXIS
    DWORD dwDataSize = 0;
    DWORD dwNumObjs = 0;
    const DIOBJECTDATAFORMAT* rgodf = nullptr;
};

/// The predefined formats; devices accept them by address. Keyboard: 256 bytes, byte n for key n.
/// Mouse: DIMOUSESTATE with relative axes. Joystick: DIJOYSTATE with absolute axes.
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIJoystick;

/// Counted interfaces.
class IUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IDirectInputDevice8 : public IUnknown {
public:
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
    virtual HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT Poll() = 0;
};
using IDirectInputDevice8A = IDirectInputDevice8;

class IDirectInput8 : public IUnknown {
public:
    virtual HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8** device, IUnknown* outer) = 0;
    virtual HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACK callback, void* ref,
                                DWORD flags) = 0;
};
using IDirectInput8A = IDirectInput8;

/// A counted reference: holds one reference, releases it when cleared or destroyed.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    /// Takes a new reference to p.
    explicit ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(const ComPtr& o) {
        ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    /// Releases what is held and gives the address to write a new reference into (out-parameters).
    T** ReleaseAndGetAddressOf() {
        Reset();
        return &p_;
    }
    /// Takes over a reference the caller owns, without adding one.
    void Attach(T* p) {
        Reset();
        p_ = p;
    }
    /// Gives up the reference without releasing it.
    T* Detach() { return std::exchange(p_, nullptr); }
    void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }
    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

/// The library entry point. Empty until LoadDirectInput succeeds (and after FreeDirectInput);
/// callers test it before calling, as with a library looked up at run time.
using PFN_DirectInput8Create = HRESULT (*)(HINSTANCE instance, DWORD version, REFIID riid,
                                           IDirectInput8** out, IUnknown* outer);
extern PFN_DirectInput8Create DirectInput8Create;

/// Starts SDL's event and joystick subsystems and sets DirectInput8Create to the SDL back end.
/// Leaves the entry point empty and returns false when they cannot start. Safe to call again.
bool LoadDirectInput();
/// Clears the entry point and stops the joystick subsystem this module started (once no device
/// is left). For program end.
void FreeDirectInput();

/// Whether a window has the input focus, which foreground devices need. Defaults to
/// win::IsWindowFocused; tests replace it (an empty function restores the default).
using FocusQuery = std::function<bool(HWND window)>;
void SetFocusQuery(FocusQuery query);
FocusQuery GetFocusQuery();
/// Tells every acquired foreground device of `window` that the window lost the focus: each loses
/// its acquisition, and its next read fails with DIERR_INPUTLOST.
void NotifyFocusLost(HWND window);

} // namespace dinput8
