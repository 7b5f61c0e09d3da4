// The OpenGL context the device draws with, and the state the device last set in it (program,
// array texture, blending, depth test), so that only changes go out. Everything that sets that
// state goes through here, or calls Forget after setting it behind the cache's back.
#pragma once

#include "d3d8/gl/GlApi.h"

#include <SDL.h>

#include <optional>
#include <utility>

namespace d3d8::detail {

class GlContext {
public:
    // Takes over `context`, made on `window`.
    GlContext(SDL_Window* window, SDL_GLContext context);
    // Leaves no context current on the window and deletes the context.
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    SDL_Window* Window() const { return window_; }

    // Makes the context current; when another one was, what was set in this one is forgotten.
    void MakeCurrent();
    // The state is unknown: the next call of each setter sends it.
    void Forget();

    void UseProgram(GLuint program);
    // Binds an array texture to texture unit 0.
    void BindArrayTexture(GLuint texture);
    // Blending on or off; its factors matter (and are sent) only when it is on.
    void SetBlend(bool enabled, GLenum src, GLenum dest);
    // The depth test on (less-or-equal) or off.
    void SetDepthTest(bool enabled);

private:
    SDL_Window* window_; // link: the window belongs to its form
    SDL_GLContext context_;
    std::optional<GLuint> program_, arrayTexture_;
    std::optional<bool> blend_, depthTest_;
    std::optional<std::pair<GLenum, GLenum>> blendFactors_;
};

} // namespace d3d8::detail
