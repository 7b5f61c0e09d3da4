// The OpenGL device on a real window: loss and reset, textures, batching, full screen and the
// cursor mapping.
#include "DeviceChecks.h"
#include "d3d8/DeviceBase.h"
#include "d3d8/gl/GlDevice.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

using namespace d3d8test;

namespace {

// A virtual X server of the test's own, for tests that take the focus, go full screen or move
// the mouse: other tests that run at the same time on the shared display keep theirs. It can only
// be used before the process has started SDL's video (CTest runs every test in its own process);
// otherwise the shared display is used.
class PrivateDisplay {
public:
    PrivateDisplay() {
        if (SDL_WasInit(SDL_INIT_VIDEO) || !std::getenv("DISPLAY")) return;
        server_.emplace();
        if (!server_->Ok()) {
            server_.reset();
            return;
        }
        previous_ = std::getenv("DISPLAY");
        setenv("DISPLAY", server_->Name().c_str(), 1);
    }
    ~PrivateDisplay() {
        if (!server_) return;
        SDL_QuitSubSystem(SDL_INIT_VIDEO); // before its server goes
        server_.reset();
        setenv("DISPLAY", previous_.c_str(), 1);
    }

private:
    std::optional<zt::VirtualDisplay> server_;
    std::string previous_;
};

class GlDevice : public ::testing::Test {
protected:
    void SetUp() override {
        if (!win::HasDisplay()) GTEST_SKIP() << "no display";
        window_ = win::CreateSdlWindow(nullptr, "gl device", 0, 0, 64, 48);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (window_) win::DestroyWindow(window_);
    }

    void Pump() {
        for (int i = 0; i < 50; ++i) {
            while (win::PumpMessage(false)) {
            }
            SDL_Delay(10);
        }
    }

    HWND window_ = nullptr;
};

TEST_F(GlDevice, DeviceLossStateMachine) {
    CheckDeviceLossStates(D3DDEVTYPE_HAL, window_);
}

TEST_F(GlDevice, ManagedTextureSurvivesReset) {
    CheckTextureSurvivesReset(D3DDEVTYPE_HAL, window_);
}

TEST_F(GlDevice, ThreeThreeTwoBecomesFiveSixFiveAndLocksRoundTrip) {
    SceneDevice s(D3DDEVTYPE_HAL, window_, 16, 16, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(s.Ok());
    ComPtr<IDirect3DTexture8> tex;
    ASSERT_EQ(s.Dev()->CreateTexture(31, 26, 1, 0, D3DFMT_R3G3B2, D3DPOOL_MANAGED,
                                     tex.ReleaseAndGetAddressOf()),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 32u);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, 64);
    static_cast<uint16_t*>(lr.pBits)[5] = 0xF81F;
    tex->UnlockRect(0);
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint16_t*>(lr.pBits)[5], 0xF81F);
    tex->UnlockRect(0);
    D3DCAPS8 caps{};
    s.Dev()->GetDeviceCaps(&caps);
    EXPECT_LE(caps.MaxTextureWidth, 2048u);
    EXPECT_GE(caps.MaxTextureWidth, 1024u);
}

// Quads that share states go out as one draw, also from different textures of one size (they
// share an array texture); a change of state or of texture size starts a new draw, and a state
// set to the value it has changes nothing.
TEST_F(GlDevice, ConsecutiveQuadsWithTheSameStatesAreOneDraw) {
    SceneDevice s(D3DDEVTYPE_HAL, window_, 64, 48, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(s.Ok());
    auto a = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, PatternTexel);
    auto b = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, OpaquePatternTexel);
    auto small = s.MakeTexture(8, 8, D3DFMT_A8R8G8B8, OpaquePatternTexel);
    IDirect3DDevice8* d = s.Dev();
    auto drawsFor = [&](const std::function<void()>& frame) {
        s.Read(); // flushes whatever was pending
        const uint64_t before = d3d8::detail::GlDrawCallCount(d);
        d->BeginScene();
        frame();
        d->EndScene();
        s.Read();
        return d3d8::detail::GlDrawCallCount(d) - before;
    };
    EXPECT_EQ(drawsFor([&] {
                  for (int i = 0; i < 20; ++i) {
                      s.Dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                      s.Draw(CellQuad(float(i), 2, 16, 16, 0xFFFFFFFFu, 16, 16, 0, 0, 16, 16),
                             a.Get());
                  }
              }),
              1u);
    EXPECT_EQ(drawsFor([&] {
                  for (int i = 0; i < 20; ++i)
                      s.Draw(CellQuad(float(i), 2, 16, 16, 0xFFFFFFFFu, 16, 16, 0, 0, 16, 16),
                             i % 2 ? a.Get() : b.Get());
              }),
              1u);
    EXPECT_EQ(drawsFor([&] {
                  for (int i = 0; i < 20; ++i)
                      s.Draw(CellQuad(float(i), 2, 16, 16, 0xFFFFFFFFu, 16, 16, 0, 0, 16, 16),
                             i % 2 ? a.Get() : small.Get());
              }),
              20u);
    EXPECT_EQ(drawsFor([&] {
                  for (int i = 0; i < 20; ++i) {
                      s.Blend(i < 10 ? D3DBLEND_SRCALPHA : D3DBLEND_ONE, D3DBLEND_INVSRCALPHA);
                      s.Draw(CellQuad(float(i), 2, 16, 16, 0xFFFFFFFFu, 16, 16, 0, 0, 16, 16),
                             a.Get());
                  }
              }),
              2u);
    // Writing a texture in the middle sends what was drawn with its old texels first.
    EXPECT_EQ(drawsFor([&] {
                  s.Draw(CellQuad(0, 0, 8, 8, 0xFFFFFFFFu, 16, 16, 0, 0, 8, 8), a.Get());
                  D3DLOCKED_RECT lr{};
                  a->LockRect(0, &lr, nullptr, 0);
                  a->UnlockRect(0);
                  s.Draw(CellQuad(0, 0, 8, 8, 0xFFFFFFFFu, 16, 16, 0, 0, 8, 8), a.Get());
              }),
              2u);
}

// Blending turned off and on again with the factors ONE, ZERO after other factors blends with
// ONE, ZERO: what the device last sent to OpenGL is what counts, not the factors of the batch
// before, which had blending off.
TEST_F(GlDevice, BlendFactorsFollowAnUnblendedBatch) {
    HWND hidden = win::CreateMessageWindow(nullptr);
    zt::Image frames[2];
    {
        SceneDevice ref(D3DDEVTYPE_REF, hidden, 64, 48, D3DFMT_A8R8G8B8);
        SceneDevice gl(D3DDEVTYPE_HAL, window_, 64, 48, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(ref.Ok() && gl.Ok());
        SceneDevice* devices[2] = {&ref, &gl};
        for (int k = 0; k < 2; ++k) {
            SceneDevice& s = *devices[k];
            s.Dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
            s.Dev()->BeginScene();
            s.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            s.Draw(CellQuad(2, 2, 16, 16, 0x80FF0000u, 16, 16, 0, 0, 16, 16), nullptr);
            s.Dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            s.Draw(CellQuad(22, 2, 16, 16, 0xFF00FF00u, 16, 16, 0, 0, 16, 16), nullptr);
            s.Dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            s.Blend(D3DBLEND_ONE, D3DBLEND_ZERO);
            s.Draw(CellQuad(42, 2, 16, 16, 0x40FFFFFFu, 16, 16, 0, 0, 16, 16), nullptr);
            s.Dev()->EndScene();
            frames[k] = s.Read();
        }
    }
    EXPECT_TRUE(zt::ImagesMatch(frames[1], frames[0], "gl_blend_after_unblended", {2, 0.0}));
    win::DestroyWindow(hidden);
}

// A frame drawn over the last one without a clear builds on it, and a read-back after Present
// gives the frame presented: in a window of the back buffer's size (which the device draws
// straight into), in a larger one (drawn offscreen and copied), and when a draw that tests depth
// moves the frame offscreen half-way. The reference device draws the same frames.
TEST_F(GlDevice, FramesBuildOnTheLastOneOverPresent) {
    struct Case {
        const char* name;
        int windowWidth, windowHeight;
        bool depthTest;
    };
    HWND hidden = win::CreateMessageWindow(nullptr);
    for (const Case& c : {Case{"window", 64, 48, false}, Case{"larger_window", 80, 64, false},
                          Case{"depth_test", 64, 48, true}}) {
        SCOPED_TRACE(c.name);
        // The devices go before their window.
        std::unique_ptr<win::Window, void (*)(HWND)> window(
            win::CreateSdlWindow(nullptr, "frames", 0, 0, c.windowWidth, c.windowHeight),
            win::DestroyWindow);
        ASSERT_NE(window, nullptr);
        SceneDevice ref(D3DDEVTYPE_REF, hidden, 64, 48, D3DFMT_A8R8G8B8);
        SceneDevice gl(D3DDEVTYPE_HAL, window.get(), 64, 48, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(ref.Ok() && gl.Ok());
        const std::function<void(SceneDevice&)> frames[] = {
            [](SceneDevice& s) {
                s.Dev()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80102030u, 1.0f,
                               0);
                s.Draw(CellQuad(4, 4, 20, 20, 0xFFFF0000u, 16, 16, 0, 0, 16, 16), nullptr);
            },
            [&](SceneDevice& s) {
                Quad q = CellQuad(14, 10, 30, 20, 0x8000FF00u, 16, 16, 0, 0, 16, 16);
                if (c.depthTest)
                    for (TScreenVertex& v : q.v) v.Z = 0.5f;
                s.Draw(q, nullptr);
            },
            [](SceneDevice&) {}, // presented again as it is
        };
        int n = 0;
        for (const auto& frame : frames) {
            for (SceneDevice* s : {&ref, &gl}) {
                s->Dev()->BeginScene();
                frame(*s);
                s->Dev()->EndScene();
            }
            EXPECT_EQ(gl.Dev()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            EXPECT_TRUE(zt::ImagesMatch(gl.Read(), ref.Read(),
                                        std::string("gl_frames_") + c.name + std::to_string(++n),
                                        {2, 0.01}));
        }
    }
    win::DestroyWindow(hidden);
}

// Full screen is a borderless window over the desktop; the back buffer is letterboxed into it,
// and the cursor position reads in back-buffer pixels.
class GlDeviceOwnDisplay : public GlDevice {
protected:
    void SetUp() override {
        display_ = std::make_unique<PrivateDisplay>();
        GlDevice::SetUp();
    }
    void TearDown() override {
        GlDevice::TearDown();
        window_ = nullptr;
        display_.reset();
    }

    std::unique_ptr<PrivateDisplay> display_;
};

TEST_F(GlDeviceOwnDisplay, FullScreenMapsTheCursorIntoTheBackBuffer) {
    ComPtr<IDirect3D8> d3d;
    d3d.Attach(Direct3DCreate8(D3D_SDK_VERSION));
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window_;
    pp.Windowed = FALSE;
    pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ComPtr<IDirect3DDevice8> device;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window_, 0x20, &pp, device.ReleaseAndGetAddressOf()),
        D3D_OK);
    SDL_Window* sdl = win::GetSdlWindow(window_);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    win::ShowWindow(window_, true);
    Pump();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0);
    device->BeginScene();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);

    int ww = 0, wh = 0;
    SDL_GetWindowSize(sdl, &ww, &wh);
    const auto box = d3d8::detail::FitLetterbox(640, 480, ww, wh);
    ASSERT_GT(box.w, 0);
    // The middle of the window is the middle of the back buffer.
    SDL_WarpMouseInWindow(sdl, box.x + box.w / 2, box.y + box.h / 2);
    Pump();
    if (SDL_GetMouseFocus() != sdl) GTEST_SKIP() << "the display gives the window no mouse focus";
    win::TPoint p;
    ASSERT_TRUE(win::GetCursorPos(p));
    EXPECT_NEAR(p.X, 320, 1);
    EXPECT_NEAR(p.Y, 240, 1);
    device.Reset();
    // Once the device is gone the cursor reads in window pixels again.
    ASSERT_TRUE(win::GetCursorPos(p));
    EXPECT_GT(std::abs(p.X - 320) + std::abs(p.Y - 240), 2);
}

// Losing the focus loses a full-screen device; it waits for Reset once the window is back.
TEST_F(GlDeviceOwnDisplay, FullScreenDeviceIsLostWhenItsWindowLosesTheFocus) {
    ComPtr<IDirect3D8> d3d;
    d3d.Attach(Direct3DCreate8(D3D_SDK_VERSION));
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 320;
    pp.BackBufferHeight = 200;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window_;
    pp.Windowed = FALSE;
    ComPtr<IDirect3DDevice8> device;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window_, 0x20, &pp, device.ReleaseAndGetAddressOf()),
        D3D_OK);
    win::ShowWindow(window_, true);
    Pump();
    if (!win::IsWindowFocused(window_)) GTEST_SKIP() << "the display gives windows no focus";
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    HWND other = win::CreateSdlWindow(nullptr, "other", 0, 0, 50, 50);
    win::ShowWindow(other, true);
    SDL_SetWindowInputFocus(win::GetSdlWindow(other));
    Pump();
    if (win::IsWindowFocused(window_)) {
        win::DestroyWindow(other);
        GTEST_SKIP() << "the display does not move the focus";
    }
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    win::DestroyWindow(other);
    win::ShowWindow(window_, true);
    SDL_SetWindowInputFocus(win::GetSdlWindow(window_));
    Pump();
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

} // namespace
