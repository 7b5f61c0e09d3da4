#include "d3d8/D3D8.h"
#include "d3d8/D3D8Extras.h"

namespace d3d8 {

IDirect3D8* RealDirect3DCreate8(UINT) {
    return nullptr;
}
IDirect3D8* Direct3DCreate8(UINT SDKVersion) {
    return RealDirect3DCreate8(SDKVersion);
}

} // namespace d3d8
