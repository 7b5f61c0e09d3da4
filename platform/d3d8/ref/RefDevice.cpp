#include "d3d8/ref/RefDevice.h"

#include "d3d8/Formats.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace d3d8::detail {

HRESULT RefDevice::ApplyPresentParams(const D3DPRESENT_PARAMETERS& pp) {
    width_ = int(pp.BackBufferWidth);
    height_ = int(pp.BackBufferHeight);
    format_ = pp.BackBufferFormat;
    pitch_ = width_ * (format_ == D3DFMT_R5G6B5 ? 2 : 4);
    pixels_.assign(size_t(pitch_) * size_t(height_), 0);
    if (format_ != D3DFMT_A8R8G8B8 && format_ != D3DFMT_R5G6B5)
        for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 0xFF;
    if (pp.EnableAutoDepthStencil)
        depth_.assign(size_t(width_) * size_t(height_), 0xFFFF);
    else
        depth_.clear();
    ApplyWindowMode();
    return D3D_OK;
}

RasterTarget RefDevice::Target() {
    RasterTarget t;
    t.width = width_;
    t.height = height_;
    t.format = format_;
    t.pixels = pixels_.data();
    t.pitch = pitch_;
    t.depth = depth_.empty() ? nullptr : depth_.data();
    return t;
}

ShadedCache* RefDevice::ShadedCacheOf(Texture* tex) {
    if (tex->Link()->device != this) return nullptr;
    // Only this device gives its textures their data, so what is there is a cache.
    if (auto* cache = static_cast<ShadedCache*>(tex->DeviceData())) return cache;
    auto cache = std::make_unique<ShadedCache>();
    ShadedCache* made = cache.get();
    tex->SetDeviceData(std::move(cache));
    return made;
}

void RefDevice::DrawFan(const Vertex* v, int count) {
    RasterState st;
    if (Texture* tex = BoundTexture()) {
        st.texels = tex->Argb();
        st.texWidth = tex->Width();
        st.texHeight = tex->Height();
        st.texVersion = tex->Version();
        st.shaded = ShadedCacheOf(tex);
    }
    st.colorOp = StageState(D3DTSS_COLOROP);
    st.colorArg1 = StageState(D3DTSS_COLORARG1);
    st.colorArg2 = StageState(D3DTSS_COLORARG2);
    st.alphaOp = StageState(D3DTSS_ALPHAOP);
    st.alphaArg1 = StageState(D3DTSS_ALPHAARG1);
    st.alphaArg2 = StageState(D3DTSS_ALPHAARG2);
    st.blend = RenderState(D3DRS_ALPHABLENDENABLE) != 0;
    st.srcBlend = RenderState(D3DRS_SRCBLEND);
    st.destBlend = RenderState(D3DRS_DESTBLEND);
    st.depthTest = RenderState(D3DRS_ZENABLE) != D3DZB_FALSE;
    st.cullMode = RenderState(D3DRS_CULLMODE);
    RasterizeFan(Target(), st, v, count);
}

void RefDevice::ClearTarget(const D3DRECT* rects, DWORD count, DWORD flags, D3DCOLOR color,
                            float z) {
    const uint16_t depthValue = uint16_t(std::lrint(double(z) * 65535.0));
    uint32_t pixel32 = color;
    if (format_ == D3DFMT_X8R8G8B8) pixel32 |= 0xFF000000u;
    // The top bits of each channel, as drawing writes them.
    const uint16_t pixel16 =
        uint16_t(((color >> 8) & 0xF800u) | ((color >> 5) & 0x07E0u) | ((color >> 3) & 0x001Fu));
    const D3DRECT whole{0, 0, width_, height_};
    if (count == 0) {
        rects = &whole;
        count = 1;
    }
    for (DWORD k = 0; k < count; ++k) {
        const int x1 = std::clamp<int>(rects[k].x1, 0, width_);
        const int x2 = std::clamp<int>(rects[k].x2, 0, width_);
        const int y1 = std::clamp<int>(rects[k].y1, 0, height_);
        const int y2 = std::clamp<int>(rects[k].y2, 0, height_);
        if (x1 >= x2 || y1 >= y2) continue;
        for (int y = y1; y < y2; ++y) {
            uint8_t* row = pixels_.data() + size_t(y) * size_t(pitch_);
            if (flags & D3DCLEAR_TARGET) {
                if (format_ == D3DFMT_R5G6B5)
                    std::fill_n(reinterpret_cast<uint16_t*>(row) + x1, x2 - x1, pixel16);
                else
                    std::fill_n(reinterpret_cast<uint32_t*>(row) + x1, x2 - x1, pixel32);
            }
            if ((flags & D3DCLEAR_ZBUFFER) && !depth_.empty())
                std::fill_n(depth_.data() + size_t(y) * size_t(width_) + x1, x2 - x1, depthValue);
        }
    }
}

void RefDevice::PresentFrame() {
    SDL_Window* sdl = Sdl();
    if (!sdl) return; // no window: the frame stays in memory
    SDL_Surface* screen = SDL_GetWindowSurface(sdl);
    if (!screen) return;
    const Uint32 sourceFormat = format_ == D3DFMT_R5G6B5     ? SDL_PIXELFORMAT_RGB565
                                : format_ == D3DFMT_A8R8G8B8 ? SDL_PIXELFORMAT_ARGB8888
                                                             : SDL_PIXELFORMAT_RGB888;
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels_.data(), width_, height_, format_ == D3DFMT_R5G6B5 ? 16 : 32, pitch_, sourceFormat);
    if (!frame) return;
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    const Letterbox box = FitLetterbox(width_, height_, screen->w, screen->h);
    const bool sameSize = box.w == width_ && box.h == height_ && box.x == 0 && box.y == 0;
    const Uint32 screenFormat = screen->format->format;
    if (sameSize && format_ != D3DFMT_R5G6B5 &&
        (screenFormat == SDL_PIXELFORMAT_RGB888 || screenFormat == SDL_PIXELFORMAT_ARGB8888)) {
        // The same layout (the fourth byte unused): copy the rows.
        SDL_LockSurface(screen);
        for (int y = 0; y < height_; ++y)
            std::memcpy(static_cast<uint8_t*>(screen->pixels) + size_t(y) * size_t(screen->pitch),
                        pixels_.data() + size_t(y) * size_t(pitch_), size_t(width_) * 4);
        SDL_UnlockSurface(screen);
    } else if (sameSize) {
        SDL_BlitSurface(frame, nullptr, screen, nullptr);
    } else {
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        SDL_Rect dst{box.x, box.y, box.w, box.h};
        SDL_BlitScaled(frame, nullptr, screen, &dst);
    }
    SDL_FreeSurface(frame);
    SDL_UpdateWindowSurface(sdl);
}

HRESULT RefDevice::ReadBack(std::vector<uint32_t>& argb, int& width, int& height) {
    width = width_;
    height = height_;
    argb.resize(size_t(width_) * size_t(height_));
    DecodeRect(format_ == D3DFMT_A8R8G8B8 ? D3DFMT_A8R8G8B8
               : format_ == D3DFMT_R5G6B5 ? D3DFMT_R5G6B5
                                          : D3DFMT_X8R8G8B8,
               pixels_.data(), pitch_, 0, 0, width_, height_, argb.data(), width_);
    return D3D_OK;
}

} // namespace d3d8::detail
