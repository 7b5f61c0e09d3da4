/*
 * Lays out the three predefined data formats and holds two pieces of shared state, the library
 * entry point and the focus query. Devices recognise a format by its address, so callers must pass
 * these objects and not copies. Focus questions go through WindowHasFocus, while NotifyFocusLost
 * pushes a loss to the devices without waiting for their next read.
 */
#include "dinput8/DInput8.h"

#include "dinput8/DInput8Device.h"

#include <array>

namespace dinput8 {

namespace {

// Object type flags of the predefined formats.
constexpr DWORD DIDFT_RELAXIS = 0x1;
constexpr DWORD DIDFT_ABSAXIS = 0x2;
constexpr DWORD DIDFT_AXIS = DIDFT_RELAXIS | DIDFT_ABSAXIS;
constexpr DWORD DIDFT_BUTTON = 0xC;
constexpr DWORD DIDFT_POV = 0x10;
constexpr DWORD DIDFT_ANYINSTANCE = 0x00FFFF00;
constexpr DWORD DIDFT_OPTIONAL = 0x80000000;
// Places the object number above the type bits in the low byte: key 30 gives 0x1E00.
constexpr DWORD Instance(DWORD n) {
    return n << 8;
}

constexpr std::array<DIOBJECTDATAFORMAT, 256> keyboardObjects = [] {
    std::array<DIOBJECTDATAFORMAT, 256> objs{};
    for (DWORD n = 0; n < 256; ++n)
        objs[n] = {&GUID_Key, n, DIDFT_BUTTON | DIDFT_OPTIONAL | Instance(n), 0};
    return objs;
}();

// The offsets must match DIMOUSESTATE: three 4-byte axes at 0, 4 and 8, then one byte per button
// from 12.
constexpr std::array<DIOBJECTDATAFORMAT, 7> mouseObjects{{
    {&GUID_XAxis, 0, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
    {&GUID_YAxis, 4, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
    {&GUID_ZAxis, 8, DIDFT_AXIS | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
    {nullptr, 12, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    {nullptr, 13, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    {nullptr, 14, DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
    {nullptr, 15, DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
}};

// Eight axes, four points of view and 32 buttons, all optional.
constexpr std::array<DIOBJECTDATAFORMAT, 44> joystickObjects = [] {
    std::array<DIOBJECTDATAFORMAT, 44> objs{};
    const GUID* axisGuids[8] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis,  &GUID_RxAxis,
                                &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider, &GUID_Slider};
    constexpr DWORD any = DIDFT_ANYINSTANCE | DIDFT_OPTIONAL;
    size_t i = 0;
    // The eight axes are consecutive 4-byte fields at the start of DIJOYSTATE, so a * 4 is the
    // offset; the two sliders land at 24 and 28.
    for (DWORD a = 0; a < 8; ++a) objs[i++] = {axisGuids[a], a * 4, DIDFT_AXIS | any, 0};
    for (int p = 0; p < 4; ++p) objs[i++] = {&GUID_POV, DIJOFS_POV(p), DIDFT_POV | any, 0};
    for (int b = 0; b < 32; ++b) objs[i++] = {nullptr, DIJOFS_BUTTON(b), DIDFT_BUTTON | any, 0};
    return objs;
}();

FocusQuery focusQuery;

} // namespace

// The literals 24 and 16 are the sizes with 4-byte pointers; sizeof would give larger values where
// pointers take 8 bytes.
const DIDATAFORMAT c_dfDIKeyboard{
    24, 16, DIDF_RELAXIS, 256, static_cast<DWORD>(keyboardObjects.size()), keyboardObjects.data()};
const DIDATAFORMAT c_dfDIMouse{24,
                               16,
                               DIDF_RELAXIS,
                               sizeof(DIMOUSESTATE),
                               static_cast<DWORD>(mouseObjects.size()),
                               mouseObjects.data()};
const DIDATAFORMAT c_dfDIJoystick{24,
                                  16,
                                  DIDF_ABSAXIS,
                                  sizeof(DIJOYSTATE),
                                  static_cast<DWORD>(joystickObjects.size()),
                                  joystickObjects.data()};

PFN_DirectInput8Create DirectInput8Create = nullptr;

void SetFocusQuery(FocusQuery query) {
    focusQuery = std::move(query);
}

FocusQuery GetFocusQuery() {
    return focusQuery;
}

void NotifyFocusLost(HWND window) {
    // Background devices and those tied to another window keep their acquisition.
    detail::ForEachDevice([window](detail::Device& d) {
        if (d.acquired() && d.window() == window && (d.cooperativeFlags() & DISCL_FOREGROUND))
            d.LoseAcquisition();
    });
}

namespace detail {

bool WindowHasFocus(HWND window) {
    return focusQuery ? focusQuery(window) : win::IsWindowFocused(window);
}

} // namespace detail

} // namespace dinput8
