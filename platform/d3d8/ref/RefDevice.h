// The reference device: renders into memory with the reference rasteriser, bit-exact and
// deterministic; presents through the SDL window surface when the window has one.
#pragma once

#include "d3d8/DeviceBase.h"
#include "d3d8/ref/Rasterizer.h"

#include <vector>

namespace d3d8::detail {

class RefDevice final : public DeviceBase {
public:
    explicit RefDevice(HWND focusWindow) : DeviceBase(D3DDEVTYPE_REF, focusWindow) {}

    HRESULT ReadBack(std::vector<uint32_t>& argb, int& width, int& height) override;
    bool BackBufferBytes(const uint8_t*& data, size_t& size) override {
        data = pixels_.data();
        size = pixels_.size();
        return true;
    }

protected:
    HRESULT ApplyPresentParams(const D3DPRESENT_PARAMETERS& pp) override;
    void DrawFan(const Vertex* v, int count) override;
    void ClearTarget(const D3DRECT* rects, DWORD count, DWORD flags, D3DCOLOR color,
                     float z) override;
    void PresentFrame() override;

private:
    RasterTarget Target();
    // The shaded-texel cache kept with one of this device's textures; nullptr for another's.
    ShadedCache* ShadedCacheOf(Texture* tex);

    int width_ = 0, height_ = 0;
    D3DFORMAT format_ = D3DFMT_A8R8G8B8;
    int pitch_ = 0;
    std::vector<uint8_t> pixels_;
    std::vector<uint16_t> depth_;
};

} // namespace d3d8::detail
