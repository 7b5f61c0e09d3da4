// Small scenes drawn the way the engine draws (one quad per vertex-buffer upload, a triangle fan
// of two triangles), shared by the reference-device and OpenGL-device conformance tests.
#pragma once

#include "d3d8/D3D8.h"
#include "d3d8/D3D8Extras.h"
#include "d3d8/D3DX8.h"
#include "display/ZarvoQuad.h"
#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"
#include "support/Image.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace d3d8test {

using namespace d3d8;

// Four vertices: top-left, top-right, bottom-right, bottom-left.
struct Quad {
    // The order matters: the fan in Draw makes triangles 0-1-2 and 0-2-3 of them. Draw also copies
    // the struct byte for byte into the vertex buffer, so it must hold nothing but the vertices.
    TScreenVertex v[4];
};

// QuadVertices does the placing and mapping; this puts its result into the plain array that Draw
// uploads and that scenes may still edit corner by corner.
inline Quad VerticesOf(const TQuad& quad) {
    const std::array<TScreenVertex, 4> vertices = QuadVertices(quad);
    Quad q{};
    std::copy(vertices.begin(), vertices.end(), q.v);
    return q;
}

// A w x h quad at (x, y) showing the cell of cellW x cellH at (cellLeft, cellTop) of a texture of
// texW x texH, placed and mapped as an image list draws a cell.
inline Quad CellQuad(float x, float y, float w, float h, uint32_t color, int texW, int texH,
                     int cellLeft, int cellTop, int cellW, int cellH, bool mirrorX = false,
                     bool mirrorY = false) {
    const TZarvoImageList list(nullptr); // its texel biases
    TQuad quad;
    // SetRect takes edges, not a size: a quad of 32 x 24 at (4, 5) is passed as 4, 5, 36, 29.
    quad.SetRect(x, y, x + w, y + h);
    quad.Placement = qpCell;
    quad.SetColor(color);
    quad.SetTexRect(list.CellTexRect({cellLeft, cellTop}, cellW, cellH, texW, texH));
    quad.MirrorX = mirrorX;
    quad.MirrorY = mirrorY;
    return VerticesOf(quad);
}

// Vertices exactly where they are given, with texture coordinates (0,0)-(1,1).
inline Quad FreeQuad(const float (&xy)[8], uint32_t color) {
    Quad q{};
    // In the same corner order as xy, so the texture stands upright when the caller starts at the
    // top left and goes clockwise.
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 4; ++i)
        q.v[i] = {xy[2 * i], xy[2 * i + 1], 0, 1, color, uv[2 * i], uv[2 * i + 1]};
    return q;
}

// Turns the corners about (cx, cy). As y grows downwards, positive degrees turn clockwise on the
// screen: by 30 degrees, a corner 16 to the right of the centre ends about 13.9 right and 8 below.
// Depth, colours and texture coordinates stay with their corners.
inline Quad Rotated(Quad q, float cx, float cy, float degrees) {
    const float a = degrees * float(M_PI / 180.0);
    const float c = std::cos(a), s = std::sin(a);
    for (TScreenVertex& v : q.v) {
        // Both offsets are taken before X is overwritten, since the new Y needs the old X as well.
        const float dx = v.X - cx, dy = v.Y - cy;
        v.X = cx + c * dx - s * dy;
        v.Y = cy + s * dx + c * dy;
    }
    return q;
}

// A device with a windowed back buffer of the given size and format on `window`, set up with
// the engine's default states and one shared vertex buffer.
class SceneDevice {
public:
    // A failing step leaves the device or the buffer null instead of throwing, so a test has to
    // check Ok() before it draws or reads.
    SceneDevice(D3DDEVTYPE type, HWND window, int w, int h, D3DFORMAT format) {
        d3d_.Attach(Direct3DCreate8(D3D_SDK_VERSION));
        if (!d3d_) return;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = UINT(w);
        pp.BackBufferHeight = UINT(h);
        pp.BackBufferFormat = format;
        // Direct3D promises nothing about the back buffer after a Present with this swap effect,
        // which is why the OpenGL conformance test reads the picture first and presents
        // afterwards.
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window;
        pp.Windowed = TRUE;
        // The scenes clear colour and depth in one call, and Direct3D refuses to clear a depth
        // buffer that is not there.
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        created_ = d3d_->CreateDevice(D3DADAPTER_DEFAULT, type, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                      device_.ReleaseAndGetAddressOf());
        if (FAILED(created_)) return;
        DefaultStates();
        // Managed, so the buffer outlives a Reset: CheckTextureSurvivesReset goes on drawing
        // through it without making a new one. Draw fills just the first four vertices.
        device_->CreateVertexBuffer(TZarvoScreen::VertexBufferVertices * sizeof(TScreenVertex),
                                    D3DUSAGE_WRITEONLY, FVF_SCREENVERTEX, D3DPOOL_MANAGED,
                                    vb_.ReleaseAndGetAddressOf());
    }

    bool Ok() const { return device_ && vb_; }
    // Tells a failed test why there is no device. It stays E_FAIL when Direct3DCreate8 gave
    // nothing and CreateDevice was never reached.
    HRESULT Created() const { return created_; }
    IDirect3DDevice8* Dev() const { return device_.Get(); }

    // Has to be called again after a Reset, which puts Direct3D's own defaults back in place of
    // the engine's.
    void DefaultStates() { TZarvoScreen::SetDefaultRenderStates(device_.Get()); }

    // Sets the two factors only. They have no effect unless D3DRS_ALPHABLENDENABLE is on, and they
    // stay for later quads.
    void Blend(DWORD src, DWORD dest) {
        device_->SetRenderState(D3DRS_SRCBLEND, src);
        device_->SetRenderState(D3DRS_DESTBLEND, dest);
    }

    // Uploads one quad and draws it as the engine does.
    void Draw(const Quad& q, IDirect3DTexture8* texture) {
        // Set for every quad, null included, so that an untextured quad does not pick up the
        // texture of the one before it.
        device_->SetTexture(0, texture);
        // In Direct3D 8 a vertex format code given here selects the fixed vertex processing for
        // that layout.
        device_->SetVertexShader(FVF_SCREENVERTEX);
        BYTE* p = nullptr;
        // Each quad goes to the start of the same buffer, with the earlier contents given up. If
        // the lock fails the quad is left out silently, and the test shows it only through the
        // picture.
        if (FAILED(vb_->Lock(0, sizeof(Quad), &p, D3DLOCK_DISCARD))) return;
        std::memcpy(p, &q, sizeof(Quad));
        vb_->Unlock();
        device_->SetStreamSource(0, vb_.Get(), sizeof(TScreenVertex));
        device_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    }

    // A texture filled texel by texel through LockRect.
    ComPtr<IDirect3DTexture8> MakeTexture(int w, int h, D3DFORMAT format,
                                          const std::function<uint32_t(int, int)>& argbAt) {
        ComPtr<IDirect3DTexture8> tex;
        // One level, so there are no smaller mipmaps to fill. On failure the pointer returned is
        // null.
        if (FAILED(device_->CreateTexture(UINT(w), UINT(h), 1, 0, format, D3DPOOL_MANAGED,
                                          tex.ReleaseAndGetAddressOf())))
            return tex;
        D3DSURFACE_DESC desc{};
        tex->GetLevelDesc(0, &desc);
        D3DLOCKED_RECT lr{};
        tex->LockRect(0, &lr, nullptr, 0);
        // The loops follow the size the level reports, which need not be the size asked for, so
        // argbAt may be called beyond w and h.
        for (int y = 0; y < int(desc.Height); ++y)
            for (int x = 0; x < int(desc.Width); ++x) {
                const uint32_t c = argbAt(x, y);
                // Rows are Pitch bytes apart, which may be more than the width times the texel
                // size.
                auto* row = static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
                if (desc.Format == D3DFMT_A8R8G8B8) {
                    std::memcpy(row + 4 * x, &c, 4);
                } else if (desc.Format == D3DFMT_A1R5G5B5) {
                    // Keeps the top bit of alpha and the top five bits of each colour. 0xFF2080F0
                    // gives 1, 4, 16 and 30, packed as 0x921E; an alpha below 128 becomes fully
                    // transparent.
                    const uint16_t v = uint16_t(((c >> 31) << 15) | (((c >> 19) & 31) << 10) |
                                                (((c >> 11) & 31) << 5) | ((c >> 3) & 31));
                    std::memcpy(row + 2 * x, &v, 2);
                }
            }
        tex->UnlockRect(0);
        return tex;
    }

    zt::Image Read() const {
        // The size comes from the back buffer, not from the constructor's arguments, so after a
        // Reset to 40 x 20 the picture is 40 x 20.
        zt::Image img;
        ReadBackBuffer(device_.Get(), img.argb, img.width, img.height);
        return img;
    }

private:
    // Members are destroyed in reverse order, so the vertex buffer goes before the device and the
    // device before the object that made it.
    ComPtr<IDirect3D8> d3d_;
    ComPtr<IDirect3DDevice8> device_;
    ComPtr<IDirect3DVertexBuffer8> vb_;
    HRESULT created_ = win::E_FAIL;
};

// A 16 x 16 picture whose every texel is different and whose alpha varies, so that any wrong
// texel, mirror or blend shows.
inline uint32_t PatternTexel(int x, int y) {
    // Coordinates must stay within 0 to 15: at x = 16 red would be 264 and spill into the alpha
    // bits. Texel (1, 2) has red 24, green 36, blue 230 and alpha 165, so 0xA51824E6.
    const uint32_t r = uint32_t(x * 16 + 8), g = uint32_t(y * 16 + 4);
    const uint32_t b = uint32_t(((x ^ y) & 1) ? 230 : 40);
    // Falls in steps of 30 from 255 to 45 along the diagonals, so no texel is fully transparent.
    const uint32_t a = uint32_t(255 - ((x + y) % 8) * 30);
    return (a << 24) | (r << 16) | (g << 8) | b;
}
// The same colours with alpha forced to 255, for tests that compare pixels with texels or want a
// picture that does not depend on the blend.
inline uint32_t OpaquePatternTexel(int x, int y) {
    return PatternTexel(x, y) | 0xFF000000u;
}

// A 24-bit BMP file of w x h made with SDL, pure green (the game's transparent colour) on the
// border and in a diagonal, a colour gradient elsewhere.
inline std::vector<uint8_t> KeyedBmp(int w, int h) {
    // BGR24 puts blue first in memory, which is why p[0] below is blue and p[2] red.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_BGR24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool key = x == 0 || y == 0 || x == w - 1 || y == h - 1 || x == y;
            uint8_t* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + 3 * x;
            // For the 19 x 13 picture the gradient stays in range: blue ends at 106, green at 111
            // and red at 115. No texel there reaches green 255, so none is taken for the key by
            // accident. Red would wrap past x = 40.
            p[0] = key ? 0 : uint8_t(40 + 6 * y); // blue
            p[1] = key ? 255 : uint8_t(60 + 3 * x);
            p[2] = key ? 0 : uint8_t(200 - 5 * x);
        }
    // The extra 1024 bytes take the file headers and the padding of each row to a multiple of 4
    // bytes, up to 3 bytes a row. A picture many hundreds of rows high would need more.
    std::vector<uint8_t> bytes(size_t(w * h * 3 + 1024));
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    // The 0 keeps the stream open after saving, because its position is then read to learn how
    // long the file is.
    SDL_SaveBMP_RW(s, rw, 0);
    bytes.resize(size_t(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return bytes;
}

// A picture to be drawn on more than one device. The test makes the device in the size and format
// given here, calls draw once on it and reads the back buffer; draw must not count on anything
// left by another scene.
struct Scene {
    // Serves as the GoogleTest parameter name and as the golden file's name, so it must be unique
    // and made of letters, digits and underscores.
    std::string name;
    int width, height;
    D3DFORMAT format;
    std::function<void(SceneDevice&)> draw;
};

// GoogleTest finds this through the namespace of Scene. Without it a failing test would print the
// bytes of the struct.
inline void PrintTo(const Scene& scene, std::ostream* os) {
    *os << scene.name;
}

// As a vertex colour it leaves a modulated texel as it is.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Background of coloured bars (blending off, no texture) for the blend scenes: every edge lies
// between pixel centres, unlike any quad the engine places.
inline void Bars(SceneDevice& s, int w, int h) {
    s.Dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const uint32_t colors[4] = {0xFFE02020u, 0xFF20C040u, 0xFF3050F0u, 0xFFF0F0F0u};
    for (int i = 0; i < 4; ++i) {
        // Multiplying before dividing makes the last bar end exactly at w. For w = 96 the first
        // bar runs from -0.5 to 23.5 and so covers pixels 0 to 23, whose centres are at whole
        // coordinates.
        const float x0 = float(i * w / 4), x1 = float((i + 1) * w / 4);
        Quad q = FreeQuad({x0 - 0.5f, -0.5f, x1 - 0.5f, -0.5f, x1 - 0.5f, float(h) - 0.5f,
                           x0 - 0.5f, float(h) - 0.5f},
                          colors[i]);
        // The two lower corners are darker, so each bar is a gradient downwards and a blend meets
        // many background values: 0xFFE02020 at the top becomes 0xFF703030 at the bottom.
        q.v[2].Color = q.v[3].Color = 0xFF101010u | (colors[i] & 0xFF7F7F7Fu);
        s.Draw(q, nullptr);
    }
    // Leaves blending on whatever it was before; the scenes that draw over the bars count on it.
    s.Dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

// Runs while the tests are being registered, before there is any device. It therefore only
// describes the scenes; textures are made inside draw, on the device that draw is given. The
// lambdas capture by value because they run long after this function has returned.
inline std::vector<Scene> AllScenes() {
    std::vector<Scene> scenes;
    auto pattern = [](SceneDevice& s) {
        return s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, PatternTexel);
    };

    scenes.push_back({"textured_quad", 48, 40, D3DFMT_A8R8G8B8, [=](SceneDevice& s) {
                          auto tex = pattern(s);
                          // 3 is D3DCLEAR_TARGET and D3DCLEAR_ZBUFFER together; with no rectangles
                          // the whole target is cleared, and 1.0 is the farthest depth.
                          s.Dev()->Clear(0, nullptr, 3, 0xFF203040u, 1.0f, 0);
                          s.Dev()->BeginScene();
                          s.Draw(CellQuad(4, 5, 32, 24, kWhite, 16, 16, 0, 0, 16, 16), tex.Get());
                          // The middle 8 x 8 texels at twice their size, partly over the first
                          // quad, so the texels' varying alpha blends with a picture and not just
                          // with the background.
                          s.Draw(CellQuad(30, 2, 16, 16, 0xFFFFFFFFu, 16, 16, 4, 4, 8, 8),
                                 tex.Get());
                          s.Dev()->EndScene();
                      }});

    const char* mirrorNames[4] = {"mirror_none", "mirror_y", "mirror_x", "mirror_xy"};
    for (int m = 0; m < 4; ++m) {
        // Bit 0 mirrors vertically and bit 1 horizontally, in step with the names above: m = 2 is
        // mirror_x.
        const bool mirrorY = m & 1, mirrorX = m & 2;
        scenes.push_back(
            {mirrorNames[m], 24, 24, D3DFMT_A8R8G8B8, [=](SceneDevice& s) {
                 auto tex = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, OpaquePatternTexel);
                 s.Dev()->Clear(0, nullptr, 3, 0xFF000000u, 1.0f, 0);
                 s.Dev()->BeginScene();
                 s.Draw(CellQuad(4, 4, 16, 16, kWhite, 16, 16, 0, 0, 16, 16, mirrorX, mirrorY),
                        tex.Get());
                 s.Dev()->EndScene();
             }});
    }

    scenes.push_back(
        {"rotated_quad", 48, 48, D3DFMT_A8R8G8B8, [=](SceneDevice& s) {
             auto tex = pattern(s);
             s.Dev()->Clear(0, nullptr, 3, 0xFF404040u, 1.0f, 0);
             s.Dev()->BeginScene();
             // Both quads turn about their own centres: (8, 8) plus half of 32 is (24, 24), and
             // (30, 30) plus half of 12 is (36, 36). Turned by 30 degrees, the large one still
             // fits, reaching from about 2 to 46.
             s.Draw(Rotated(CellQuad(8, 8, 32, 32, kWhite, 16, 16, 0, 0, 16, 16), 24, 24, 30),
                    tex.Get());
             s.Draw(
                 Rotated(CellQuad(30, 30, 12, 12, 0xC0FF8040u, 16, 16, 0, 0, 16, 16), 36, 36, -100),
                 tex.Get());
             s.Dev()->EndScene();
         }});

    // A shadow: the quad's top edge pushed sideways, black at alpha 125.
    scenes.push_back(
        {"skewed_shadow", 56, 40, D3DFMT_A8R8G8B8, [=](SceneDevice& s) {
             // A disc around (8, 8) in a format with one alpha bit: (14, 8) gives 36 and is
             // inside, (15, 8) gives 49 and is clear.
             auto tex = s.MakeTexture(16, 16, D3DFMT_A1R5G5B5, [](int x, int y) {
                 return (x - 8) * (x - 8) + (y - 8) * (y - 8) < 40 ? 0xFFFFFFFFu : 0u;
             });
             s.Dev()->Clear(0, nullptr, 3, 0xFFB0C0A0u, 1.0f, 0);
             s.Dev()->BeginScene();
             s.Draw(FreeQuad({20.5f, 4, 52.25f, 4, 36, 34.5f, 4, 34.5f}, 0x7D000000u), tex.Get());
             // Not a parallelogram, so the fan's two triangles map the texture with different
             // slopes. Cutting the quad along its other diagonal would change the picture.
             s.Draw(FreeQuad({6, 6, 20, 9.75f, 17.5f, 30, 3.25f, 25}, 0xFFFFFFFFu), tex.Get());
             s.Dev()->EndScene();
         }});

    // Every blend mode's factor pair, in a 4 x 4 grid of cells over coloured bars.
    scenes.push_back(
        {"blend_modes", 96, 96, D3DFMT_A8R8G8B8, [=](SceneDevice& s) {
             auto tex = pattern(s);
             // Pairs of D3DBLEND values, source then destination: {5, 6} is the usual source alpha
             // with its inverse, {2, 2} adds the two colours.
             const DWORD modes[14][2] = {{5, 6}, {2, 2}, {5, 2},  {3, 4}, {3, 2}, {1, 3}, {1, 5},
                                         {1, 4}, {1, 6}, {10, 1}, {3, 3}, {9, 9}, {4, 4}, {10, 10}};
             s.Dev()->Clear(0, nullptr, 3, 0xFF000000u, 1.0f, 0);
             s.Dev()->BeginScene();
             // Before the loop, as it switches blending back on and gives the factors that read
             // the destination something to work with.
             Bars(s, 96, 96);
             for (int m = 0; m < 14; ++m) {
                 s.Blend(modes[m][0], modes[m][1]);
                 // Cells are 24 pixels wide with a margin of 2: m = 5 is column 1, row 1, at (26,
                 // 26). The last two cells stay empty and show the bars.
                 const float x = float((m % 4) * 24 + 2), y = float((m / 4) * 24 + 2);
                 s.Draw(CellQuad(x, y, 20, 20, 0xE0FFD0B0u, 16, 16, 0, 0, 16, 16), tex.Get());
             }
             s.Dev()->EndScene();
         }});

    scenes.push_back(
        {"modulate_vs_4x", 48, 24, D3DFMT_A8R8G8B8, [=](SceneDevice& s) {
             auto tex = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, OpaquePatternTexel);
             s.Dev()->Clear(0, nullptr, 3, 0xFF000000u, 1.0f, 0);
             s.Dev()->BeginScene();
             s.Draw(CellQuad(2, 4, 16, 16, 0xFE606060u, 16, 16, 0, 0, 16, 16), tex.Get());
             // The product is multiplied by 4 and cut at full brightness. With the vertex colour
             // at 0x60 a texel counts about 1.5 times, so channels above about 169 saturate; with
             // 2X below, it counts about 0.75 times.
             s.Dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
             s.Draw(CellQuad(24, 4, 16, 16, 0xFE606060u, 16, 16, 0, 0, 16, 16), tex.Get());
             s.Dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
             // Six columns of the texture at one pixel each, ending exactly at the target's right
             // edge at 48.
             s.Draw(CellQuad(42, 4, 6, 16, 0xFE606060u, 16, 16, 0, 0, 6, 16), tex.Get());
             s.Dev()->EndScene();
         }});

    scenes.push_back({"no_texture", 40, 32, D3DFMT_A8R8G8B8, [=](SceneDevice& s) {
                          s.Dev()->Clear(0, nullptr, 3, 0xFF102030u, 1.0f, 0);
                          s.Dev()->BeginScene();
                          // The colour 0 is replaced at all four corners below.
                          Quad q = CellQuad(3, 3, 34, 26, 0, 16, 16, 0, 0, 16, 16);
                          q.v[0].Color = 0xFFFF0000u;
                          q.v[1].Color = 0xFF00FF00u;
                          // The half-transparent corner lies on the diagonal both triangles share,
                          // so alpha has to be interpolated in each of them.
                          q.v[2].Color = 0x800000FFu;
                          q.v[3].Color = 0xFFFFFFFFu;
                          s.Draw(q, nullptr);
                          s.Dev()->EndScene();
                      }});

    scenes.push_back({"color_key", 40, 32, D3DFMT_A8R8G8B8, [=](SceneDevice& s) {
                          // Neither side is a power of two, so the loader must place the picture
                          // in a larger texture. Its border and diagonal are exactly the key
                          // 0xFF00FF00, which the loader turns transparent.
                          const std::vector<uint8_t> bmp = KeyedBmp(19, 13);
                          ComPtr<IDirect3DTexture8> tex;
                          D3DXCreateTextureFromFileInMemoryEx(
                              s.Dev(), bmp.data(), UINT(bmp.size()), 0, 0, 1, 0, D3DFMT_A1R5G5B5,
                              D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0xFF00FF00u,
                              nullptr, nullptr, tex.ReleaseAndGetAddressOf());
                          s.Dev()->Clear(0, nullptr, 3, 0xFF800080u, 1.0f, 0);
                          s.Dev()->BeginScene();
                          // The whole picture (32 x 16 texture) stretched over a larger quad.
                          TQuad picture;
                          picture.SetRect(2, 2, 38, 28);
                          // Plain fractions of the 32 x 16 texture without an image list's bias,
                          // ending where the picture ends: 19 / 32 = 0.59375 and 13 / 16 = 0.8125.
                          picture.SetTexRect({0, 0, 19.0f / 32.0f, 13.0f / 16.0f});
                          s.Draw(VerticesOf(picture), tex.Get());
                          s.Dev()->EndScene();
                      }});

    scenes.push_back(
        {"wrapping", 40, 40, D3DFMT_A8R8G8B8, [=](SceneDevice& s) {
             auto tex = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, OpaquePatternTexel);
             s.Dev()->Clear(0, nullptr, 3, 0xFF000000u, 1.0f, 0);
             s.Dev()->BeginScene();
             Quad q = FreeQuad({-0.5f, -0.5f, 39.5f, -0.5f, 39.5f, 39.5f, -0.5f, 39.5f}, kWhite);
             // 3.5 repeats across and 2.62 down, starting below zero so that negative coordinates
             // must wrap too: -1.03 shows the same texel as 0.97.
             const float uv[8] = {-1.03f, -0.52f, 2.47f, -0.52f, 2.47f, 2.1f, -1.03f, 2.1f};
             for (int i = 0; i < 4; ++i) {
                 q.v[i].U = uv[2 * i];
                 q.v[i].V = uv[2 * i + 1];
             }
             s.Draw(q, tex.Get());
             s.Dev()->EndScene();
         }});

    // Depth: a quad at 0 (the engine's depth), a nearer quad, a farther one behind it, and one
    // that slopes through both.
    scenes.push_back({"depth_test", 40, 32, D3DFMT_A8R8G8B8, [=](SceneDevice& s) {
                          s.Dev()->Clear(0, nullptr, 3, 0xFF000000u, 1.0f, 0);
                          s.Dev()->BeginScene();
                          Quad a = CellQuad(4, 4, 20, 20, 0xFFFF0000u, 16, 16, 0, 0, 16, 16);
                          Quad b = CellQuad(14, 8, 20, 20, 0xFF00FF00u, 16, 16, 0, 0, 16, 16);
                          Quad c = CellQuad(10, 14, 24, 12, 0xFF0000FFu, 16, 16, 0, 0, 16, 16);
                          for (TScreenVertex& v : a.v) v.Z = 0.5f;
                          for (TScreenVertex& v : b.v) v.Z = 0.7f;
                          // Depth rises from 0.1 at the left edge (x = 10) to 0.9 at the right (x
                          // = 34). The blue quad thus passes through the red one's 0.5 at x = 22
                          // and the green one's 0.7 at x = 28.
                          for (int i = 0; i < 4; ++i) c.v[i].Z = (i == 0 || i == 3) ? 0.1f : 0.9f;
                          // The engine's Z = 0 first: nothing at 0.5 may cover it afterwards.
                          s.Draw(CellQuad(1, 1, 9, 30, 0xFFFFFFFFu, 16, 16, 0, 0, 16, 16), nullptr);
                          s.Draw(a, nullptr);
                          // Drawn after the red quad but farther away, so the red must stay on top
                          // where they overlap.
                          s.Draw(b, nullptr);
                          s.Draw(c, nullptr);
                          s.Dev()->EndScene();
                      }});

    // Overlapping quads from two textures in turn: painting order is call order.
    scenes.push_back({"interleaved_textures", 48, 32, D3DFMT_A8R8G8B8, [=](SceneDevice& s) {
                          // One texture has varying alpha, the other one-bit alpha with holes on
                          // every fifth diagonal, so a device that gathered the quads by texture
                          // would give another picture.
                          auto a = pattern(s);
                          auto b = s.MakeTexture(16, 16, D3DFMT_A1R5G5B5, [](int x, int y) {
                              return (x + y) % 5 ? 0xFF2080F0u : 0u;
                          });
                          s.Dev()->Clear(0, nullptr, 3, 0xFF000000u, 1.0f, 0);
                          s.Dev()->BeginScene();
                          // Each quad moves by 3 and 1.5 pixels, so the odd ones lie at half-pixel
                          // heights. The last ends at (43, 29.5), inside the target.
                          for (int i = 0; i < 10; ++i)
                              s.Draw(CellQuad(float(i * 3), float(i) * 1.5f, 16, 16, kWhite, 16, 16,
                                              0, 0, 16, 16),
                                     i % 2 ? a.Get() : b.Get());
                          s.Dev()->EndScene();
                      }});

    // With 5, 6 and 5 bits a channel, the bars are rounded when stored, and the quad then blends
    // with those rounded colours.
    scenes.push_back({"back_buffer_16bit", 48, 32, D3DFMT_R5G6B5, [=](SceneDevice& s) {
                          auto tex = pattern(s);
                          s.Dev()->Clear(0, nullptr, 3, 0xFF336699u, 1.0f, 0);
                          s.Dev()->BeginScene();
                          Bars(s, 48, 32);
                          s.Draw(CellQuad(4, 4, 40, 24, 0xC0FFFFFFu, 16, 16, 0, 0, 16, 16),
                                 tex.Get());
                          s.Dev()->EndScene();
                      }});
    return scenes;
}

} // namespace d3d8test
