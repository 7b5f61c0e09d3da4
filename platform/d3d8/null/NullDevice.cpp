#include "d3d8/null/NullDevice.h"

#include "d3d8/DeviceBase.h"

namespace d3d8::detail {

namespace {

class NullDevice final : public DeviceBase {
public:
    explicit NullDevice(HWND focusWindow) : DeviceBase(D3DDEVTYPE_NULLREF, focusWindow) {}

    // The back buffer reads as transparent black: nothing was ever drawn into it.
    HRESULT ReadBack(std::vector<uint32_t>& argb, int& width, int& height) override {
        width = int(Params().BackBufferWidth);
        height = int(Params().BackBufferHeight);
        argb.assign(size_t(width) * size_t(height), 0);
        return D3D_OK;
    }

protected:
    // The window still takes the size and mode asked for: cursor positions and the window's
    // answers are those of a device that shows the frames.
    HRESULT ApplyPresentParams(const D3DPRESENT_PARAMETERS&) override {
        ApplyWindowMode();
        return D3D_OK;
    }
    void DrawFan(const Vertex*, int) override {}
    void ClearTarget(const D3DRECT*, DWORD, DWORD, D3DCOLOR, float) override {}
    void PresentFrame() override {}
};

} // namespace

HRESULT CreateNullDevice(HWND focusWindow, const D3DPRESENT_PARAMETERS& pp,
                         IDirect3DDevice8** device) {
    auto* made = new NullDevice(focusWindow);
    if (const HRESULT hr = made->Initialize(pp); FAILED(hr)) {
        made->Release();
        return hr;
    }
    *device = made;
    return D3D_OK;
}

} // namespace d3d8::detail
