// The seam between the device interface the engine draws through and the back ends that draw.
//
// DeviceBase does what every device does the same way: textures and vertex buffers in system
// memory, the render and texture-stage state, scenes, device loss and reset, presentation
// parameters and the window's mode, and it turns DrawPrimitive into triangle fans. A back end
// derives from it and provides:
//   ApplyPresentParams  make the back buffer (and depth buffer) for the parameters, at creation
//                       and at every Reset;
//   DrawFan             draw one triangle fan with the current state (RenderState, StageState,
//                       BoundTexture), following the rasterisation rules of DeviceRules.h;
//   ClearTarget         clear the back buffer and the depth buffer;
//   PresentFrame        show the back buffer in the window (scaled to fit when full screen);
//   ReadBack            copy the back buffer out as ARGB.
// and may provide: DeviceMaxTextureSize, TextureFormatFor (formats it cannot sample),
// StateWillChange (drawing recorded so far goes out first), and the texture notifications. What
// it keeps for one of its textures (an upload, a cache) goes into the texture's TextureData slot,
// which no other device sees.
#pragma once

#include "d3d8/D3D8.h"
#include "d3d8/D3D8Extras.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct SDL_Window;

namespace d3d8::detail {

// The only vertex layout the devices draw: FVF 0x144, 28 bytes.
struct Vertex {
    float x, y, z, rhw;
    uint32_t color; // ARGB
    float u, v;
};
static_assert(sizeof(Vertex) == 28);
constexpr DWORD kScreenVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The largest texture side a device offers (less where OpenGL holds less).
constexpr UINT kMaxTextureSide = 2048;

class DeviceBase;
class Texture;

// Lets textures tell the device that made them about locks; cleared when the device goes, since
// textures in the managed pool may outlive it.
struct DeviceLink {
    DeviceBase* device = nullptr;
};

// What a device keeps for one of its textures (an upload, a cache of prepared texels), out of
// every other device's sight. The device that made the texture makes it; it goes with the texture
// or when that device clears it.
class TextureData {
public:
    virtual ~TextureData() = default;
};

// A one-level texture: the texels in the exact layout of its format (what LockRect exposes) and
// the same texels decoded to ARGB for sampling, kept in step on every UnlockRect.
class Texture final : public IDirect3DTexture8 {
public:
    Texture(std::shared_ptr<DeviceLink> link, UINT width, UINT height, D3DFORMAT format,
            DWORD usage, D3DPOOL pool);
    ~Texture() override;

    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     DWORD Flags) override;
    HRESULT UnlockRect(UINT Level) override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    D3DFORMAT Format() const { return format_; }
    const uint32_t* Argb() const { return argb_.data(); }
    const DeviceLink* Link() const { return link_.get(); }

    // Counts changes of the texels, so that copies made from them can tell they are stale.
    uint64_t Version() const { return version_; }

    // The making device's own state for this texture, or nullptr.
    TextureData* DeviceData() const { return deviceData_.get(); }
    void SetDeviceData(std::unique_ptr<TextureData> data) { deviceData_ = std::move(data); }

private:
    std::shared_ptr<DeviceLink> link_;
    int width_, height_;
    D3DFORMAT format_;
    DWORD usage_;
    D3DPOOL pool_;
    int pitch_;
    std::vector<uint8_t> bits_;
    std::vector<uint32_t> argb_;
    bool locked_ = false;
    bool lockedReadOnly_ = false;
    RECT lockedRect_{};
    uint64_t version_ = 1;
    std::unique_ptr<TextureData> deviceData_;
};

class VertexBuffer final : public IDirect3DVertexBuffer8 {
public:
    explicit VertexBuffer(UINT length) : bytes_(length) {}
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) override;
    HRESULT Unlock() override;

    const uint8_t* Data() const { return bytes_.data(); }
    size_t Size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    bool locked_ = false;
};

// Where the back buffer lands in a window of the given size: scaled to fit, aspect kept, centred.
struct Letterbox {
    int x = 0, y = 0, w = 0, h = 0;
};
Letterbox FitLetterbox(int backWidth, int backHeight, int windowWidth, int windowHeight);

// The desktop's display mode (or the test override of its format).
D3DDISPLAYMODE DesktopDisplayMode();

// Fills in the defaults of a request (sizes 0 and D3DFMT_UNKNOWN in windowed mode, the device
// window) and checks it. D3DERR_INVALIDCALL when the devices cannot serve it.
HRESULT CompletePresentParams(D3DPRESENT_PARAMETERS& pp, HWND focusWindow);

class DeviceBase : public IDirect3DDevice8 {
public:
    DeviceBase(D3DDEVTYPE type, HWND focusWindow);
    ~DeviceBase() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override;
    void SetGammaRamp(DWORD Flags, const D3DGAMMARAMP* pRamp) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                          D3DPOOL Pool, IDirect3DTexture8** ppTexture) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer8** ppVertexBuffer) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                  DWORD Stencil) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                 DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                          UINT PrimitiveCount) override;
    HRESULT SetVertexShader(DWORD Handle) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData,
                            UINT Stride) override;

    // First set-up with the creation's presentation parameters (already completed).
    HRESULT Initialize(const D3DPRESENT_PARAMETERS& pp);

    // The back buffer as ARGB, top row first; pending drawing is finished first.
    virtual HRESULT ReadBack(std::vector<uint32_t>& argb, int& width, int& height) = 0;
    // The back buffer's bytes as the device keeps them, when it keeps them in memory (the
    // reference device); false otherwise.
    virtual bool BackBufferBytes(const uint8_t*& data, size_t& size) {
        (void)data;
        (void)size;
        return false;
    }
    // The threads of its own the device draws with (0: it draws on the caller's).
    virtual int DrawingThreads() const { return 0; }
    void ForceState(DeviceStateOverride state);
    void FailResets(int count) { failResets_ = count; }

    // What happens to this device's textures (through DeviceLink): texels about to change under
    // a lock, changed at its unlock, and the texture going.
    virtual void TextureWillChange(Texture*) {}
    virtual void TextureChanged(Texture*) {}
    virtual void TextureDestroyed(Texture*) {}

protected:
    // Sets up the back buffer and the window for `pp` (creation and Reset).
    virtual HRESULT ApplyPresentParams(const D3DPRESENT_PARAMETERS& pp) = 0;
    virtual UINT DeviceMaxTextureSize() const { return kMaxTextureSide; }
    // The format a texture of the requested one gets (the nearest this device samples).
    virtual D3DFORMAT TextureFormatFor(D3DFORMAT requested) const { return requested; }
    // Called before any state that drawing depends on changes.
    virtual void StateWillChange() {}
    // Draws a triangle fan of `count` vertices with the current state.
    virtual void DrawFan(const Vertex* v, int count) = 0;
    // Clears the rectangles (all the target when count is 0) by the D3DCLEAR flags.
    virtual void ClearTarget(const D3DRECT* rects, DWORD count, DWORD flags, D3DCOLOR color,
                             float z) = 0;
    // Shows the back buffer in the device window.
    virtual void PresentFrame() = 0;

    DWORD RenderState(D3DRENDERSTATETYPE s) const { return renderStates_[s]; }
    DWORD StageState(D3DTEXTURESTAGESTATETYPE s) const { return stageStates_[0][s]; }
    Texture* BoundTexture() const { return texture0_.Get(); }
    const D3DPRESENT_PARAMETERS& Params() const { return pp_; }
    HWND DeviceWindow() const;
    SDL_Window* Sdl() const;
    bool FullScreen() const { return !pp_.Windowed; }
    bool HasDepthBuffer() const { return pp_.EnableAutoDepthStencil != 0; }
    // Puts the window into the mode of the presentation parameters: a borderless window over the
    // desktop for full screen, a window of the back buffer's size otherwise.
    void ApplyWindowMode();
    D3DDEVTYPE Type() const { return type_; }
    std::shared_ptr<DeviceLink> link_;

private:
    enum class LossState { Ok, Lost, NotReset };
    void UpdateLossState();
    // What GetDeviceCaps answers, asked by the device itself.
    void Caps(D3DCAPS8& caps) const;
    HRESULT ResetLive(D3DPRESENT_PARAMETERS* pPresentationParameters);
    void SessionFrame();
    // Follows the device window's events (shown, hidden, focus), in the order they come.
    void WindowEvent(const void* sdlEvent);
    void SetDefaultStates();
    void UpdateCursorTransform();

    D3DDEVTYPE type_;
    HWND focusWindow_;
    D3DPRESENT_PARAMETERS pp_{};
    std::array<DWORD, 256> renderStates_{};
    std::array<std::array<DWORD, 32>, 8> stageStates_{};
    ComPtr<Texture> texture0_;
    ComPtr<VertexBuffer> stream_;
    UINT stride_ = 0;
    DWORD fvf_ = 0;
    bool inScene_ = false;
    LossState loss_ = LossState::Ok;
    bool lostForced_ = false;
    // The window as its events tell it: hidden or minimised now, hidden at least once since the
    // last look, had the focus since it was last shown, gave the focus away while shown.
    bool hidden_ = false;
    bool wentHidden_ = false;
    bool sawFocus_ = false;
    bool focusAway_ = false;
    int eventObserver_ = 0;
    int failResets_ = 0;
    std::vector<Vertex> scratch_;
};

} // namespace d3d8::detail
