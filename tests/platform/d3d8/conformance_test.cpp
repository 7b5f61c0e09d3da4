// The reference device draws the conformance scenes exactly as the golden pictures in
// tests/golden/d3d8/ show. After an intended change to the rasteriser, look at the new output and
// rewrite the goldens with:
//   ZARVO_UPDATE_GOLDEN=1 ./test_platform_d3d8 --gtest_filter='*ReferenceScenes*'
#include "Scenes.h"
#include "d3d8/ref/Rasterizer.h"

#include <gtest/gtest.h>

#include <random>

using namespace d3d8test;

namespace {

class ReferenceScenes : public ::testing::TestWithParam<Scene> {};

TEST_P(ReferenceScenes, MatchGolden) {
    const Scene& scene = GetParam();
    HWND window = win::CreateMessageWindow(nullptr);
    {
        SceneDevice s(D3DDEVTYPE_REF, window, scene.width, scene.height, scene.format);
        ASSERT_TRUE(s.Ok());
        scene.draw(s);
        EXPECT_TRUE(zt::MatchesGolden(s.Read(), std::string(ZARVO_GOLDEN_DIR) + "/d3d8/" +
                                                    scene.name + ".png"));
    }
    win::DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(All, ReferenceScenes, ::testing::ValuesIn(AllScenes()),
                         [](const auto& test) { return test.param.name; });

// The direct fill of axis-aligned rectangles must give the pixels of the two-triangle path, for
// any placement at 1/256-pixel positions, any texture mapping and colours.
TEST(ReferenceRasterizer, RectangleFastPathMatchesTrianglePath) {
    HWND window = win::CreateMessageWindow(nullptr);
    zt::Image images[2];
    for (int pass = 0; pass < 2; ++pass) {
        d3d8::detail::SetRectangleFastPath(pass == 0);
        SceneDevice s(D3DDEVTYPE_REF, window, 64, 48, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(s.Ok());
        auto tex = s.MakeTexture(16, 8, D3DFMT_A8R8G8B8, PatternTexel);
        std::mt19937 rng(7);
        auto coord = [&](int range) {
            return float(int(rng() % uint32_t(range * 256))) / 256.0f - 4.0f;
        };
        s.Dev()->Clear(0, nullptr, 3, 0xFF000000u, 1.0f, 0);
        s.Dev()->BeginScene();
        for (int i = 0; i < 400; ++i) {
            const float x0 = coord(70), y0 = coord(56), x1 = x0 + coord(30), y1 = y0 + coord(30);
            Quad q = FreeQuad({x0, y0, x1, y0, x1, y1, x0, y1}, uint32_t(rng()) | 0x40000000u);
            if (i % 3 == 0) q.v[1].color = q.v[2].color = uint32_t(rng());
            const float u0 = coord(8) / 3, u1 = coord(8) / 3, v0 = coord(8) / 3, v1 = coord(8) / 3;
            const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
            for (int k = 0; k < 4; ++k) {
                q.v[k].u = i % 5 == 1 ? vs[k] : us[k];
                q.v[k].v = i % 5 == 1 ? us[k] : vs[k];
            }
            if (i % 7 == 0) std::swap(q.v[1], q.v[3]); // the other winding
            s.Draw(q, i % 4 == 0 ? nullptr : tex.Get());
        }
        s.Dev()->EndScene();
        images[pass] = s.Read();
    }
    d3d8::detail::SetRectangleFastPath(true);
    EXPECT_TRUE(zt::ImagesMatch(images[0], images[1], "fast_path_vs_triangles"));
    win::DestroyWindow(window);
}

// Spans that need no per-pixel depth test go through the chunked shading; others through the
// pixel-by-pixel one. Both must give the same colours.
TEST(ReferenceRasterizer, ChunkedShadingMatchesPixelByPixelShading) {
    HWND window = win::CreateMessageWindow(nullptr);
    zt::Image images[2];
    for (int pass = 0; pass < 2; ++pass) {
        SceneDevice s(D3DDEVTYPE_REF, window, 64, 48, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(s.Ok());
        auto tex = s.MakeTexture(16, 16, D3DFMT_A8R8G8B8, PatternTexel);
        std::mt19937 rng(11);
        s.Dev()->Clear(0, nullptr, 3, 0xFF204060u, 1.0f, 0);
        s.Dev()->BeginScene();
        for (int i = 0; i < 300; ++i) {
            const float x = float(rng() % 60) - 4, y = float(rng() % 44) - 4;
            Quad q = Rotated(CellQuad(x, y, float(4 + rng() % 40), float(4 + rng() % 30),
                                      uint32_t(rng()), 16, 16, 0, 0, 16, 16),
                             x, y, i % 3 ? 0.0f : float(rng() % 360));
            if (i % 4 == 0) q.v[2].color = uint32_t(rng()); // a gradient
            // Z = 0 takes the chunked path, 0.25 (passing against the cleared 1.0) the other.
            for (Vtx& v : q.v) v.z = pass == 0 ? 0.0f : 0.25f;
            s.Dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, i % 5 ? TRUE : FALSE);
            s.Dev()->SetTextureStageState(0, D3DTSS_COLOROP,
                                          i % 2 ? D3DTOP_MODULATE4X : D3DTOP_MODULATE);
            s.Draw(q, i % 6 == 0 ? nullptr : tex.Get());
        }
        s.Dev()->EndScene();
        images[pass] = s.Read();
    }
    EXPECT_TRUE(zt::ImagesMatch(images[0], images[1], "chunked_vs_pixel_shading"));
    win::DestroyWindow(window);
}

} // namespace
