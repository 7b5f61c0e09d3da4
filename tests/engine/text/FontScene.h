// A form with a reference-device screen and a bitmap font, and a device wrapper that records every
// quad drawn (its four vertices as uploaded, the texture bound) and the blend factors set.
#pragma once

#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"
#include "text/ZarvoBitmapFont.h"

#include "d3d8/D3D8Extras.h"
#include "support/Image.h"
#include "support/Support.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace fonttest {

// One recorded draw. The accessors take the first vertex as the top-left corner of the quad, so
// they give the box's origin only while the quad is unrotated.
struct Quad {
    TScreenVertex v[4];
    d3d8::IDirect3DBaseTexture8* texture;
    float Left() const { return v[0].X; }
    float Top() const { return v[0].Y; }
};

// Each recorded "Draw" in calls adds exactly one entry to quads, so the n-th "Draw" belongs to
// quads[n]. This pairing is why Clear empties both together. It does not touch the device's
// remembered texture, so a quad drawn after Clear can still report a texture bound before it.
struct DrawLog {
    std::vector<std::string>
        calls; // "SetTexture", "SetTexture nil", "Blend <state> <value>", "Draw"
    std::vector<Quad> quads;
    void Clear() {
        calls.clear();
        quads.clear();
    }
};

// Stands between the screen and the device it wraps. Every call is forwarded and its result handed
// back unchanged; SetRenderState, SetTexture and DrawPrimitive also log before forwarding, so an
// entry appears even if the wrapped call then fails.
class RecordingDevice : public d3d8::IDirect3DDevice8 {
public:
    RecordingDevice(DrawLog& log, d3d8::IDirect3DDevice8* inner) : log_(log) {
        inner_.Attach(inner);
    }
    d3d8::IDirect3DDevice8* Inner() const { return inner_.Get(); }

    d3d8::HRESULT TestCooperativeLevel() override { return inner_->TestCooperativeLevel(); }
    d3d8::HRESULT GetDeviceCaps(d3d8::D3DCAPS8* caps) override {
        return inner_->GetDeviceCaps(caps);
    }
    d3d8::HRESULT Reset(d3d8::D3DPRESENT_PARAMETERS* pp) override { return inner_->Reset(pp); }
    d3d8::HRESULT Present(const d3d8::RECT* a, const d3d8::RECT* b, d3d8::HWND w,
                          const d3d8::RGNDATA* r) override {
        return inner_->Present(a, b, w, r);
    }
    void SetGammaRamp(d3d8::DWORD flags, const d3d8::D3DGAMMARAMP* ramp) override {
        inner_->SetGammaRamp(flags, ramp);
    }
    d3d8::HRESULT CreateTexture(d3d8::UINT w, d3d8::UINT h, d3d8::UINT levels, d3d8::DWORD usage,
                                d3d8::D3DFORMAT f, d3d8::D3DPOOL pool,
                                d3d8::IDirect3DTexture8** out) override {
        return inner_->CreateTexture(w, h, levels, usage, f, pool, out);
    }
    d3d8::HRESULT CreateVertexBuffer(d3d8::UINT len, d3d8::DWORD usage, d3d8::DWORD fvf,
                                     d3d8::D3DPOOL pool,
                                     d3d8::IDirect3DVertexBuffer8** out) override {
        return inner_->CreateVertexBuffer(len, usage, fvf, pool, out);
    }
    d3d8::HRESULT BeginScene() override { return inner_->BeginScene(); }
    d3d8::HRESULT EndScene() override { return inner_->EndScene(); }
    d3d8::HRESULT Clear(d3d8::DWORD n, const d3d8::D3DRECT* r, d3d8::DWORD flags, d3d8::D3DCOLOR c,
                        float z, d3d8::DWORD st) override {
        return inner_->Clear(n, r, flags, c, z, st);
    }
    d3d8::HRESULT SetRenderState(d3d8::D3DRENDERSTATETYPE st, d3d8::DWORD v) override {
        // Other render states pass through unlogged, which keeps the log short enough to compare.
        // State and value are written as plain numbers: setting D3DRS_SRCBLEND (19) to
        // D3DBLEND_SRCALPHA (5) logs "Blend 19 5".
        if (st == d3d8::D3DRS_SRCBLEND || st == d3d8::D3DRS_DESTBLEND) {
            std::ostringstream o;
            o << "Blend " << st << " " << v;
            log_.calls.push_back(o.str());
        }
        return inner_->SetRenderState(st, v);
    }
    d3d8::HRESULT GetRenderState(d3d8::D3DRENDERSTATETYPE st, d3d8::DWORD* v) override {
        return inner_->GetRenderState(st, v);
    }
    d3d8::HRESULT SetTexture(d3d8::DWORD stage, d3d8::IDirect3DBaseTexture8* t) override {
        log_.calls.push_back(t ? "SetTexture" : "SetTexture nil");
        // Remembered whatever the stage, so the last call before a draw decides the texture
        // recorded with its quad; after a null call the quad records null.
        texture_ = t;
        return inner_->SetTexture(stage, t);
    }
    d3d8::HRESULT GetTextureStageState(d3d8::DWORD stage, d3d8::D3DTEXTURESTAGESTATETYPE t,
                                       d3d8::DWORD* v) override {
        return inner_->GetTextureStageState(stage, t, v);
    }
    d3d8::HRESULT SetTextureStageState(d3d8::DWORD stage, d3d8::D3DTEXTURESTAGESTATETYPE t,
                                       d3d8::DWORD v) override {
        return inner_->SetTextureStageState(stage, t, v);
    }
    // Reads the four vertices back from the bound stream, as the screen uploaded them.
    d3d8::HRESULT DrawPrimitive(d3d8::D3DPRIMITIVETYPE type, d3d8::UINT start,
                                d3d8::UINT count) override {
        log_.calls.push_back("Draw");
        // Zeroed first, so a draw with no stream bound, or whose buffer cannot be locked, still
        // adds a quad, with all vertices 0, and the count stays in step with "Draw".
        Quad q{};
        q.texture = texture_;
        d3d8::BYTE* data = nullptr;
        // Reads four vertices from the beginning of the buffer, whatever start and count say, so
        // the log fits draws of one quad placed at vertex 0.
        if (stream_ && stream_->Lock(0, 4 * sizeof(TScreenVertex), &data, d3d8::D3DLOCK_READONLY) ==
                           d3d8::D3D_OK) {
            std::memcpy(q.v, data, sizeof q.v);
            // The lock is released before the draw is forwarded, since the device must not draw
            // from a buffer that is still locked.
            stream_->Unlock();
        }
        log_.quads.push_back(q);
        return inner_->DrawPrimitive(type, start, count);
    }
    d3d8::HRESULT SetVertexShader(d3d8::DWORD h) override { return inner_->SetVertexShader(h); }
    d3d8::HRESULT SetStreamSource(d3d8::UINT n, d3d8::IDirect3DVertexBuffer8* vb,
                                  d3d8::UINT stride) override {
        // Kept only to find the vertices when DrawPrimitive comes; the stream number is ignored,
        // so the last buffer set counts.
        stream_ = vb;
        return inner_->SetStreamSource(n, vb, stride);
    }

private:
    DrawLog& log_;
    d3d8::ComPtr<d3d8::IDirect3DDevice8> inner_;
    // This pointer and stream_ are plain observers that hold no reference. The buffer has to live
    // until the draw that reads it, while the texture is only copied into the log as an identity
    // to compare.
    d3d8::IDirect3DBaseTexture8* texture_ = nullptr;
    d3d8::IDirect3DVertexBuffer8* stream_ = nullptr;
};

// The factory that puts the wrapper in place: the screen asks it for a device and gets a
// RecordingDevice around the real one, both writing to the same log.
class RecordingD3D : public d3d8::IDirect3D8 {
public:
    explicit RecordingD3D(DrawLog& log) : log_(log) {
        // Goes to the real creation function, because the hooked entry point would lead back to
        // the lambda in Start that is constructing this object.
        real_.Attach(d3d8::RealDirect3DCreate8(d3d8::D3D_SDK_VERSION));
    }
    d3d8::HRESULT GetAdapterDisplayMode(d3d8::UINT a, d3d8::D3DDISPLAYMODE* mode) override {
        return real_->GetAdapterDisplayMode(a, mode);
    }
    d3d8::HRESULT CreateDevice(d3d8::UINT adapter, d3d8::D3DDEVTYPE type, d3d8::HWND wnd,
                               d3d8::DWORD flags, d3d8::D3DPRESENT_PARAMETERS* pp,
                               d3d8::IDirect3DDevice8** out) override {
        d3d8::IDirect3DDevice8* inner = nullptr;
        const d3d8::HRESULT hr = real_->CreateDevice(adapter, type, wnd, flags, pp, &inner);
        // On failure the caller gets the real error code and no wrapper is built around a null
        // device.
        if (d3d8::FAILED(hr)) return hr;
        *out = new RecordingDevice(log_, inner);
        return d3d8::D3D_OK;
    }

private:
    DrawLog& log_;
    d3d8::ComPtr<d3d8::IDirect3D8> real_;
};

// The 800 x 600 windowed reference screen of a test form and a font attached to it. With
// `record`, the screen's device is wrapped by the recording device above.
class FontScene : public ::testing::Test {
protected:
    void SetUp() override {
        vcl::Application->Reset();
        form = new vcl::TForm(nullptr);
    }
    void TearDown() override {
        // The form goes first, taking the components it owns with it, while the log they may still
        // write to exists. The hook must be cleared because its lambda captures this fixture, and
        // the texture limit because it is global and would reach the next test.
        delete form;
        d3d8::SetDirect3DCreate8Hook(nullptr);
        d3d8::SetMaxTextureSizeForTests(0);
        vcl::Application->Reset();
    }

    // Creates the screen (and the font after it, so that it attaches itself), then the device.
    void Start(bool record, bool withFont = true) {
        // The hook has to be in place before Initialize, where the device is created. It captures
        // this to reach the log.
        if (record)
            d3d8::SetDirect3DCreate8Hook(
                [this](d3d8::UINT) -> d3d8::IDirect3D8* { return new RecordingD3D(log); });
        screen = vcl::Create<TZarvoScreen>(form);
        screen->SetName("ZarvoScreen");
        screen->RenderMode = rmReference;
        screen->FullScreen = false;
        screen->Width = 800;
        screen->Height = 600;
        screen->Setbpp(32);
        if (withFont) {
            font = vcl::Create<TZarvoBitmapFont>(form);
            font->SetName("ZarvoBitmapFont");
        }
    }
    // Call after Start, which sets screen. A failed ASSERT_TRUE leaves only this helper, so the
    // test body still runs on.
    void Initialize() {
        screen->Initialize();
        ASSERT_TRUE(screen->Active());
    }
    // An image list whose only item, "cells", is a 64 x 32 picture cut into 16 x 16 cells
    // (4 columns, 2 rows), each cell a different green square on black.
    TZarvoImageList* MakeCellList() {
        auto* list = vcl::Create<TZarvoImageList>(form);
        zt::Image img(64, 32, 0xFF000000);
        // The square covers columns 4 to 11 and rows 2 to 13 of its cell, so a black margin
        // separates neighbours. Green is index x 30 + 20: cell 0 gets 20, cell 5 gets 170 and cell
        // 7 gets 230, which still fits a byte.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                if (x % 16 >= 4 && x % 16 < 12 && y % 16 >= 2 && y % 16 < 14)
                    img.At(x, y) = 0xFF000000u | uint32_t((x / 16 + 4 * (y / 16)) * 30 + 20) << 8;
        const std::string path = zt::ArtifactPath("font_cells.png");
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this function
        // returns the list.
        EXPECT_TRUE(zt::SavePng(path, img));
        TImageListItem* item = list->ImageList->Add();
        item->Name = "cells";
        item->Picture->LoadFromFile(path);
        item->PictureWidth = 64;
        item->PictureHeight = 32;
        item->SetTileWidth(16);
        item->SetTileHeight(16);
        return list;
    }
    // The game's atlas: Courier New, 10 points, regular, antialiased.
    void GameFont() {
        // Needs an active device, without which the font stays unchanged. Call it after
        // Initialize, whose device-init pass would otherwise replace this atlas with the default
        // one.
        font->CreateFromFont("Courier New", TZarvoBitmapFont::DefaultCharacters, 10, 0);
    }

    zt::PlatformRecorder recorder;
    // Recording devices hold a reference to this member, so it must outlive them; TearDown deletes
    // the form before the fixture's members are destroyed.
    DrawLog log;
    vcl::TForm* form = nullptr;
    // Like font, owned by the form and not deleted here. Null until Start runs, and font stays
    // null when Start is called with withFont false.
    TZarvoScreen* screen = nullptr;
    TZarvoBitmapFont* font = nullptr;
};

} // namespace fonttest
