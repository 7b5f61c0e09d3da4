/*
 * Keeps a copy of the OpenGL state last sent and drops calls that would change nothing. An empty
 * optional equals no value, so after Forget the next setter call goes through. MakeCurrent belongs
 * before the setters, because they act on whichever context is current.
 */
#include "d3d8/gl/GlContext.h"

namespace d3d8::detail {

GlContext::GlContext(SDL_Window* window, SDL_GLContext context)
    : window_(window), context_(context) {}

GlContext::~GlContext() {
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
}

void GlContext::MakeCurrent() {
    if (SDL_GL_GetCurrentContext() != context_) {
        SDL_GL_MakeCurrent(window_, context_);
        Forget();
    }
}

void GlContext::Forget() {
    program_.reset();
    arrayTexture_.reset();
    blend_.reset();
    depthTest_.reset();
    blendFactors_.reset();
}

void GlContext::UseProgram(GLuint program) {
    if (program_ == program) return;
    glUseProgram(program);
    program_ = program;
}

void GlContext::BindArrayTexture(GLuint texture) {
    if (arrayTexture_ == texture) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    arrayTexture_ = texture;
}

void GlContext::SetBlend(bool enabled, GLenum src, GLenum dest) {
    if (blend_ != enabled) {
        if (enabled)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        blend_ = enabled;
    }
    const std::pair factors{src, dest};
    // While blending is off the factors are neither sent nor remembered, so the cache still holds
    // what OpenGL has when blending comes back on.
    if (enabled && blendFactors_ != factors) {
        glBlendFunc(src, dest);
        blendFactors_ = factors;
    }
}

void GlContext::SetDepthTest(bool enabled) {
    if (depthTest_ == enabled) return;
    if (enabled) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    depthTest_ = enabled;
}

} // namespace d3d8::detail
