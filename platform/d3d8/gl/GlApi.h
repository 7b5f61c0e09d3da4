// What the OpenGL device needs from OpenGL, on the desktop (3.3 core through libepoxy) and in the
// browser (WebGL2, that is OpenGL ES 3.0, through Emscripten). The device's code is the same for
// both; the few differences live here.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace d3d8::detail::glapi {

#ifdef __EMSCRIPTEN__

// GLSL ES 3.00 has no noperspective; every vertex has w = 1, so perspective-correct
// interpolation gives the same values. WebGL has no BGRA formats: texels and vertex colours go
// up as bytes in memory order (B, G, R, A) and the shaders swizzle them back.
inline constexpr const char* kShaderPrelude = "#version 300 es\n"
                                              "precision highp float;\n"
                                              "precision highp int;\n"
                                              "precision highp sampler2DArray;\n"
                                              "#define INTERPOLATED\n"
                                              "#define BGRA(c) (c).bgra\n";
inline constexpr GLint kColorAttributeSize = 4;
inline constexpr GLenum kTexelFormat = GL_RGBA;
inline constexpr GLenum kTexelType = GL_UNSIGNED_BYTE;

inline void SetContextAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

inline void ClearContextAttributes() {}

// A WebGL2 context is all the device needs.
inline bool VersionSupported() {
    return true;
}

inline void ClearDepth(float z) {
    glClearDepthf(z);
}

// The canvas is cleared after every frame and its alpha shows the page through: the device
// always draws offscreen and copies the frame over.
inline constexpr bool kMayDrawIntoWindow = false;
inline bool HasUpperLeftOrigin() {
    return false;
}
inline void SetUpperLeftOrigin(bool) {}
inline GLint WindowColorBits(GLenum) {
    return 0;
}

// Pixels read with kTexelFormat and kTexelType, in memory order R, G, B, A, become ARGB words.
inline void ToArgb(std::vector<uint32_t>& pixels) {
    for (uint32_t& p : pixels)
        p = (p & 0xFF00FF00u) | ((p & 0x000000FFu) << 16) | ((p & 0x00FF0000u) >> 16);
}

#else

inline constexpr const char* kShaderPrelude = "#version 330 core\n"
                                              "#define INTERPOLATED noperspective\n"
                                              "#define BGRA(c) (c)\n";
inline constexpr GLint kColorAttributeSize = GL_BGRA;
inline constexpr GLenum kTexelFormat = GL_BGRA;
inline constexpr GLenum kTexelType = GL_UNSIGNED_INT_8_8_8_8_REV;

inline void SetContextAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window's colour buffer with alpha (the platform's windows ask for it too), so that an
    // A8R8G8B8 back buffer can be drawn straight into it.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
}

// Back to SDL's default for contexts made by others (SDL's own renderer).
inline void ClearContextAttributes() {
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
}

inline bool VersionSupported() {
    return epoxy_gl_version() >= 33;
}

inline void ClearDepth(float z) {
    glClearDepth(static_cast<double>(z));
}

// The device draws straight into the window when the window can hold its back buffer.
inline constexpr bool kMayDrawIntoWindow = true;

// Whether window y can start at the top (glClipControl), which keeps the fill rule of drawing
// bottom-up while the rows go top-down.
inline bool HasUpperLeftOrigin() {
    return epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
}
inline void SetUpperLeftOrigin(bool upper) {
    glClipControl(upper ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}

// Bits of one colour component (GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE and so on) of the window's
// back buffer; the default framebuffer must be bound.
inline GLint WindowColorBits(GLenum component) {
    GLint bits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, component, &bits);
    return bits;
}

// kTexelFormat and kTexelType read ARGB words as they are.
inline void ToArgb(std::vector<uint32_t>&) {}

#endif

// A shader's source: the prelude, then `body` (which starts after the version line).
inline std::string ShaderSource(const std::string& body) {
    return std::string(kShaderPrelude) + body;
}

} // namespace d3d8::detail::glapi
