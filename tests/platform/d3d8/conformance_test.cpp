// The reference device draws the conformance scenes exactly as the golden pictures in
// tests/golden/d3d8/ show. After an intended change to the rasteriser, look at the new output and
// rewrite the goldens with:
//   ZARVO_UPDATE_GOLDEN=1 ./test_platform_d3d8 --gtest_filter='*ReferenceScenes*'
#include "Scenes.h"
#include "d3d8/ref/BlendKernels.h"
#include "d3d8/ref/Rasterizer.h"
#include "d3d8/ref/RefDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>

using namespace d3d8test;

namespace {

// Sets ZARVO_THREADS for the devices made while it lives.
class ThreadCount {
public:
    explicit ThreadCount(int n) {
        if (const char* old = std::getenv("ZARVO_THREADS")) saved_ = old;
        setenv("ZARVO_THREADS", std::to_string(n).c_str(), 1);
    }
    ~ThreadCount() {
        if (saved_.empty())
            unsetenv("ZARVO_THREADS");
        else
            setenv("ZARVO_THREADS", saved_.c_str(), 1);
    }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

private:
    std::string saved_;
};

int ThreadsOf(const SceneDevice& s) {
    auto* ref = dynamic_cast<d3d8::detail::RefDevice*>(s.Dev());
    return ref ? ref->Threads() : 0;
}

class ReferenceScenes : public ::testing::TestWithParam<Scene> {};

// Drawn on one thread, the scene matches its golden; drawn in bands on 2 and 5 threads, and with
// four-pixel vectors instead of eight, every pixel is the same.
TEST_P(ReferenceScenes, MatchGolden) {
    const Scene& scene = GetParam();
    HWND window = win::CreateMessageWindow(nullptr);
    struct Config {
        int threads;
        bool wide;
    };
    zt::Image single;
    for (const Config config :
         {Config{1, true}, Config{1, false}, Config{2, true}, Config{5, true}}) {
        const std::string name = scene.name + "_threads_" + std::to_string(config.threads) +
                                 (config.wide ? "" : "_narrow");
        SCOPED_TRACE(name);
        ThreadCount count(config.threads);
        d3d8::detail::SetWideVectors(config.wide);
        SceneDevice s(D3DDEVTYPE_REF, window, scene.width, scene.height, scene.format);
        ASSERT_TRUE(s.Ok());
        EXPECT_EQ(ThreadsOf(s), config.threads);
        scene.draw(s);
        const zt::Image image = s.Read();
        d3d8::detail::SetWideVectors(true);
        if (single.width == 0) {
            single = image;
            EXPECT_TRUE(zt::MatchesGolden(image, std::string(ZARVO_GOLDEN_DIR) + "/d3d8/" +
                                                     scene.name + ".png"));
        } else {
            EXPECT_TRUE(zt::ImagesMatch(single, image, name));
        }
    }
    win::DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(All, ReferenceScenes, ::testing::ValuesIn(AllScenes()),
                         [](const auto& test) { return test.param.name; });

// One rectangle of the table below: corners P0 = (x0, y0), P1 = (x1, y0), P2 = (x1, y1),
// P3 = (x0, y1) (rect = x0, y0, x1, y1) and what each corner carries; textured when u changes. A
// quad at depth 0.5 drawn over it, when asked, shows its depth.
using Corners = std::array<float, 4>;
using CornerColors = std::array<uint32_t, 4>;
struct RectangleCase {
    const char* name;
    Corners rect;
    CornerColors color;
    Corners u, v, z;
    bool depthProbe = false;
};

constexpr Corners kFlat{}, kAcross{0, 1, 1, 0}, kDown{0, 0, 1, 1};
constexpr Corners kWide{1.25f, 2, 15.5f, 12.75f}, kCell{2, 3, 14, 11};
constexpr Corners kEngineCell{1.5f, 2.5f, 13.5f, 10.5f};
constexpr Corners kFractions{545 / 256.f, 991 / 256.f, 3329 / 256.f, 2559 / 256.f};
constexpr Corners kFarBeyond{-3000.25f, -2000.5f, 3000.75f, 2000.125f};
constexpr CornerColors kWhite{0xFEFEFEFEu, 0xFEFEFEFEu, 0xFEFEFEFEu, 0xFEFEFEFEu};
constexpr CornerColors kAffine{0x10203040u, 0x50607080u, 0x708090A0u, 0x30405060u};
constexpr CornerColors kNotAffine{0x10203040u, 0x50607080u, 0xFF00FF00u, 0x30405060u};
constexpr CornerColors kFullRange{0x00000000u, 0xFFFF0000u, 0xFFFFFFFFu, 0x0000FFFFu};
constexpr uint32_t kBlue = 0xFF0010F0u, kAmber = 0x80F0A000u;

const RectangleCase kRectangleCases[] = {
    {"whole_pixels", kCell, kWhite, kAcross, kDown, kFlat},
    {"engine_cell", kEngineCell, kWhite, {0, .75f, .75f, 0}, {0, 0, .5f, .5f}, kFlat},
    {"fractions", kFractions, kWhite, {.1f, .83f, .83f, .1f}, {.07f, .07f, .6f, .6f}, kFlat},
    {"sub_pixel_on_centres", {5.9f, 2.2f, 6.1f, 9.8f}, kWhite, kAcross, kDown, kFlat},
    {"sub_pixel_between_centres", {5.2f, 2.2f, 5.8f, 9.8f}, kWhite, kAcross, kDown, kFlat},
    {"zero_width", {6, 2, 6, 10}, kWhite, kAcross, kDown, kFlat},
    {"zero_height", {2, 6, 14, 6}, kWhite, kAcross, kDown, kFlat},
    {"colour_across", kWide, {kBlue, kAmber, kAmber, kBlue}, kFlat, kFlat, kFlat},
    {"colour_down", kWide, {kBlue, kBlue, kAmber, kAmber}, kFlat, kFlat, kFlat},
    {"colour_both_ways_affine", kWide, kAffine, kAcross, kDown, kFlat},
    {"colour_not_affine", kWide, kNotAffine, kFlat, kFlat, kFlat},
    {"colour_affine_far_beyond_the_target", kFarBeyond, kFullRange, kFlat, kFlat, kFlat},
    {"texture_mirrored", kCell, kWhite, {1, 0, 0, 1}, kDown, kFlat},
    {"texture_transposed", kCell, kWhite, kDown, kAcross, kFlat},
    {"texture_both_sides", kFractions, kWhite, {0, .5f, 1.1f, .6f}, {.3f, .1f, .7f, .9f}, kFlat},
    {"texture_not_affine", kCell, kWhite, {0, 1, .3f, 0}, kDown, kFlat},
    {"depth_across", kWide, kWhite, kAcross, kDown, {.2f, .8f, .8f, .2f}, true},
    {"depth_along_both_sides", kWide, kWhite, kAcross, kDown, {.1f, .5f, .8f, .4f}, true},
};

// The direct fill of axis-aligned rectangles must give the pixels of the two-triangle path: for the
// table's rectangles, entered from either diagonal in either winding under each cull mode, and for
// any placement at 1/256-pixel positions, any texture mapping and colours.
TEST(ReferenceRasterizer, RectangleFastPathMatchesTrianglePath) {
    HWND window = win::CreateMessageWindow(nullptr);
    // The fan's corners, as indices of P0..P3: both diagonals, both windings.
    const int orders[4][4] = {{0, 1, 2, 3}, {0, 3, 2, 1}, {1, 2, 3, 0}, {1, 0, 3, 2}};
    const DWORD culls[3] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
    std::vector<zt::Image> cases[2];
    zt::Image images[2];
    for (int pass = 0; pass < 2; ++pass) {
        d3d8::detail::SetRectangleFastPath(pass == 0);
        SceneDevice s(D3DDEVTYPE_REF, window, 64, 48, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(s.Ok());
        auto tex = s.MakeTexture(16, 8, D3DFMT_A8R8G8B8, PatternTexel);
        for (const RectangleCase& c : kRectangleCases)
            for (const auto& order : orders)
                for (const DWORD cull : culls) {
                    s.Dev()->Clear(0, nullptr, 3, 0xFF102030u, 1.0f, 0);
                    s.Dev()->BeginScene();
                    s.Dev()->SetRenderState(D3DRS_CULLMODE, cull);
                    const float x[4] = {c.rect[0], c.rect[2], c.rect[2], c.rect[0]};
                    const float y[4] = {c.rect[1], c.rect[1], c.rect[3], c.rect[3]};
                    Quad q{};
                    for (int k = 0; k < 4; ++k) {
                        const size_t p = size_t(order[k]);
                        q.v[k] = {x[p], y[p], c.z[p], 1, c.color[p], c.u[p], c.v[p]};
                    }
                    const bool textured = c.u != kFlat;
                    s.Draw(q, textured ? tex.Get() : nullptr);
                    s.Dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                    if (c.depthProbe) {
                        Quad probe = FreeQuad({0, 0, 64, 0, 64, 48, 0, 48}, 0xFF40C080u);
                        for (TScreenVertex& v : probe.v) v.Z = 0.5f;
                        s.Draw(probe, nullptr);
                    }
                    s.Dev()->EndScene();
                    cases[pass].push_back(s.Read());
                }

        std::mt19937 rng(7);
        auto coord = [&](int range) {
            return float(int(rng() % uint32_t(range * 256))) / 256.0f - 4.0f;
        };
        s.Dev()->Clear(0, nullptr, 3, 0xFF000000u, 1.0f, 0);
        s.Dev()->BeginScene();
        for (int i = 0; i < 400; ++i) {
            const float x0 = coord(70), y0 = coord(56), x1 = x0 + coord(30), y1 = y0 + coord(30);
            Quad q = FreeQuad({x0, y0, x1, y0, x1, y1, x0, y1}, uint32_t(rng()) | 0x40000000u);
            if (i % 3 == 0) q.v[1].Color = q.v[2].Color = uint32_t(rng());
            const float u0 = coord(8) / 3, u1 = coord(8) / 3, v0 = coord(8) / 3, v1 = coord(8) / 3;
            const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
            for (int k = 0; k < 4; ++k) {
                q.v[k].U = i % 5 == 1 ? vs[k] : us[k];
                q.v[k].V = i % 5 == 1 ? us[k] : vs[k];
            }
            if (i % 7 == 0) std::swap(q.v[1], q.v[3]); // the other winding
            s.Draw(q, i % 4 == 0 ? nullptr : tex.Get());
        }
        s.Dev()->EndScene();
        images[pass] = s.Read();
    }
    d3d8::detail::SetRectangleFastPath(true);
    ASSERT_EQ(cases[0].size(), cases[1].size());
    for (size_t k = 0; k < cases[0].size(); ++k) {
        const size_t perCase = std::size(orders) * std::size(culls);
        const std::string name = std::string("fast_path_") + kRectangleCases[k / perCase].name +
                                 "_order_" + std::to_string(k % perCase / 3) + "_cull_" +
                                 std::to_string(culls[k % 3]);
        EXPECT_TRUE(zt::ImagesMatch(cases[0][k], cases[1][k], name));
    }
    EXPECT_TRUE(zt::ImagesMatch(images[0], images[1], "fast_path_vs_triangles"));
    win::DestroyWindow(window);
}

// Drawing recorded for the worker threads reads the texels as they were when it was drawn: a
// texture changed or released in the middle of a frame, many overlapping quads across the bands,
// and the shaded copies of a texture made and pushed out of its cache by many colours.
TEST(ReferenceRasterizer, ThreadedDrawingMatchesOneThread) {
    HWND window = win::CreateMessageWindow(nullptr);
    zt::Image images[3];
    const int threadCounts[3] = {1, 2, 5};
    for (int pass = 0; pass < 3; ++pass) {
        ThreadCount count(threadCounts[pass]);
        SceneDevice s(D3DDEVTYPE_REF, window, 96, 80, D3DFMT_X8R8G8B8);
        ASSERT_TRUE(s.Ok());
        ASSERT_EQ(ThreadsOf(s), threadCounts[pass]);
        auto tex = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, PatternTexel);
        auto passing = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, OpaquePatternTexel);
        std::mt19937 rng(5);
        s.Dev()->Clear(0, nullptr, 3, 0xFF102030u, 1.0f, 0);
        s.Dev()->BeginScene();
        for (int i = 0; i < 300; ++i) {
            const float x = float(rng() % 110) - 10, y = float(rng() % 94) - 10;
            // Few colours, so that shaded copies are made, used and evicted.
            const uint32_t color = 0xFF000000u | (0x00404040u * uint32_t(1 + rng() % 6));
            Quad q = Rotated(CellQuad(x, y, float(4 + rng() % 24), float(4 + rng() % 20), color, 16,
                                      16, 0, 0, 16, 16),
                             x, y, i % 4 ? 0.0f : float(rng() % 360));
            s.Dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, i % 3 ? TRUE : FALSE);
            s.Draw(q, i % 2 ? tex.Get() : passing.Get());
            if (i == 100) {
                // Flips the texture's picture upside down while drawing with it waits.
                D3DLOCKED_RECT lr{};
                ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
                for (int row = 0; row < 16; ++row)
                    for (int col = 0; col < 16; ++col) {
                        const uint32_t v = PatternTexel(col, 15 - row);
                        std::memcpy(static_cast<uint8_t*>(lr.pBits) + row * lr.Pitch + col * 4, &v,
                                    4);
                    }
                tex->UnlockRect(0);
            }
            if (i == 200) passing = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, PatternTexel);
            // Depth alone leaves the colours drawn so far; the whole target and depth, nothing.
            if (i % 75 == 0) s.Dev()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            if (i == 50) s.Dev()->Clear(0, nullptr, 3, 0xFF302010u, 1.0f, 0);
        }
        s.Dev()->EndScene();
        images[pass] = s.Read();
    }
    EXPECT_TRUE(zt::ImagesMatch(images[0], images[1], "threaded_2"));
    EXPECT_TRUE(zt::ImagesMatch(images[0], images[2], "threaded_5"));
    win::DestroyWindow(window);
}

// Spans that need no per-pixel depth test go through the chunked shading; others through the
// pixel-by-pixel one. Both must give the same colours: for any colours, and for the runs the
// blending takes short cuts on (opaque, clear, and alpha 254 from a colour just short of white,
// alone and at colour-keyed edges).
TEST(ReferenceRasterizer, ChunkedShadingMatchesPixelByPixelShading) {
    HWND window = win::CreateMessageWindow(nullptr);
    zt::Image images[3];
    // Pass 0: chunks; 1: pixel by pixel; 2: chunks with four-pixel vectors.
    for (int pass = 0; pass < 3; ++pass) {
        d3d8::detail::SetWideVectors(pass != 2);
        SceneDevice s(D3DDEVTYPE_REF, window, 64, 48, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(s.Ok());
        auto tex = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, PatternTexel);
        auto keyed = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, [](int x, int y) {
            return (x * y) % 5 == 1 ? 0u : OpaquePatternTexel(x, y);
        });
        auto opaque = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, OpaquePatternTexel);
        std::mt19937 rng(11);
        s.Dev()->Clear(0, nullptr, 3, 0xFF204060u, 1.0f, 0);
        s.Dev()->BeginScene();
        for (int i = 0; i < 300; ++i) {
            const float x = float(rng() % 60) - 4, y = float(rng() % 44) - 4;
            const uint32_t nearlyWhite[3] = {0xFEFEFEFEu, 0xFFFFFFFFu, 0xFE808080u};
            const uint32_t color = i % 7 < 3 ? nearlyWhite[i % 7] : uint32_t(rng());
            Quad q = Rotated(CellQuad(x, y, float(4 + rng() % 40), float(4 + rng() % 30), color, 16,
                                      16, 0, 0, 16, 16),
                             x, y, i % 3 ? 0.0f : float(rng() % 360));
            if (i % 4 == 0) q.v[2].Color = uint32_t(rng()); // a gradient
            if (i % 5 == 2) {                               // mirrored
                std::swap(q.v[0].U, q.v[1].U);
                std::swap(q.v[2].U, q.v[3].U);
            }
            if (i % 3 == 1) { // the top edge pushed aside, as shadows are: rows of one texture row
                const float shift = float(rng() % 64) / 8.0f;
                q.v[0].X += shift;
                q.v[1].X += shift;
            }
            // Z = 0 takes the chunked path, 0.25 (passing against the cleared 1.0) the other.
            for (TScreenVertex& v : q.v) v.Z = pass == 1 ? 0.25f : 0.0f;
            s.Dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, i % 5 ? TRUE : FALSE);
            s.Dev()->SetTextureStageState(0, D3DTSS_COLOROP,
                                          i % 2 ? D3DTOP_MODULATE4X : D3DTOP_MODULATE);
            IDirect3DTexture8* textures[4] = {nullptr, tex.Get(), keyed.Get(), opaque.Get()};
            s.Draw(q, textures[i % 6 == 0 ? 0 : 1 + rng() % 3]);
        }
        s.Dev()->EndScene();
        images[pass] = s.Read();
    }
    d3d8::detail::SetWideVectors(true);
    EXPECT_TRUE(zt::ImagesMatch(images[0], images[1], "chunked_vs_pixel_shading"));
    EXPECT_TRUE(zt::ImagesMatch(images[2], images[1], "narrow_chunked_vs_pixel_shading"));
    win::DestroyWindow(window);
}

// Depth 0 written by rectangles is kept for later and written only when something needs it: a draw
// that tests another depth against it, a clear of part of it. The pixels must be those of writing
// it at once (the two-triangle path), on one thread and on several.
TEST(ReferenceRasterizer, DepthZeroKeptForLaterMatchesDepthWrittenAtOnce) {
    HWND window = win::CreateMessageWindow(nullptr);
    struct Pass {
        bool rectangles;
        int threads;
    };
    const Pass passes[4] = {{false, 1}, {true, 1}, {true, 2}, {true, 5}};
    zt::Image images[4];
    for (int pass = 0; pass < 4; ++pass) {
        d3d8::detail::SetRectangleFastPath(passes[pass].rectangles);
        ThreadCount count(passes[pass].threads);
        SceneDevice s(D3DDEVTYPE_REF, window, 80, 64, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(s.Ok());
        auto tex = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, OpaquePatternTexel);
        std::mt19937 rng(3);
        s.Dev()->Clear(0, nullptr, 3, 0xFF203040u, 1.0f, 0);
        s.Dev()->BeginScene();
        for (int i = 0; i < 240; ++i) {
            const float x = float(rng() % 76) - 8, y = float(rng() % 60) - 8;
            Quad q = CellQuad(x, y, 16, 16, 0xFEFEFEFEu, 16, 16, 0, 0, 16, 16);
            // Sprites at depth 0, then now and then a draw behind them, a clear of part of the
            // depth, a clear of all of it.
            const float z = i % 5 == 4 ? 0.5f : 0.0f;
            for (TScreenVertex& v : q.v) v.Z = z;
            s.Draw(q, tex.Get());
            if (i % 37 == 0) {
                const D3DRECT part{LONG(rng() % 40), LONG(rng() % 30), LONG(40 + rng() % 40),
                                   LONG(30 + rng() % 34)};
                s.Dev()->Clear(1, &part, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            }
            if (i == 120) s.Dev()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        }
        s.Dev()->EndScene();
        images[pass] = s.Read();
    }
    d3d8::detail::SetRectangleFastPath(true);
    EXPECT_TRUE(zt::ImagesMatch(images[0], images[1], "depth_zero_later"));
    EXPECT_TRUE(zt::ImagesMatch(images[0], images[2], "depth_zero_later_threads_2"));
    EXPECT_TRUE(zt::ImagesMatch(images[0], images[3], "depth_zero_later_threads_5"));
    win::DestroyWindow(window);
}

} // namespace
