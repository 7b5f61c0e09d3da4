// The SDL back end of the input-device layer: keyboard and mouse from SDL's state and events,
// game controllers from SDL joysticks. LoadDirectInput (DInput8.h) installs it.
#pragma once

#include "dinput8/DInput8.h"

#include <cstdint>

namespace dinput8::sdl {

// The key code (PC scan code, 0x80 added for extended keys) of an SDL scancode; 0 when the key has
// no code.
BYTE KeyCodeFromSdlScancode(int scancode);

// The instance GUID EnumDevices reports for the SDL joystick with this instance id. It stays the
// same while that joystick stays attached.
GUID JoystickInstanceGuid(int32_t sdlInstanceId);

// The entry point LoadDirectInput installs.
HRESULT SdlDirectInput8Create(HINSTANCE instance, DWORD version, REFIID riid, IDirectInput8** out,
                              IUnknown* outer);

} // namespace dinput8::sdl
