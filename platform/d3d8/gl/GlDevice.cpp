#include "d3d8/gl/GlDevice.h"

namespace d3d8::detail {

HRESULT CreateGlDevice(HWND, const D3DPRESENT_PARAMETERS&, IDirect3DDevice8** device) {
    *device = nullptr;
    return D3DERR_NOTAVAILABLE;
}

} // namespace d3d8::detail
