/*
 * Does the part of a Direct3D 8 device that does not depend on how pixels are drawn: checking
 * calls, keeping state, following the window, loss and reset. State that drawing reads is stored
 * here, and DrawPrimitive, Clear and Present check their call before handing it to the back end's
 * DrawFan, ClearTarget and PresentFrame. Window events set flags in WindowEvent, and
 * UpdateLossState turns them into the loss state that TestCooperativeLevel, Present and ResetLive
 * act on. Initialize must follow construction before the device is used.
 */
#include "d3d8/DeviceBase.h"

#include "d3d8/Devices.h"
#include "d3d8/Formats.h"
#include "win/FrameReport.h"
#include "win/Session.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace d3d8::detail {

namespace {

// `object` as one of these devices' own (final) classes, or nullptr when it is anything else. A
// type comparison does for a final class what dynamic_cast does, at a fraction of its cost, which
// counts where a texture is set for every sprite.
template <class Own, class Interface> Own* As(Interface* object) {
    // The exact type comparison below would miss derived classes, so an Own that can be derived
    // from must not compile.
    static_assert(std::is_final_v<Own>);
    // Null is tested first because typeid of a dereferenced null pointer throws std::bad_typeid.
    return object && typeid(*object) == typeid(Own) ? static_cast<Own*>(object) : nullptr;
}

// Test overrides shared by all devices; 0 here and D3DFMT_UNKNOWN below mean that none is set.
UINT maxTextureSizeOverride = 0;
D3DFORMAT desktopFormatOverride = D3DFMT_UNKNOWN;
// The device whose cursor transform is installed, or nullptr. That transform captures the device's
// address, so its owner has to take it down before it goes.
DeviceBase* cursorTransformOwner = nullptr;

// The smallest power of two not below v: 100 gives 128, 128 stays 128, 0 gives 1. The loop stops
// at 0x80000000, because one more shift would make p 0 and it would never end.
UINT RoundUpToPowerOfTwo(UINT v) {
    UINT p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

bool IsBackBufferFormat(D3DFORMAT f) {
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5;
}

} // namespace

// Test hooks of D3D8Extras.h that live with the devices.
} // namespace d3d8::detail

namespace d3d8 {
// Caps reads the override on every call, so existing devices see the new limit too; textures
// already made keep their size.
void SetMaxTextureSizeForTests(UINT size) {
    detail::maxTextureSizeOverride = size;
}
// This also decides the back-buffer format of a windowed request that leaves it unknown, through
// CompletePresentParams.
void SetDesktopFormatForTests(D3DFORMAT format) {
    detail::desktopFormatOverride = format;
}
} // namespace d3d8

namespace d3d8::detail {

// ---- free helpers ----

Letterbox FitLetterbox(int backWidth, int backHeight, int windowWidth, int windowHeight) {
    // A size of 0 or less gives the empty box, so callers must test w and h before dividing by
    // them.
    Letterbox box;
    if (backWidth <= 0 || backHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return box;
    // Compare windowW / backW with windowH / backH without rounding.
    if (int64_t(windowWidth) * backHeight <= int64_t(windowHeight) * backWidth) {
        // The width is the limit and the bars go above and below. For 800x600 in a 1000x900
        // window, 1000 * 600 <= 900 * 800, so w is 1000, h is 600 * 1000 / 800 = 750 and y is 75.
        box.w = windowWidth;
        box.h = int(int64_t(backHeight) * windowWidth / backWidth);
    } else {
        // The height is the limit and the bars go left and right: 800x600 in 1920x1080 gives w =
        // 800 * 1080 / 600 = 1440 and x = 240.
        box.h = windowHeight;
        box.w = int(int64_t(backWidth) * windowHeight / backHeight);
    }
    box.x = (windowWidth - box.w) / 2;
    box.y = (windowHeight - box.h) / 2;
    return box;
}

D3DDISPLAYMODE DesktopDisplayMode() {
    // The answer when SDL video cannot start or reports no desktop mode.
    D3DDISPLAYMODE mode{1024, 768, 60, D3DFMT_X8R8G8B8};
    if (win::EnsureSdlVideo()) {
        SDL_DisplayMode dm{};
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0) {
            mode.Width = UINT(dm.w);
            mode.Height = UINT(dm.h);
            mode.RefreshRate = UINT(dm.refresh_rate);
            const int bits = int(SDL_BITSPERPIXEL(dm.format));
            // SDL counts 24 bits for a 32-bit format without alpha, so only 16 is singled out and
            // every other depth reads as X8R8G8B8.
            mode.Format = bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
        }
    }
    // Applied last, so that the override holds with or without a display.
    if (desktopFormatOverride != D3DFMT_UNKNOWN) mode.Format = desktopFormatOverride;
    return mode;
}

// On failure pp may already hold some of the defaults; a caller that must keep its request intact
// passes a copy, as ResetLive does.
HRESULT CompletePresentParams(D3DPRESENT_PARAMETERS& pp, HWND focusWindow) {
    if (!pp.hDeviceWindow) pp.hDeviceWindow = focusWindow;
    if (!win::IsWindow(pp.hDeviceWindow)) return D3DERR_INVALIDCALL;
    // Only windowed requests get defaults. A full-screen one with a zero size or an unknown format
    // fails the checks further down.
    if (pp.Windowed) {
        if (pp.BackBufferFormat == D3DFMT_UNKNOWN)
            pp.BackBufferFormat = DesktopDisplayMode().Format;
        if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) {
            win::TRect client;
            if (!win::GetClientRect(pp.hDeviceWindow, client)) client = win::TRect{0, 0, 800, 600};
            // Each side is filled in on its own, so a given width survives a missing height. The
            // minimum of 1 lets an empty client area pass the zero check below.
            if (pp.BackBufferWidth == 0) pp.BackBufferWidth = UINT(std::max(1, client.Width()));
            if (pp.BackBufferHeight == 0) pp.BackBufferHeight = UINT(std::max(1, client.Height()));
        }
    }
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0 || pp.BackBufferWidth > 8192 ||
        pp.BackBufferHeight > 8192)
        return D3DERR_INVALIDCALL;
    if (!IsBackBufferFormat(pp.BackBufferFormat)) return D3DERR_INVALIDCALL;
    if (pp.EnableAutoDepthStencil && pp.AutoDepthStencilFormat != D3DFMT_D16)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// ---- DeviceBase ----

DeviceBase::DeviceBase(D3DDEVTYPE type, HWND focusWindow)
    : link_(std::make_shared<DeviceLink>()), type_(type), focusWindow_(focusWindow) {
    // Textures reach the device through this shared link, so clearing its one pointer in the
    // destructor cuts all of them off at once.
    link_->device = this;
    // The observer captures this, so the destructor has to remove it.
    eventObserver_ = win::AddEventObserver([this](const void* e) { WindowEvent(e); });
}

DeviceBase::~DeviceBase() {
    win::RemoveEventObserver(eventObserver_);
    link_->device = nullptr;
    if (cursorTransformOwner == this) {
        win::SetCursorTransform(nullptr);
        cursorTransformOwner = nullptr;
    }
}

// Separate from the constructor because ApplyPresentParams is virtual and could not reach the back
// end from there. pp_ is stored first, since SetDefaultStates reads it.
HRESULT DeviceBase::Initialize(const D3DPRESENT_PARAMETERS& pp) {
    pp_ = pp;
    SetDefaultStates();
    const HRESULT hr = ApplyPresentParams(pp_);
    if (FAILED(hr)) return hr;
    UpdateCursorTransform();
    return D3D_OK;
}

// The states a new or reset device starts with.
void DeviceBase::SetDefaultStates() {
    renderStates_.fill(0);
    // Depends on pp_, so the new parameters must be in place before the defaults are set.
    renderStates_[D3DRS_ZENABLE] = pp_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    renderStates_[D3DRS_FILLMODE] = D3DFILL_SOLID;
    renderStates_[D3DRS_LASTPIXEL] = TRUE;
    renderStates_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    renderStates_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    renderStates_[D3DRS_CULLMODE] = D3DCULL_CCW;
    renderStates_[D3DRS_DITHERENABLE] = FALSE;
    renderStates_[D3DRS_ALPHABLENDENABLE] = FALSE;
    renderStates_[D3DRS_LIGHTING] = TRUE;
    for (auto& stage : stageStates_) {
        stage.fill(0);
        stage[D3DTSS_COLOROP] = D3DTOP_DISABLE;
        stage[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        stage[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        stage[D3DTSS_ALPHAOP] = D3DTOP_DISABLE;
        stage[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        stage[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        stage[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        stage[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    }
    // Stage 0 alone starts enabled: colour is the texture times the current colour, which at the
    // first stage is the vertex's diffuse colour, and alpha is the texture's alone.
    stageStates_[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    stageStates_[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    // The bindings go too: after a Reset, DrawPrimitive fails until the stream and the vertex
    // format are set again.
    texture0_ = nullptr;
    stream_ = nullptr;
    stride_ = 0;
    fvf_ = 0;
}

HWND DeviceBase::DeviceWindow() const {
    return pp_.hDeviceWindow ? pp_.hDeviceWindow : focusWindow_;
}

SDL_Window* DeviceBase::Sdl() const {
    return win::GetSdlWindow(DeviceWindow());
}

// Works from pp_, so the new parameters must be stored before a back end calls this.
void DeviceBase::ApplyWindowMode() {
    SDL_Window* sdl = Sdl();
    if (!sdl) return;
    if (FullScreen()) {
        // FULLSCREEN_DESKTOP contains the plain FULLSCREEN bit, so a window in either full-screen
        // mode is left as it is.
        if (!(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
            // Cover the display by hand first: without a window manager (a bare X server) the
            // full-screen request alone leaves the window where it was.
            SDL_Rect bounds;
            // SDL answers with a negative index when it cannot tell the display; the first display
            // is taken then.
            if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(sdl)), &bounds) == 0) {
                SDL_SetWindowBordered(sdl, SDL_FALSE);
                SDL_SetWindowPosition(sdl, bounds.x, bounds.y);
                SDL_SetWindowSize(sdl, bounds.w, bounds.h);
            }
            SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    } else {
        if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) {
            SDL_SetWindowFullscreen(sdl, 0);
            SDL_SetWindowBordered(sdl, SDL_TRUE);
        }
        // Measured after leaving full screen, which itself changes the size. A window that already
        // fits is not touched.
        int w = 0, h = 0;
        SDL_GetWindowSize(sdl, &w, &h);
        if (w != int(pp_.BackBufferWidth) || h != int(pp_.BackBufferHeight))
            SDL_SetWindowSize(sdl, int(pp_.BackBufferWidth), int(pp_.BackBufferHeight));
    }
}

// While full screen the cursor position reads in back-buffer pixels.
void DeviceBase::UpdateCursorTransform() {
    if (FullScreen() && Sdl()) {
        const HWND window = DeviceWindow();
        // The window and back-buffer sizes are looked up on every call, so the mapping follows a
        // resize without being installed again. Points of other windows pass through unchanged.
        win::SetCursorTransform([this, window](HWND hwnd, win::TPoint p) {
            SDL_Window* sdl = win::GetSdlWindow(window);
            if (hwnd != window || !sdl) return p;
            int ww = 0, wh = 0;
            SDL_GetWindowSize(sdl, &ww, &wh);
            const int bw = int(pp_.BackBufferWidth), bh = int(pp_.BackBufferHeight);
            const Letterbox box = FitLetterbox(bw, bh, ww, wh);
            if (box.w <= 0 || box.h <= 0) return p;
            // Undoes the letterbox. With 800x600 shown in 1920x1080 the box has x 240 and w 1440,
            // so window x 960 gives (960 - 240) * 800 / 1440 = 400. A point on the left bar, such
            // as x 100, gives -77 and is clamped to 0.
            const int64_t x = (int64_t(p.X) - box.x) * bw / box.w;
            const int64_t y = (int64_t(p.Y) - box.y) * bh / box.h;
            return win::TPoint{win::LONG(std::clamp<int64_t>(x, 0, bw - 1)),
                               win::LONG(std::clamp<int64_t>(y, 0, bh - 1))};
        });
        cursorTransformOwner = this;
    } else if (cursorTransformOwner == this) {
        // Only the owner takes the transform down, so a windowed device does not remove the one
        // another device installed.
        win::SetCursorTransform(nullptr);
        cursorTransformOwner = nullptr;
    }
}

// A full-screen device is lost while its window is hidden or minimised, or while another
// window has the focus it had. It is back once the window shows again, or gets the focus back
// after giving it away: a window shown again need not get the focus (a display without a window
// manager gives none), and a window that never had it has not lost it.
void DeviceBase::UpdateLossState() {
    // A forced loss ignores the window and leaves wentHidden_ untouched for the first look after
    // it ends.
    if (lostForced_) {
        loss_ = LossState::Lost;
        return;
    }
    // Taken before the return below, so that a hiding seen while windowed is used up and does not
    // count as a loss once the device is full screen.
    const bool wentHidden = std::exchange(wentHidden_, false);
    if (!FullScreen() || !Sdl()) return;
    const bool away = hidden_ || wentHidden || focusAway_ || win::IsWindowMinimized(DeviceWindow());
    // A window hidden and shown again between two looks gives Lost at the first look and NotReset
    // at the second. Coming back never leads straight to Ok; a successful ResetLive is what sets
    // that.
    if (away)
        loss_ = LossState::Lost;
    else if (loss_ == LossState::Lost)
        loss_ = LossState::NotReset;
}

void DeviceBase::WindowEvent(const void* sdlEvent) {
    const auto& e = *static_cast<const SDL_Event*>(sdlEvent);
    // The window member of the event is valid only for SDL_WINDOWEVENT, so the type is tested
    // before the window id is read.
    SDL_Window* sdl = e.type == SDL_WINDOWEVENT ? Sdl() : nullptr;
    if (!sdl || e.window.windowID != SDL_GetWindowID(sdl)) return;
    switch (e.window.event) {
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
        // Recorded even when shown again before the next look, so the loss is never missed. The
        // focus goes with the window; its loss, even reported later, belongs to the hiding.
        hidden_ = wentHidden_ = true;
        sawFocus_ = focusAway_ = false;
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        hidden_ = false;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        sawFocus_ = true;
        focusAway_ = false;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Counted while hidden, the lost focus would keep the device lost after the window shows
        // again, until the focus came back too.
        if (sawFocus_ && !hidden_) focusAway_ = true;
        break;
    default:
        break;
    }
}

// A forced Lost lasts until another state is set here. NotReset is only a starting point: a Reset
// clears it, and a full-screen window that is away turns it into Lost again.
void DeviceBase::ForceState(DeviceStateOverride state) {
    switch (state) {
    case DeviceStateOverride::Lost:
        lostForced_ = true;
        loss_ = LossState::Lost;
        break;
    case DeviceStateOverride::NotReset:
        lostForced_ = false;
        loss_ = LossState::NotReset;
        break;
    case DeviceStateOverride::None:
        lostForced_ = false;
        // A device that was never lost stays Ok and needs no Reset.
        if (loss_ == LossState::Lost) loss_ = LossState::NotReset;
        break;
    }
}

// The answers that steer the engine go through the session (win/Session.h): recorded, or in a
// replay taken from the recording, while the device still does its work.
HRESULT DeviceBase::TestCooperativeLevel() {
    // The live state is worked out even when a replay supplies the answer, because Present and
    // DrawPrimitive go by loss_ and not by what was answered here.
    UpdateLossState();
    HRESULT live = D3D_OK;
    if (loss_ == LossState::Lost) live = D3DERR_DEVICELOST;
    if (loss_ == LossState::NotReset) live = D3DERR_DEVICENOTRESET;
    return static_cast<HRESULT>(
        win::session::Answer(win::session::Tag::Cooperative, [live] { return live; }));
}

HRESULT DeviceBase::GetDeviceCaps(D3DCAPS8* pCaps) {
    if (!pCaps) return D3DERR_INVALIDCALL;
    // The structure passes through the session as raw bytes, so a change to the layout of D3DCAPS8
    // also changes what a recording holds.
    win::session::AnswerBytes(win::session::Tag::DeviceCaps, pCaps, sizeof *pCaps,
                              [&] { Caps(*pCaps); });
    return D3D_OK;
}

// CreateTexture uses this directly, which keeps the device's own limit checks out of the session.
void DeviceBase::Caps(D3DCAPS8& caps) const {
    const UINT size = maxTextureSizeOverride ? maxTextureSizeOverride : DeviceMaxTextureSize();
    caps.DeviceType = type_;
    caps.MaxTextureWidth = size;
    caps.MaxTextureHeight = size;
}

// The live reset runs whatever the session answers, so the device's own state can differ from the
// result the caller sees in a replay.
HRESULT DeviceBase::Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) {
    const HRESULT live = ResetLive(pPresentationParameters);
    return static_cast<HRESULT>(
        win::session::Answer(win::session::Tag::Reset, [live] { return live; }));
}

HRESULT DeviceBase::ResetLive(D3DPRESENT_PARAMETERS* pPresentationParameters) {
    if (!pPresentationParameters) return D3DERR_INVALIDCALL;
    UpdateLossState();
    // Tested before the forced failures, so a Reset refused because of a loss does not use one of
    // them up.
    if (loss_ == LossState::Lost) return D3DERR_DEVICELOST;
    if (failResets_ > 0) {
        --failResets_;
        return D3DERR_INVALIDCALL;
    }
    // Completed in a copy; the caller's structure is written only once the reset has succeeded.
    D3DPRESENT_PARAMETERS pp = *pPresentationParameters;
    HRESULT hr = CompletePresentParams(pp, focusWindow_);
    if (FAILED(hr)) return hr;
    // Drawing recorded so far has to go out while the old back buffer and states are still there.
    StateWillChange();
    const D3DPRESENT_PARAMETERS old = pp_;
    // Stored before the call because Params, FullScreen and ApplyWindowMode, which the back end
    // works with, all read pp_.
    pp_ = pp;
    hr = ApplyPresentParams(pp_);
    if (FAILED(hr)) {
        // The failed attempt may have replaced part of the old set-up, so the old parameters are
        // applied again. The result of that is not looked at: the caller gets the first error, and
        // the states and loss_ stay as they were.
        pp_ = old;
        ApplyPresentParams(pp_);
        return hr;
    }
    *pPresentationParameters = pp;
    SetDefaultStates();
    inScene_ = false;
    // The one place that returns a lost device to Ok.
    loss_ = LossState::Ok;
    UpdateCursorTransform();
    return D3D_OK;
}

HRESULT DeviceBase::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    // Comes before the checks, so the session hears of one frame for each call, including calls
    // that then fail.
    if (win::session::CurrentMode() != win::session::Mode::Live) SessionFrame();
    UpdateLossState();
    // NotReset answers D3DERR_DEVICELOST as well; only TestCooperativeLevel tells the two apart.
    if (loss_ != LossState::Ok) return D3DERR_DEVICELOST;
    if (inScene_) return D3DERR_INVALIDCALL;
    PresentFrame();
    win::frame_report::FrameShown();
    return D3D_OK;
}

// Neither device changes the output's gamma: the engine only ever sets the identity ramp.
void DeviceBase::SetGammaRamp(DWORD, const D3DGAMMARAMP*) {}

HRESULT DeviceBase::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                  D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture8** ppTexture) {
    if (!ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    // Levels 0 and 1 are both accepted and give the same single level.
    if (Width == 0 || Height == 0 || Levels > 1) return D3DERR_INVALIDCALL;
    // The back end may substitute a format it can sample, and the checks and the texture use the
    // substitute. Callers learn the real format from GetLevelDesc.
    const D3DFORMAT format = TextureFormatFor(Format);
    if (BytesPerTexel(format) == 0) return D3DERR_INVALIDCALL;
    D3DCAPS8 caps{};
    Caps(caps);
    // The limit applies to the rounded size: with a limit of 2048 a width of 1500 becomes 2048 and
    // passes, while 2049 becomes 4096 and fails.
    const UINT w = RoundUpToPowerOfTwo(Width), h = RoundUpToPowerOfTwo(Height);
    if (w > caps.MaxTextureWidth || h > caps.MaxTextureHeight) return D3DERR_INVALIDCALL;
    *ppTexture = new Texture(link_, w, h, format, Usage, Pool);
    return D3D_OK;
}

// The buffer keeps no vertex format: drawing takes it from SetVertexShader.
HRESULT DeviceBase::CreateVertexBuffer(UINT Length, DWORD, DWORD, D3DPOOL,
                                       IDirect3DVertexBuffer8** ppVertexBuffer) {
    if (!ppVertexBuffer) return D3DERR_INVALIDCALL;
    *ppVertexBuffer = nullptr;
    // The upper bound is 256 MiB; an empty buffer is refused as well.
    if (Length == 0 || Length > (256u << 20)) return D3DERR_INVALIDCALL;
    *ppVertexBuffer = new VertexBuffer(Length);
    return D3D_OK;
}

// Scenes do not nest. inScene_ also guards two other calls: DrawPrimitive needs an open scene,
// Present a closed one.
HRESULT DeviceBase::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    win::frame_report::Begin(win::frame_report::Phase::Scene);
    return D3D_OK;
}

HRESULT DeviceBase::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    win::frame_report::End(win::frame_report::Phase::Scene);
    return D3D_OK;
}

HRESULT DeviceBase::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                          DWORD) {
    if (Count > 0 && !pRects) return D3DERR_INVALIDCALL;
    if ((Flags & D3DCLEAR_ZBUFFER) && !HasDepthBuffer()) return D3DERR_INVALIDCALL;
    // Flags that name neither target nor depth buffer succeed without doing anything, but only
    // after the argument checks above.
    if (!(Flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER))) return D3D_OK;
    ClearTarget(pRects, Count, Flags, Color, std::clamp(Z, 0.0f, 1.0f));
    return D3D_OK;
}

HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    if (State >= renderStates_.size()) return D3DERR_INVALIDCALL;
    // Setting the value a state already has skips StateWillChange, so repeated calls do not make
    // the back end send its recorded drawing out early.
    if (renderStates_[State] != Value) {
        StateWillChange();
        renderStates_[State] = Value;
    }
    return D3D_OK;
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    if (!pValue || State >= renderStates_.size()) return D3DERR_INVALIDCALL;
    *pValue = renderStates_[State];
    return D3D_OK;
}

HRESULT DeviceBase::SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) {
    if (Stage >= stageStates_.size()) return D3DERR_INVALIDCALL;
    // Textures of these devices are all Texture; anything else cannot be sampled.
    auto* texture = As<Texture>(pTexture);
    if (pTexture && !texture) return D3DERR_INVALIDCALL;
    // Only stage 0 is drawn. A texture for a higher stage is checked, then accepted without being
    // kept.
    if (Stage != 0) return D3D_OK;
    if (texture0_.Get() != texture) {
        // Must come before the assignment, which may release the last reference to the old texture
        // while recorded drawing still needs it.
        StateWillChange();
        texture0_ = texture;
    }
    return D3D_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                         DWORD* pValue) {
    if (!pValue || Stage >= stageStates_.size() || Type >= stageStates_[0].size())
        return D3DERR_INVALIDCALL;
    *pValue = stageStates_[Stage][Type];
    return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
    if (Stage >= stageStates_.size() || Type >= stageStates_[0].size()) return D3DERR_INVALIDCALL;
    if (stageStates_[Stage][Type] != Value) {
        // Stages 1 to 7 are stored so that they read back, but StageState gives the back end stage
        // 0 only, so changing them affects no drawing.
        if (Stage == 0) StateWillChange();
        stageStates_[Stage][Type] = Value;
    }
    return D3D_OK;
}

HRESULT DeviceBase::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                  UINT PrimitiveCount) {
    // Stream, stride and vertex format are judged here and not in their setters, so those may be
    // called in any order before the draw.
    if (!inScene_ || PrimitiveType != D3DPT_TRIANGLEFAN || !stream_ || fvf_ != kScreenVertexFvf ||
        stride_ != sizeof(Vertex))
        return D3DERR_INVALIDCALL;
    if (PrimitiveCount == 0) return D3D_OK;
    // A fan of n triangles has n + 2 vertices. Two triangles from vertex 4 need (4 + 4) * 28 = 224
    // bytes in the buffer. The 64-bit sums keep a huge StartVertex or PrimitiveCount from wrapping
    // past the size check.
    const uint64_t count = uint64_t(PrimitiveCount) + 2;
    const uint64_t first = StartVertex;
    if ((first + count) * sizeof(Vertex) > stream_->Size()) return D3DERR_INVALIDCALL;
    // A lost device accepts drawing and shows none of it.
    if (loss_ != LossState::Ok) return D3D_OK;
    // The buffer's bytes need not be aligned for floats: copy them out.
    scratch_.resize(size_t(count));
    std::memcpy(scratch_.data(), stream_->Data() + first * sizeof(Vertex),
                size_t(count) * sizeof(Vertex));
    // scratch_ is overwritten by the next draw, so a back end that puts drawing off has to copy
    // the vertices.
    DrawFan(scratch_.data(), int(count));
    return D3D_OK;
}

HRESULT DeviceBase::SetVertexShader(DWORD Handle) {
    // The handle is taken as a vertex format and stored unchecked; DrawPrimitive refuses all but
    // kScreenVertexFvf.
    fvf_ = Handle;
    return D3D_OK;
}

HRESULT DeviceBase::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData,
                                    UINT Stride) {
    if (StreamNumber != 0) return D3DERR_INVALIDCALL;
    auto* vb = As<VertexBuffer>(pStreamData);
    // Null unbinds the stream. A buffer of another class is refused, because DrawPrimitive reads
    // the bytes through VertexBuffer itself.
    if (pStreamData && !vb) return D3DERR_INVALIDCALL;
    stream_ = vb;
    stride_ = Stride;
    return D3D_OK;
}

// The frame about to be presented, in a recorded or replayed session: the frames of a device with
// exact pixels are hashed, and a replay that draws another frame than the recording says which,
// with both pictures when asked (ZARVO_REPLAY_DIFF=FOLDER).
void DeviceBase::SessionFrame() {
    namespace session = win::session;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    const DeviceEntry* device = FindDevice(type_);
    // The back buffer is asked for only when the session wants hashes. A device type that
    // FindDevice does not know counts as one without exact pixels.
    if (!session::HashesFrames(device && device->exactPixels) || !BackBufferBytes(bytes, size)) {
        session::FrameNotHashed();
        return;
    }
    std::vector<uint32_t> argb;
    int width = 0, height = 0;
    // Otherwise argb stays empty and the session is given a picture of 0 bytes.
    if (session::KeepsPictures()) ReadBack(argb, width, height);
    session::FrameHashed(
        session::FrameHash(bytes, size), argb.data(), argb.size() * sizeof(uint32_t),
        [this](size_t frame, const std::vector<uint8_t>* recorded) {
            const char* folder = std::getenv("ZARVO_REPLAY_DIFF");
            if (!folder || !*folder) return;
            std::vector<uint32_t> now;
            int w = 0, h = 0;
            // Read again here because argb above is empty unless the session keeps pictures.
            ReadBack(now, w, h);
            const std::string stem = std::string(folder) + "/frame-" + std::to_string(frame);
            SaveArgbAsPng(stem + "-replayed.png", now, w, h);
            // The recorded picture is written with the current width and height, so it is used
            // only when its byte count matches the current frame's.
            if (recorded && recorded->size() == now.size() * sizeof(uint32_t)) {
                std::vector<uint32_t> then(now.size());
                std::memcpy(then.data(), recorded->data(), recorded->size());
                SaveArgbAsPng(stem + "-recorded.png", then, w, h);
            }
            std::fprintf(stderr, "zarvo: the replayed frame is in %s-replayed.png\n", stem.c_str());
        });
}

} // namespace d3d8::detail
