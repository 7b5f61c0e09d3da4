// The OpenGL device draws the conformance scenes like the reference device. Tolerance: a pixel
// counts as different when a channel is off by more than 2, and at most 1% of a scene's pixels
// may differ (where a floating-point texture coordinate lands on the other side of a texel
// boundary, or an edge pixel of a rotated quad goes the other way).
#include "Scenes.h"

#include <gtest/gtest.h>

using namespace d3d8test;

namespace {

const zt::Tolerance kGlTolerance{2, 0.01};

class GlScenes : public ::testing::TestWithParam<Scene> {
protected:
    void SetUp() override {
        if (!win::HasDisplay()) GTEST_SKIP() << "no display";
    }
};

TEST_P(GlScenes, MatchReference) {
    const Scene& scene = GetParam();
    HWND hidden = win::CreateMessageWindow(nullptr);
    HWND window = win::CreateSdlWindow(nullptr, "gl scene", 0, 0, scene.width, scene.height);
    ASSERT_NE(window, nullptr);
    zt::Image expected, actual;
    {
        SceneDevice ref(D3DDEVTYPE_REF, hidden, scene.width, scene.height, scene.format);
        ASSERT_TRUE(ref.Ok());
        scene.draw(ref);
        expected = ref.Read();
    }
    {
        SceneDevice gl(D3DDEVTYPE_HAL, window, scene.width, scene.height, scene.format);
        ASSERT_TRUE(gl.Ok()) << std::hex << gl.Created();
        scene.draw(gl);
        actual = gl.Read();
        EXPECT_EQ(gl.Dev()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    EXPECT_TRUE(zt::ImagesMatch(actual, expected, "gl_" + scene.name, kGlTolerance));
    win::DestroyWindow(window);
    win::DestroyWindow(hidden);
}

INSTANTIATE_TEST_SUITE_P(All, GlScenes, ::testing::ValuesIn(AllScenes()),
                         [](const auto& test) { return test.param.name; });

} // namespace
