/*
 * Puts a Direct3D 8 device on top of OpenGL. Fans go to the batcher, which calls back into
 * CurrentDrawState when it needs to know the render state, stage state and texture in force.
 * Whatever would disturb recorded triangles, such as new texels, a clear, a read-back, Present or
 * new present parameters, flushes the batcher first. CreateGlDevice makes the context, then runs
 * SetUpPipeline before Initialize, since the pipeline's limits and programs must be there first.
 */
#include "d3d8/gl/GlDevice.h"

#include "d3d8/DeviceBase.h"
#include "d3d8/gl/GlApi.h"
#include "d3d8/gl/GlBatcher.h"
#include "d3d8/gl/GlContext.h"
#include "d3d8/gl/GlFrameTarget.h"
#include "d3d8/gl/GlPrograms.h"
#include "d3d8/gl/GlTexturePools.h"
#include "win/FrameReport.h"

#include <SDL.h>

#include <algorithm>

namespace d3d8::detail {

namespace {

// Factors without a case of their own become GL_ONE.
GLenum BlendFactor(DWORD f) {
    switch (f) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_ONE;
    }
}

// The device: its state (kept by DeviceBase) turned into batches, its textures in array textures,
// its frames offscreen or in the window.
class GlDevice final : public DeviceBase, private GlBatcher::StateSource {
public:
    // The pools' callback names batcher_, which is made after pools_ and destroyed before it, so
    // it must not run while the pools are being constructed or destroyed.
    GlDevice(HWND focusWindow, SDL_Window* window, SDL_GLContext context)
        : DeviceBase(D3DDEVTYPE_HAL, focusWindow), context_(window, context), programs_(context_),
          target_(context_), pools_(context_, [this] { batcher_.Flush(); }),
          batcher_(context_, programs_, target_, *this) {}

    // The members delete their OpenGL objects in this context, the context last.
    ~GlDevice() override { context_.MakeCurrent(); }

    // One-time set-up of the pipeline; false when this OpenGL cannot serve the device.
    bool SetUpPipeline() {
        context_.MakeCurrent();
        if (!glapi::VersionSupported()) return false;
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        // If the query leaves maxSize at 0, the limit becomes 64.
        maxTextureSize_ = UINT(std::clamp(maxSize, 64, int(kMaxTextureSide)));
        if (!programs_.SetUp()) return false;
        batcher_.SetUp();
        pools_.SetUp();
        glDisable(GL_DITHER);
        // Culling is done in AddFan on the CPU, so OpenGL must not cull again.
        glDisable(GL_CULL_FACE);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        target_.Probe(programs_.Get(kDiffuseOnly));
        // OpenGL keeps an error until it is asked for, so this one check catches any still pending
        // from the steps above.
        return glGetError() == GL_NO_ERROR;
    }

    HRESULT ReadBack(std::vector<uint32_t>& argb, int& width, int& height) override {
        batcher_.Flush();
        context_.MakeCurrent();
        width = target_.Width();
        height = target_.Height();
        target_.ReadBack(argb);
        return D3D_OK;
    }

    uint64_t DrawCalls() const { return batcher_.DrawCalls(); }

    // Drawing recorded with the old texels goes out first.
    void TextureWillChange(Texture* t) override {
        if (pools_.Holds(t)) batcher_.Flush();
    }

    void TextureChanged(Texture* t) override {
        // A texture that belongs to another device is not uploaded here; CurrentDrawState likewise
        // draws as if none were bound.
        if (t->Link()->device == this) pools_.Upload(t);
    }

    void TextureDestroyed(Texture* t) override {
        if (!pools_.Holds(t)) return;
        // Recorded triangles may still sample its layer, so they are drawn before the layer is
        // given up.
        batcher_.Flush();
        pools_.Remove(t);
    }

protected:
    HRESULT ApplyPresentParams(const D3DPRESENT_PARAMETERS& pp) override {
        // What is recorded belongs to the old back buffer, and Make deletes that one.
        batcher_.Flush();
        context_.MakeCurrent();
        const HRESULT made = target_.Make(pp);
        if (FAILED(made)) return made;
        // These zeros were meant for the depth buffer that Make has just replaced; the new one
        // starts with its own pending clear.
        batcher_.DropDeferredDepth();
        context_.Forget();
        // Textures are uploaded again before their next use.
        pools_.MarkStale();

        ApplyWindowMode();
        const UINT interval = pp.FullScreen_PresentationInterval;
        // Only a full-screen device with an interval other than immediate waits for the display,
        // and then for one refresh, whatever longer interval was asked for.
        SDL_GL_SetSwapInterval(pp.Windowed || interval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
        return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    UINT DeviceMaxTextureSize() const override { return maxTextureSize_; }

    // OpenGL has no 8-bit 3-3-2 texture worth sampling: the nearest format with the same
    // (absent) alpha is R5G6B5.
    D3DFORMAT TextureFormatFor(D3DFORMAT requested) const override {
        return requested == D3DFMT_R3G3B2 ? D3DFMT_R5G6B5 : requested;
    }

    void StateWillChange() override { batcher_.StateWillChange(); }

    void DrawFan(const Vertex* v, int count) override {
        // The cull mode travels with the fan and is not part of the key, so fans with different
        // modes can share a batch.
        batcher_.AddFan(v, count, RenderState(D3DRS_CULLMODE));
    }

    void ClearTarget(const D3DRECT* rects, DWORD count, DWORD flags, D3DCOLOR color,
                     float z) override {
        batcher_.Flush();
        context_.MakeCurrent();
        // Settles where the frame lives before anything is cleared, so that the clear lands in the
        // buffer the following draws use.
        target_.ChooseForFrame();
        const bool depth = (flags & D3DCLEAR_ZBUFFER) && target_.HasDepthBuffer();
        if (depth && count == 0) {
            // Made when a draw first tests depth; most frames never do. Deferred zeros drawn
            // before it are gone with it.
            target_.ClearDepthLater(z);
            batcher_.DropDeferredDepth();
        } else if (depth) {
            // Deferred zeros under rectangles would need keeping: they are written first.
            batcher_.PrepareDepth();
        }
        // A full depth clear has only been noted above, so depth is passed on just for rectangles.
        // With both flags, no rectangles and z = 1, colour is cleared now and the 1 waits for
        // UseDepth.
        target_.Clear(rects, count, (flags & D3DCLEAR_TARGET) != 0, depth && count != 0, color, z);
    }

    void PresentFrame() override {
        const win::frame_report::Timed timed(win::frame_report::Phase::Present);
        batcher_.Flush();
        context_.MakeCurrent();
        target_.Present();
    }

private:
    GlDrawState CurrentDrawState() override {
        GlDrawState s;
        Texture* t = BoundTexture();
        if (t && t->Link()->device == this) {
            const GlLayer layer = pools_.Current(t);
            s.key.array = layer.array;
            s.layer = float(layer.layer);
        }
        s.variant = GlProgramVariant{s.key.array != 0,
                                     StageState(D3DTSS_COLOROP),
                                     StageState(D3DTSS_COLORARG1),
                                     StageState(D3DTSS_COLORARG2),
                                     StageState(D3DTSS_ALPHAOP),
                                     StageState(D3DTSS_ALPHAARG1),
                                     StageState(D3DTSS_ALPHAARG2),
                                     false};
        s.key.program = programs_.Get(s.variant);
        s.key.blend = RenderState(D3DRS_ALPHABLENDENABLE) != 0;
        // With blending off the factors keep their defaults, so a change to unused factors does
        // not split a batch.
        if (s.key.blend) {
            s.key.srcBlend = BlendFactor(RenderState(D3DRS_SRCBLEND));
            s.key.destBlend = BlendFactor(RenderState(D3DRS_DESTBLEND));
        }
        // Without a depth buffer D3DRS_ZENABLE has no effect, and the batcher never asks the
        // target for depth.
        s.key.depth = RenderState(D3DRS_ZENABLE) != D3DZB_FALSE && target_.HasDepthBuffer();
        return s;
    }

    // Declared in the order they are made: each uses those before it.
    GlContext context_;
    GlPrograms programs_;
    GlFrameTarget target_;
    GlTexturePools pools_;
    GlBatcher batcher_;
    UINT maxTextureSize_ = kMaxTextureSide;
};

} // namespace

// A null device or one of another kind fails the cast and gives 0.
uint64_t GlDrawCallCount(IDirect3DDevice8* device) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    return gl ? gl->DrawCalls() : 0;
}

HRESULT CreateGlDevice(HWND focusWindow, const D3DPRESENT_PARAMETERS& pp,
                       IDirect3DDevice8** device) {
    *device = nullptr;
    SDL_Window* window = win::GetSdlWindow(pp.hDeviceWindow ? pp.hDeviceWindow : focusWindow);
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return D3DERR_NOTAVAILABLE;
    // SDL keeps these attributes globally and reads them when a context is made, so they are set
    // just before and cleared right after, even when creation fails.
    glapi::SetContextAttributes();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    glapi::ClearContextAttributes();
    if (!context) return D3DERR_NOTAVAILABLE;
    // The device owns the context from here on, so the failure paths below release the device and
    // do not delete the context themselves.
    auto* gl = new GlDevice(focusWindow, window, context);
    if (!gl->SetUpPipeline()) {
        gl->Release();
        return D3DERR_NOTAVAILABLE;
    }
    const HRESULT hr = gl->Initialize(pp);
    if (FAILED(hr)) {
        gl->Release();
        return hr;
    }
    *device = gl;
    return D3D_OK;
}

} // namespace d3d8::detail
