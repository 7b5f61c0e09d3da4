// A device that draws nothing: it takes every call as the others do, keeps textures and their
// texels, follows the window and device loss, and neither draws nor presents a pixel. A program's
// logic runs on it headless at full speed (tests, servers, a replay that checks the path only).
#pragma once

#include "d3d8/D3D8.h"

namespace d3d8::detail {

// Creates the null device for `pp` (completed).
HRESULT CreateNullDevice(HWND focusWindow, const D3DPRESENT_PARAMETERS& pp,
                         IDirect3DDevice8** device);

} // namespace d3d8::detail
