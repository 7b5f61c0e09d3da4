// The Direct3D 8 object and the reference device, headless on hidden windows.
#include "DeviceChecks.h"
#include "d3d8/DeviceBase.h"

#include <gtest/gtest.h>

using namespace d3d8test;

namespace {

// Every test gets a hidden window of its own, and teardown undoes what a test body changed outside
// its devices. Devices are locals of the test bodies, so they are gone before TearDown destroys
// the window they were made on.
class RefDevice : public ::testing::Test {
protected:
    void SetUp() override { window_ = win::CreateMessageWindow(nullptr); }
    void TearDown() override {
        // Test bodies set these two overrides through free functions, not on a device, and don't
        // put them back themselves. TearDown also runs after a failed ASSERT has left the body
        // early, so the next test starts without them.
        SetMaxTextureSizeForTests(0);
        SetDesktopFormatForTests(D3DFMT_UNKNOWN);
        win::DestroyWindow(window_);
    }

    // Fields not named here stay zero. The struct is returned by value because tests vary it, and
    // CreateDevice may write to it: a back buffer format passed as D3DFMT_UNKNOWN comes back
    // filled in.
    D3DPRESENT_PARAMETERS Windowed(UINT w, UINT h, D3DFORMAT format) const {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = w;
        pp.BackBufferHeight = h;
        pp.BackBufferFormat = format;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window_;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        return pp;
    }

    HWND window_ = nullptr;
};

TEST_F(RefDevice, Direct3DCreate8TakesOnlyVersion220AndCanBeReplaced) {
    ComPtr<IDirect3D8> d3d;
    d3d.Attach(Direct3DCreate8(220));
    EXPECT_TRUE(d3d);
    EXPECT_EQ(Direct3DCreate8(221), nullptr);
    // TearDown does not clear this hook, so the test must do it. The check in between is an
    // EXPECT, which carries on after a failure and so still reaches the line that removes the
    // hook.
    SetDirect3DCreate8Hook([](UINT) { return nullptr; });
    EXPECT_EQ(Direct3DCreate8(220), nullptr);
    SetDirect3DCreate8Hook(nullptr);
    d3d.Attach(Direct3DCreate8(220));
    EXPECT_TRUE(d3d);
}

TEST_F(RefDevice, CreationNeedsAWindowThatCanCarryTheDevice) {
    ComPtr<IDirect3D8> d3d;
    d3d.Attach(Direct3DCreate8(D3D_SDK_VERSION));
    ComPtr<IDirect3DDevice8> device;
    D3DPRESENT_PARAMETERS pp = Windowed(64, 48, D3DFMT_A8R8G8B8);
    // A hidden window has no SDL window for OpenGL; the reference device needs none.
    EXPECT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window_, 0x20, &pp, device.ReleaseAndGetAddressOf()),
        D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(device);
    // pp still names window_ as its device window, so this shows that the device window does not
    // stand in for a missing focus window.
    EXPECT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_REF, nullptr, 0x20, &pp, device.ReleaseAndGetAddressOf()),
        D3DERR_INVALIDCALL);
    // Only the format differs from the call that succeeds below, so the refusal can come from
    // nothing else.
    D3DPRESENT_PARAMETERS bad = Windowed(64, 48, D3DFMT_A4R4G4B4);
    EXPECT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_REF, window_, 0x20, &bad, device.ReleaseAndGetAddressOf()),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_REF, window_, 0x20, &pp, device.ReleaseAndGetAddressOf()),
        D3D_OK);
    ASSERT_TRUE(device);
    D3DCAPS8 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(caps.MaxTextureWidth, 2048u);
    EXPECT_EQ(caps.MaxTextureHeight, 2048u);
    // The device already exists here, and its caps still drop from 2048 to 128: the limit is
    // looked up when the caps are asked for, not fixed at creation.
    SetMaxTextureSizeForTests(128);
    device->GetDeviceCaps(&caps);
    EXPECT_EQ(caps.MaxTextureWidth, 128u);
}

TEST_F(RefDevice, WindowedBackBufferTakesTheDesktopFormatWhenUnknown) {
    ComPtr<IDirect3D8> d3d;
    d3d.Attach(Direct3DCreate8(D3D_SDK_VERSION));
    SetDesktopFormatForTests(D3DFMT_R5G6B5);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    D3DPRESENT_PARAMETERS pp = Windowed(20, 10, D3DFMT_UNKNOWN);
    ComPtr<IDirect3DDevice8> device;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_REF, window_, 0x20, &pp, device.ReleaseAndGetAddressOf()),
        D3D_OK);
    // CreateDevice writes the format it chose back into the caller's struct.
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
    // White shows how 16-bit pixels widen to 32 bits. It is stored as 31, 63, 31, and each must
    // read back as 255; a bare shift would give 0xF8, 0xFC, 0xF8. R5G6B5 holds no alpha, so that
    // has to read as 0xFF.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_EQ(ReadBackBuffer(device.Get(), argb, w, h), D3D_OK);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(argb[0], 0xFFFFFFFFu);
}

TEST_F(RefDevice, StatesReadBackAsSetAndScenesNest) {
    SceneDevice s(D3DDEVTYPE_REF, window_, 16, 16, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(s.Ok());
    IDirect3DDevice8* d = s.Dev();
    const D3DRENDERSTATETYPE states[] = {D3DRS_LIGHTING,  D3DRS_LASTPIXEL,        D3DRS_CULLMODE,
                                         D3DRS_ZENABLE,   D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
                                         D3DRS_DESTBLEND, D3DRS_DITHERENABLE,     D3DRS_FILLMODE};
    // The values run from 100 for D3DRS_LIGHTING to 108 for D3DRS_FILLMODE. Many are no legal
    // setting for their state, so this also pins down that the device stores what it is given
    // without checking it. The bound 9 must match the length of the list.
    for (DWORD i = 0; i < 9; ++i) {
        ASSERT_EQ(d->SetRenderState(states[i], 100 + i), D3D_OK);
        DWORD v = 0;
        ASSERT_EQ(d->GetRenderState(states[i], &v), D3D_OK);
        EXPECT_EQ(v, 100 + i);
    }
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_NONE);
    // Starts at a value other than D3DTEXF_NONE, so a call that leaves v untouched fails the
    // check.
    DWORD v = 7;
    d->GetTextureStageState(0, D3DTSS_MINFILTER, &v);
    EXPECT_EQ(v, DWORD(D3DTEXF_NONE));

    // Drawing belongs inside a scene; presenting outside one.
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->BeginScene(), D3D_OK);
    // Scenes do not stack: the refused call opens no second level, so a single EndScene below
    // closes the scene and the next one is refused.
    EXPECT_EQ(d->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // A fan of 2 triangles takes 4 vertices, here 32767 to 32770. The scene is open, so the range
    // is what gets this refused.
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLEFAN, 32767, 2), D3DERR_INVALIDCALL); // past the end
    EXPECT_EQ(d->EndScene(), D3D_OK);
    EXPECT_EQ(d->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // A texture no device made is refused.
    struct Stranger final : IDirect3DBaseTexture8 {
    } stranger;
    EXPECT_EQ(d->SetTexture(0, &stranger), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->SetTexture(0, nullptr), D3D_OK);
}

TEST_F(RefDevice, VertexBufferLocksInsideItsLength) {
    SceneDevice s(D3DDEVTYPE_REF, window_, 16, 16, D3DFMT_A8R8G8B8);
    ComPtr<IDirect3DVertexBuffer8> vb;
    ASSERT_EQ(s.Dev()->CreateVertexBuffer(112, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_MANAGED,
                                          vb.ReleaseAndGetAddressOf()),
              D3D_OK);
    BYTE* p = nullptr;
    // One byte more than the buffer's 112. The refusal must leave the buffer unlocked, or the
    // full-length lock that follows would fail.
    EXPECT_EQ(vb->Lock(0, 113, &p, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Lock(0, 112, &p, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_NE(p, nullptr);
    // The range is fine, but a lock is already held. The refused call adds no lock, so one Unlock
    // is enough and a second is an error.
    EXPECT_EQ(vb->Lock(0, 4, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
}

TEST_F(RefDevice, DeviceLossStateMachine) {
    CheckDeviceLossStates(D3DDEVTYPE_REF, window_);
}

TEST_F(RefDevice, ManagedTextureSurvivesReset) {
    CheckTextureSurvivesReset(D3DDEVTYPE_REF, window_);
}

// AddRef and Release return the new count, so each AddRef probe reads one more than the pointers
// hold and is paired with a Release. With a and b the probe gives 3, with base as well 4, and with
// a alone 2.
TEST_F(RefDevice, CountedPointerReleasesWhenCleared) {
    SceneDevice s(D3DDEVTYPE_REF, window_, 16, 16, D3DFMT_A8R8G8B8);
    ComPtr<IDirect3DTexture8> a;
    ASSERT_EQ(s.Dev()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     a.ReleaseAndGetAddressOf()),
              D3D_OK);
    ComPtr<IDirect3DTexture8> b = a; // two counts
    EXPECT_EQ(a->AddRef(), 3u);
    EXPECT_EQ(a->Release(), 2u);
    ComPtr<IDirect3DBaseTexture8> base = b;
    EXPECT_EQ(a->AddRef(), 4u);
    a->Release();
    // Assigning nullptr and calling Reset must each give up exactly one count, taking it from 3 to
    // 1.
    base = nullptr;
    b.Reset();
    EXPECT_EQ(a->AddRef(), 2u); // only a's count is left
    a->Release();
}

// A full-screen device follows its window: lost while the window is hidden or after it gave the
// focus away, back (to be reset) once shown again, with or without the focus, or once the focus
// returns. Hiding and showing come from SDL itself; the focus changes are posted as the display
// would send them.
TEST(RefDeviceOnAWindow, FullScreenLossFollowsTheWindowNotTheFocusAlone) {
    HWND window = win::CreateSdlWindow(nullptr, "loss", 0, 0, 64, 48);
    ASSERT_NE(window, nullptr);
    SDL_Window* sdl = win::GetSdlWindow(window);
    ComPtr<IDirect3D8> d3d;
    d3d.Attach(Direct3DCreate8(D3D_SDK_VERSION));
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 320;
    pp.BackBufferHeight = 200;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = FALSE;
    ComPtr<IDirect3DDevice8> device;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_REF, window, 0x20, &pp, device.ReleaseAndGetAddressOf()),
        D3D_OK);
    // Handles what is queued and returns without waiting, so events must be in the queue before it
    // is called.
    auto pump = [] {
        while (win::PumpMessage(false)) {
        }
    };
    // Only queues the event; the device learns of it at the next pump. The window ID ties the
    // event to this window.
    auto focus = [&](bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = Uint8(gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
        e.window.windowID = SDL_GetWindowID(sdl);
        SDL_PushEvent(&e);
    };
    // Asking is not a plain read: reporting a loss can move the device on, so the number of calls
    // matters in the checks below.
    auto state = [&] { return device->TestCooperativeLevel(); };
    win::ShowWindow(window, true);
    pump();
    EXPECT_EQ(state(), D3D_OK) << "a window that never had the focus has not lost it";

    SDL_HideWindow(sdl);
    pump();
    EXPECT_EQ(state(), D3DERR_DEVICELOST);
    SDL_ShowWindow(sdl);
    pump();
    // One look is enough here because the loss was already reported while the window was hidden.
    EXPECT_EQ(state(), D3DERR_DEVICENOTRESET) << "shown again, without the focus";
    EXPECT_EQ(device->Reset(&pp), D3D_OK);

    // Hidden and shown again between two looks: the loss is not missed.
    SDL_HideWindow(sdl);
    SDL_ShowWindow(sdl);
    pump();
    // The window is already back, yet the first look must report the loss and only the second asks
    // for a Reset. A caller that polls now and then thus sees both steps.
    EXPECT_EQ(state(), D3DERR_DEVICELOST);
    EXPECT_EQ(state(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);

    // The focus given away while shown: lost until it comes back.
    focus(true);
    focus(false);
    pump();
    EXPECT_EQ(state(), D3DERR_DEVICELOST);
    focus(true);
    pump();
    EXPECT_EQ(state(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);

    // A focus loss that the display reports only after the window was hidden and shown again
    // belongs to the hiding: the device comes back all the same.
    SDL_HideWindow(sdl);
    SDL_ShowWindow(sdl);
    // Queued after the hide and show. Unlike the case above, no focus gain follows, and the device
    // must still move on to D3DERR_DEVICENOTRESET.
    focus(false);
    pump();
    EXPECT_EQ(state(), D3DERR_DEVICELOST);
    EXPECT_EQ(state(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(state(), D3D_OK);
    // The device was made on this window, so it is released first.
    device.Reset();
    win::DestroyWindow(window);
}

TEST(Letterbox, KeepsTheAspectAndCentres) {
    using d3d8::detail::FitLetterbox;
    // The smaller ratio decides: 1920/800 is 2.4 and 1080/600 is 1.8, so the width becomes 800 *
    // 1.8 = 1440 and the 480 pixels left over split into 240 on each side.
    const auto box = FitLetterbox(800, 600, 1920, 1080);
    EXPECT_EQ(box.w, 1440);
    EXPECT_EQ(box.h, 1080);
    EXPECT_EQ(box.x, 240);
    EXPECT_EQ(box.y, 0);
    // Here the width limits the scale to 1, and the spare height of 400 puts 200 above the
    // picture.
    const auto tall = FitLetterbox(800, 600, 800, 1000);
    EXPECT_EQ(tall.w, 800);
    EXPECT_EQ(tall.h, 600);
    EXPECT_EQ(tall.y, 200);
    const auto same = FitLetterbox(640, 480, 640, 480);
    EXPECT_EQ(same.w, 640);
    EXPECT_EQ(same.x, 0);
}

TEST(PngFile, SavedBackBufferReadsBack) {
    // Two rows of three pixels with full, partial and zero alpha. 0x12345678 has four different
    // bytes, so swapped channels would show, and its colours exceed its alpha, so premultiplying
    // would too.
    std::vector<uint32_t> argb = {0xFF102030u, 0x80FFFFFFu, 0x00000000u,
                                  0xFF00FF00u, 0x12345678u, 0xFFFFFFFFu};
    const std::string path = zt::ArtifactPath("save_argb.png");
    ASSERT_TRUE(SaveArgbAsPng(path, argb, 3, 2));
    zt::Image img;
    ASSERT_TRUE(zt::LoadPng(path, img));
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    EXPECT_EQ(img.argb, argb);
    // A path that cannot be opened is reported through the return value.
    EXPECT_FALSE(SaveArgbAsPng("/nonexistent-folder/x.png", argb, 3, 2));
}

} // namespace
