// Small helpers shared by the input-device tests.
#pragma once

#include "dinput8/DInput8.h"

#include <gtest/gtest.h>

#include <vector>

namespace dit {

using namespace dinput8;

// Creates the DirectInput object and opens, lists and configures devices for the tests. A test
// passes the pointer from CreateDirectInput to OpenDevice or EnumControllers, and hands the header
// of a RangeRecord or DwordRecord to SetProperty. CreateDirectInput returns an empty pointer when
// the entry point is null or creation fails, so the result has to be tested before use.
inline ComPtr<IDirectInput8> CreateDirectInput() {
    ComPtr<IDirectInput8> di;
    if (!DirectInput8Create) return di;
    DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                       di.ReleaseAndGetAddressOf(), nullptr);
    return di;
}

// A device set up the way the input component does it: data format, then cooperative level.
inline ComPtr<IDirectInputDevice8>
OpenDevice(IDirectInput8* di, REFGUID guid, const DIDATAFORMAT* format, HWND window, DWORD flags) {
    ComPtr<IDirectInputDevice8> dev;
    EXPECT_EQ(di->CreateDevice(guid, dev.ReleaseAndGetAddressOf(), nullptr), DI_OK);
    // A failed EXPECT does not leave the function, so without this return the calls below would go
    // through a null pointer.
    if (!dev) return dev;
    EXPECT_EQ(dev->SetDataFormat(format), DI_OK);
    EXPECT_EQ(dev->SetCooperativeLevel(window, flags), DI_OK);
    return dev;
}

inline std::vector<GUID> EnumControllers(IDirectInput8* di) {
    std::vector<GUID> guids;
    di->EnumDevices(
        DI8DEVCLASS_GAMECTRL,
        [](const DIDEVICEINSTANCE* inst, void* ref) -> BOOL {
            static_cast<std::vector<GUID>*>(ref)->push_back(inst->guidInstance);
            return DIENUM_CONTINUE;
        },
        &guids, DIEDFL_ATTACHEDONLY);
    return guids;
}

inline DIPROPRANGE RangeRecord(DWORD offset, LONG lMin, LONG lMax, DWORD how = DIPH_BYOFFSET) {
    DIPROPRANGE r;
    // dwSize counts the whole record, 24 bytes here, while dwHeaderSize counts the 16-byte header
    // alone.
    r.diph = {sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), offset, how};
    r.lMin = lMin;
    r.lMax = lMax;
    return r;
}

inline DIPROPDWORD DwordRecord(DWORD offset, DWORD value, DWORD how = DIPH_BYOFFSET) {
    DIPROPDWORD r;
    r.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), offset, how};
    r.dwData = value;
    return r;
}

} // namespace dit
