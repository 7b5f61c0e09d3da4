// The OpenGL device's shader text: the rules' constants written exactly, and every stage-0 set-up
// the device may meet giving a program that compiles and links.
#include "d3d8/DeviceRules.h"
#include "d3d8/gl/GlApi.h"
#include "d3d8/gl/GlContext.h"
#include "d3d8/gl/GlPrograms.h"
#include "win/Windows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

namespace {

using namespace d3d8;
using namespace d3d8::detail;

// The numbers written into the GLSL text are compared digit for digit, and then a real OpenGL
// context compiles and links a program for each combination of stage-0 settings tried. The second
// test needs a display and is skipped without one. It goes from window to context to GlPrograms,
// and takes them down in the reverse order.
TEST(GlslFloat, WritesTheExactDecimal) {
    struct Case {
        double value;
        const char* text;
    };
    // These values are exact in binary, so their decimals end: 1/256 is 0.00390625. Whole numbers
    // keep ".0", which makes them floating-point literals in GLSL.
    for (const Case& c : {Case{kTexelNudge, "0.0000002384185791015625"}, Case{1.0, "1.0"},
                          Case{double(ModulateScale(D3DTOP_MODULATE4X)), "4.0"},
                          Case{1.0 / double(kSubpixels), "0.00390625"},
                          Case{kDepthScale, "65535.0"}, Case{-0.75, "-0.75"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GlslFloat(c.value), c.text);
    }
}

TEST(GlPrograms, EveryStageZeroSetUpCompilesAndLinks) {
    if (!win::HasDisplay()) GTEST_SKIP() << "no display";
    HWND window = win::CreateSdlWindow(nullptr, "shaders", 0, 0, 16, 16);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(win::EnsureOpenGLWindow(window));
    // SDL applies these attributes to contexts created afterwards, so they are set before the
    // creation and cleared right after it.
    glapi::SetContextAttributes();
    SDL_GLContext made = SDL_GL_CreateContext(win::GetSdlWindow(window));
    glapi::ClearContextAttributes();
    ASSERT_NE(made, nullptr) << SDL_GetError();
    {
        // The inner block destroys programs first and context next, while the window still exists.
        GlContext context(win::GetSdlWindow(window), made);
        context.MakeCurrent();
        GlPrograms programs(context);
        ASSERT_TRUE(programs.SetUp()) << VertexShaderText();
        const DWORD ops[] = {D3DTOP_DISABLE,  D3DTOP_SELECTARG1, D3DTOP_SELECTARG2,
                             D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X};
        const DWORD args[] = {D3DTA_TEXTURE, D3DTA_DIFFUSE};
        // Six operations, two choices for each argument and two flags give 6 * 2 * 2 * 2 * 2 = 96
        // variants.
        for (size_t k = 0; k < std::size(ops); ++k)
            for (const DWORD arg1 : args)
                for (const DWORD arg2 : args)
                    for (const bool textured : {false, true})
                        for (const bool skipClear : {false, true}) {
                            // The alpha operation differs from the colour one, to meet both
                            // in every combination of its arguments.
                            const DWORD alphaOp = ops[(k + 3) % std::size(ops)];
                            // The alpha arguments are swapped as well. For k = 0 colour is
                            // disabled while alpha uses ops[3], MODULATE.
                            const GlProgramVariant variant{textured, ops[k], arg1, arg2,
                                                           alphaOp,  arg2,   arg1, skipClear};
                            EXPECT_NE(programs.Get(variant), 0u) << FragmentShaderText(variant);
                        }
    }
    win::DestroyWindow(window);
}

} // namespace
