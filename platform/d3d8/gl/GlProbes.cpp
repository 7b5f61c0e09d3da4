#include "d3d8/gl/GlProbes.h"

#include "d3d8/gl/GlPrograms.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace d3d8::detail {

namespace {

// The probe's square, drawn with `program` over clear black in the 8 x 8 pixels of the bound
// framebuffer from `row` up, which are read into pixels (rows going up).
void DrawSquare(GLuint program, int row, bool mirrored, uint32_t (&pixels)[64]) {
    glViewport(0, row, 8, 8);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    SetTransform(program, 8, 8, mirrored);
    auto corner = [](float x, float y) { return GlVertex{{x, y, 0, 1, 0xFFFFFFFFu, 0, 0}, 0}; };
    const GlVertex quad[6] = {corner(1, 1), corner(3, 1), corner(3, 3),
                              corner(1, 1), corner(3, 3), corner(1, 3)};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    SetVertexLayout();
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glReadPixels(0, row, 8, 8, glapi::kTexelFormat, glapi::kTexelType, pixels);
    glBindVertexArray(0);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
}

} // namespace

GlRowOrder ProbeOffscreenRows(GLuint program) {
    GLuint fbo = 0, rb = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    std::optional<GlRowOrder> found;
    bool xRight = true;
    for (const GlRowOrder rows : {GlRowOrder::BottomUp, GlRowOrder::TopDownMirrored}) {
        if (!program) break;
        const bool mirrored = rows == GlRowOrder::TopDownMirrored;
        uint32_t pixels[64] = {};
        DrawSquare(program, 0, mirrored, pixels);
        auto lit = [&](int x, int y) { return pixels[(mirrored ? 7 - y : y) * 8 + x] != 0; };
        xRight = lit(1, 1) && !lit(3, 1);
        if (lit(1, 1) && lit(2, 2) && !lit(1, 3) && !lit(3, 1)) {
            found = rows;
            break;
        }
    }
    if (!xRight) SDL_Log("d3d8: this OpenGL does not include left edges; edges may differ");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &rb);
    // Else the plain mapping: only pixels on exact edges differ.
    if (!found) SDL_Log("d3d8: this OpenGL's fill rule cannot be matched; edges may differ");
    return found.value_or(GlRowOrder::BottomUp);
}

GlWindowFacts ProbeWindow(SDL_Window* window, GLuint program) {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    if (dw < 8 || dh < 8 || !program) return {};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    const GLint red = glapi::WindowColorBits(GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
    const GLint green = glapi::WindowColorBits(GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
    const GLint blue = glapi::WindowColorBits(GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
    const GLint alpha = glapi::WindowColorBits(GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
    if (glGetError() != GL_NO_ERROR || red != 8 || green != 8 || blue != 8) return {};
    GlWindowFacts facts;
    facts.alpha = alpha == 8;
    // With row 0 at the top, one of two ways must give the top-left rule.
    std::optional<GlRowOrder> found;
    for (const GlRowOrder rows :
         {GlRowOrder::TopDownUpperLeftOrigin, GlRowOrder::TopDownMirrored}) {
        const bool upperLeft = rows == GlRowOrder::TopDownUpperLeftOrigin;
        if (upperLeft && !glapi::HasUpperLeftOrigin()) continue;
        if (upperLeft) glapi::SetUpperLeftOrigin(true);
        // The square in the top left 8 x 8 pixels of the window.
        uint32_t pixels[64] = {};
        DrawSquare(program, dh - 8, !upperLeft, pixels);
        if (upperLeft) glapi::SetUpperLeftOrigin(false);
        // Read rows go upwards; a window without alpha reads it as 255.
        auto lit = [&](int x, int y) { return (pixels[(7 - y) * 8 + x] & 0xFFFFFFu) != 0; };
        if (lit(1, 1) && lit(2, 2) && !lit(1, 3) && !lit(3, 1)) {
            found = rows;
            break;
        }
    }
    // The back buffer must keep what was drawn over a swap (ReadBack after Present reads it,
    // frames that draw over the last one see it): two frames of different colours, each read
    // back after its swap (near black, as the window's first frame is).
    bool kept = found.has_value();
    glViewport(0, 0, dw, dh);
    for (uint32_t k = 1; kept && k <= 2; ++k) {
        glClearColor(0, 0, float(k) / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        uint32_t pixel = 0;
        glReadPixels(dw / 2, dh / 2, 1, 1, glapi::kTexelFormat, glapi::kTexelType, &pixel);
        std::vector<uint32_t> argb{pixel};
        glapi::ToArgb(argb);
        kept = (argb[0] & 0xFFFFFFu) == k;
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    facts.holdsFrames = kept && glGetError() == GL_NO_ERROR;
    if (found) facts.rows = *found;
    return facts;
}

} // namespace d3d8::detail
