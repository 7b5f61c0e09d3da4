// The hardware device: OpenGL 3.3 core (through libepoxy) on the window's SDL window, or WebGL2
// in the browser.
#pragma once

#include "d3d8/D3D8.h"

#include <cstdint>

namespace d3d8::detail {

// Creates the OpenGL device for `pp` (completed). D3DERR_NOTAVAILABLE when the window has no SDL
// window or no OpenGL 3.3 core context can be made on it.
HRESULT CreateGlDevice(HWND focusWindow, const D3DPRESENT_PARAMETERS& pp,
                       IDirect3DDevice8** device);

// Number of OpenGL draw calls the device has sent so far (for tests of batching); 0 for any other
// device.
uint64_t GlDrawCallCount(IDirect3DDevice8* device);

} // namespace d3d8::detail
