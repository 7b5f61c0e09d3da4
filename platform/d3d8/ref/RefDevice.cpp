#include "d3d8/ref/RefDevice.h"

#include "d3d8/DeviceRules.h"
#include "d3d8/Formats.h"
#include "d3d8/ref/Rasterizer.h"
#include "d3d8/ref/WorkerPool.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace d3d8::detail {

namespace {

// Recorded drawing is replayed once this many vertices or commands wait, to bound the memory it
// takes.
constexpr size_t kMaxRecordedVertices = size_t(1) << 20;
constexpr size_t kMaxRecordedCommands = size_t(1) << 18;

// Bands of rows per thread.
constexpr int kBandsPerThread = 2;

// ZARVO_THREADS when it is a number from 1 to 64, else one thread per core; never more than the
// build has (the browser build has no threads). A value that is not such a number is said.
int ThreadCount() {
    const char* env = std::getenv("ZARVO_THREADS");
    if (!env || !*env) return WorkerPool::Cores();
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && n >= 1 && n <= 64)
        return std::min(int(n), WorkerPool::MaxThreads());
    std::fprintf(stderr,
                 "zarvo: ZARVO_THREADS=%s is not a thread count (1 to 64); drawing on one "
                 "thread per core (%d)\n",
                 env, WorkerPool::Cores());
    return WorkerPool::Cores();
}

// The window's surface in memory. SDL would otherwise make it a texture drawn through OpenGL,
// which on a machine without a GPU costs more than drawing the frame; without, the X11 driver
// shows it as a shared-memory image. The choice is SDL's for its first window surface, so it is
// made here and the hint then put back for the rest of the program; SDL_FRAMEBUFFER_ACCELERATION
// in the environment still wins.
SDL_Surface* WindowSurface(SDL_Window* window) {
    const char* previous = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    const std::string saved = previous ? previous : "";
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (previous)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, saved.c_str());
    else
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    return surface;
}

} // namespace

RefDevice::RefDevice(HWND focusWindow)
    : DeviceBase(D3DDEVTYPE_REF, focusWindow), threads_(ThreadCount()) {
    if (threads_ > 1) workers_ = std::make_unique<WorkerPool>(threads_ - 1);
}

RefDevice::~RefDevice() = default;

HRESULT RefDevice::ApplyPresentParams(const D3DPRESENT_PARAMETERS& pp) {
    Finish();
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
    zeroDepth_.assign(size_t(Recording() ? Bands() : 1), {});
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
    if (!Recording() && !zeroDepth_.empty()) t.zeroDepth = &zeroDepth_[0];
    return t;
}

// A few bands per thread, so that a thread done early takes another.
int RefDevice::Bands() const {
    return std::max(1, std::min(threads_ * kBandsPerThread, height_));
}

int RefDevice::BandBegin(int band) const {
    return int(int64_t(height_) * band / Bands());
}

void RefDevice::WriteZeroDepth() {
    const RasterTarget target = Target();
    for (std::vector<ZeroRect>& rects : zeroDepth_) d3d8::detail::WriteZeroDepth(target, rects);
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

RasterState RefDevice::CurrentState() {
    RasterState st;
    if (Texture* tex = BoundTexture()) {
        st.texels = tex->Argb();
        st.texWidth = tex->Width();
        st.texHeight = tex->Height();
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
    return st;
}

// Shaded texels pay off only where spans are shaded in chunks: one diffuse colour over the fan,
// a 32-bit target, and replacing or alpha blending.
ShadedTexels RefDevice::ShadedFor(const RasterState& st, Texture* tex, const Vertex* v, int count) {
    if (!tex || format_ == D3DFMT_R5G6B5 || BlendKindOf(st) == BlendKind::General) return {};
    const uint32_t color = v[0].color;
    float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (int k = 1; k < count; ++k) {
        if (v[k].color != color) return {};
        minX = std::min(minX, v[k].x);
        maxX = std::max(maxX, v[k].x);
        minY = std::min(minY, v[k].y);
        maxY = std::max(maxY, v[k].y);
    }
    ShadedCache* cache = ShadedCacheOf(tex);
    if (!cache) return {};
    // About the pixels drawn: the bounding box on the target.
    auto span = [](float lo, float hi, int size) {
        const double a = std::clamp(double(lo), 0.0, double(size));
        const double b = std::clamp(double(hi), 0.0, double(size));
        return std::isfinite(a) && std::isfinite(b) && b > a ? int64_t(b - a) : 0;
    };
    const int64_t pixels = span(minX, maxX, width_) * span(minY, maxY, height_);
    return ShadedTexelsFor(*cache, st, tex->Version(), color, pixels, retired_);
}

void RefDevice::DrawFan(const Vertex* v, int count) {
    Texture* tex = BoundTexture();
    // Another device's texture may change without telling this one: draw it now.
    const bool foreign = tex && tex->Link()->device != this;
    if (!Recording() || foreign) {
        Finish();
        if (Recording()) WriteZeroDepth(); // the bands' depth, for drawing over the whole target
        RasterState st = CurrentState();
        st.shaded = ShadedFor(st, tex, v, count);
        RasterizeFan(Target(), st, v, count);
        retired_.clear();
        return;
    }
    if (vertices_.size() + size_t(count) > kMaxRecordedVertices ||
        commands_.size() >= kMaxRecordedCommands)
        Finish();
    if (stateChanged_ || states_.empty()) {
        states_.push_back(CurrentState());
        stateChanged_ = false;
    }
    Command c{};
    c.kind = Command::Kind::Draw;
    c.state = uint32_t(states_.size() - 1);
    c.first = uint32_t(vertices_.size());
    c.count = uint32_t(count);
    c.shaded = ShadedFor(states_.back(), tex, v, count);
    // The rows it may touch, with a pixel to spare on each side.
    float minY = v[0].y, maxY = v[0].y;
    for (int k = 1; k < count; ++k) {
        minY = std::min(minY, v[k].y);
        maxY = std::max(maxY, v[k].y);
    }
    const double top = std::floor(double(minY)) - 1, bottom = std::ceil(double(maxY)) + 1;
    c.top = std::isfinite(top) ? int(std::clamp(top, 0.0, double(height_))) : 0;
    c.bottom =
        std::isfinite(bottom) ? int(std::clamp(bottom, -1.0, double(height_ - 1))) : height_ - 1;
    if (c.top > c.bottom) return; // nothing of it is on the target
    vertices_.insert(vertices_.end(), v, v + count);
    commands_.push_back(c);
}

void RefDevice::ClearTarget(const D3DRECT* rects, DWORD count, DWORD flags, D3DCOLOR color,
                            float z) {
    const D3DRECT whole{0, 0, width_, height_};
    if (count == 0) {
        rects = &whole;
        count = 1;
    }
    if (!Recording()) {
        ClearRows(rects, count, flags, color, z, 0, height_, Target().zeroDepth);
        return;
    }
    Command c{};
    c.kind = Command::Kind::Clear;
    c.count = count;
    c.top = height_;
    c.bottom = -1;
    for (DWORD k = 0; k < count; ++k) {
        c.top = std::min(c.top, std::clamp<int>(rects[k].y1, 0, height_));
        c.bottom = std::max(c.bottom, std::clamp<int>(rects[k].y2, 0, height_) - 1);
    }
    if (c.top > c.bottom) return;
    // Clearing all of the target (and of the depth buffer, if any) leaves nothing of what came
    // before it: drop that instead of drawing it.
    if (count == 1 && rects == &whole && (flags & D3DCLEAR_TARGET) &&
        (depth_.empty() || (flags & D3DCLEAR_ZBUFFER)))
        DropRecorded();
    if (commands_.size() >= kMaxRecordedCommands) Finish();
    c.state = uint32_t(clears_.size());
    c.first = uint32_t(rects_.size());
    clears_.push_back({flags, color, z});
    rects_.insert(rects_.end(), rects, rects + count);
    commands_.push_back(c);
}

void RefDevice::ClearRows(const D3DRECT* rects, DWORD count, DWORD flags, D3DCOLOR color, float z,
                          int rowBegin, int rowEnd, std::vector<ZeroRect>* zeroDepth) {
    // Depth-0 rectangles kept for later: gone under a clear of all the rows' depth, else written
    // before the clear covers part of them.
    if ((flags & D3DCLEAR_ZBUFFER) && zeroDepth && !zeroDepth->empty()) {
        const bool all = count == 1 && rects[0].x1 <= 0 && rects[0].x2 >= width_ &&
                         rects[0].y1 <= rowBegin && rects[0].y2 >= rowEnd;
        if (all)
            zeroDepth->clear();
        else
            d3d8::detail::WriteZeroDepth(Target(), *zeroDepth);
    }
    const uint16_t depthValue = uint16_t(std::lrint(double(z) * kDepthScale));
    uint32_t pixel32 = color;
    if (format_ == D3DFMT_X8R8G8B8) pixel32 |= 0xFF000000u;
    const uint16_t pixel16 = Pack565(color);
    for (DWORD k = 0; k < count; ++k) {
        const int x1 = std::clamp<int>(rects[k].x1, 0, width_);
        const int x2 = std::clamp<int>(rects[k].x2, 0, width_);
        const int y1 = std::clamp<int>(rects[k].y1, rowBegin, rowEnd);
        const int y2 = std::clamp<int>(rects[k].y2, rowBegin, rowEnd);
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

void RefDevice::ReplayBand(int band) {
    const int rowBegin = BandBegin(band), rowEnd = BandBegin(band + 1);
    RasterTarget target = Target();
    target.rowBegin = rowBegin;
    target.rowEnd = rowEnd;
    target.zeroDepth = &zeroDepth_[size_t(band)];
    for (const Command& c : commands_) {
        if (c.bottom < rowBegin || c.top >= rowEnd) continue;
        if (c.kind == Command::Kind::Clear) {
            const ClearArgs& a = clears_[c.state];
            ClearRows(rects_.data() + c.first, c.count, a.flags, a.color, a.z, rowBegin, rowEnd,
                      target.zeroDepth);
        } else {
            RasterState st = states_[c.state];
            st.shaded = c.shaded;
            RasterizeFan(target, st, vertices_.data() + c.first, int(c.count));
        }
    }
}

void RefDevice::Finish() {
    if (commands_.empty()) return;
    const std::function<void(int)> band = [this](int k) { ReplayBand(k); };
    workers_->Run(Bands(), band);
    DropRecorded();
}

void RefDevice::DropRecorded() {
    commands_.clear();
    states_.clear();
    vertices_.clear();
    clears_.clear();
    rects_.clear();
    retired_.clear();
    stateChanged_ = true;
}

void RefDevice::TextureWillChange(Texture*) {
    Finish();
}

void RefDevice::TextureDestroyed(Texture*) {
    Finish();
}

void RefDevice::PresentFrame() {
    Finish();
    SDL_Window* sdl = Sdl();
    if (!sdl) return; // no window: the frame stays in memory
    SDL_Surface* screen = WindowSurface(sdl);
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

bool RefDevice::BackBufferBytes(const uint8_t*& data, size_t& size) {
    Finish();
    data = pixels_.data();
    size = pixels_.size();
    return true;
}

HRESULT RefDevice::ReadBack(std::vector<uint32_t>& argb, int& width, int& height) {
    Finish();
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
