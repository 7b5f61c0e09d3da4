// Checks that both devices must pass, run by the reference-device tests headless and by the
// OpenGL-device tests on the display.
#pragma once

#include "Scenes.h"

#include <gtest/gtest.h>

namespace d3d8test {

// The device-loss state machine as the screen sees it, driven by the test hook.
inline void CheckDeviceLossStates(D3DDEVTYPE type, HWND window) {
    SceneDevice s(type, window, 32, 24, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(s.Ok());
    IDirect3DDevice8* d = s.Dev();
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);

    s.Dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(ForceDeviceState(d, DeviceStateOverride::Lost), D3D_OK);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // A lost device takes drawing calls and shows none of them.
    EXPECT_EQ(d->BeginScene(), D3D_OK);
    EXPECT_EQ(d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    s.Draw(CellQuad(0, 0, 32, 24, 0xFFFFFFFFu, 16, 16, 0, 0, 16, 16), nullptr);
    EXPECT_EQ(d->EndScene(), D3D_OK);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(s.Read().At(5, 5), 0xFF000000u);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 40;
    pp.BackBufferHeight = 20;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    EXPECT_EQ(d->Reset(&pp), D3DERR_DEVICELOST);

    // Back, but not yet reset.
    ForceDeviceState(d, DeviceStateOverride::None);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    FailNextResets(d, 2);
    EXPECT_EQ(d->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d->Reset(&pp), D3D_OK);
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);

    // The new presentation parameters hold, and the states are the defaults again.
    zt::Image after = s.Read();
    EXPECT_EQ(after.width, 40);
    EXPECT_EQ(after.height, 20);
    DWORD value = 0;
    d->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
    d->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CCW));
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // Forced straight into "not reset".
    ForceDeviceState(d, DeviceStateOverride::NotReset);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d->Reset(&pp), D3D_OK);
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);
}

// A texture in the managed pool keeps its texels through Reset, and the device draws them after.
inline void CheckTextureSurvivesReset(D3DDEVTYPE type, HWND window) {
    SceneDevice s(type, window, 24, 24, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(s.Ok());
    auto tex = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, OpaquePatternTexel);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 24;
    pp.BackBufferHeight = 24;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    ASSERT_EQ(s.Dev()->Reset(&pp), D3D_OK);
    s.DefaultStates();
    s.Dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    s.Dev()->BeginScene();
    s.Draw(CellQuad(4, 4, 16, 16, 0xFFFFFFFFu, 16, 16, 0, 0, 16, 16), tex.Get());
    s.Dev()->EndScene();
    const zt::Image img = s.Read();
    // Texel (x, y) of the cell lands on pixel (4 + x, 4 + y) for the first 15 columns and rows.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            ASSERT_EQ(img.At(4 + x, 4 + y), OpaquePatternTexel(x, y)) << x << "," << y;
}

} // namespace d3d8test
