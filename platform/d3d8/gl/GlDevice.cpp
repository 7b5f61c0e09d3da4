#include "d3d8/gl/GlDevice.h"

#include "d3d8/DeviceBase.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace d3d8::detail {

namespace {

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUV;
uniform vec4 uTransform; // x scale, x offset, y scale, y offset
noperspective out vec4 vColor;
noperspective out vec2 vUV;
void main() {
    gl_Position = vec4(aPosition.x * uTransform.x + uTransform.y,
                       aPosition.y * uTransform.z + uTransform.w, aPosition.z * 2.0 - 1.0, 1.0);
    vColor = aColor;
    vUV = aUV;
}
)";

// The stage-0 operations on 8-bit values held in floats, rounded as the reference device rounds:
// round(k * a * b / 255) = floor((k * a * b + 127.5) / 255), which stays clear of integer
// boundaries whatever the division's last bit.
std::string OpExpression(DWORD op, const std::string& a1, const std::string& a2,
                         const std::string& diffuse) {
    switch (op) {
    case D3DTOP_SELECTARG1:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE:
        return "floor((" + a1 + " * " + a2 + " + 127.5) / 255.0)";
    case D3DTOP_MODULATE2X:
        return "min(floor((2.0 * " + a1 + " * " + a2 + " + 127.5) / 255.0), 255.0)";
    case D3DTOP_MODULATE4X:
        return "min(floor((4.0 * " + a1 + " * " + a2 + " + 127.5) / 255.0), 255.0)";
    default:
        return diffuse;
    }
}

std::string FragmentShader(bool textured, DWORD colorOp, DWORD colorArg1, DWORD colorArg2,
                           DWORD alphaOp, DWORD alphaArg1, DWORD alphaArg2) {
    auto arg = [](DWORD a, const char* swizzle) {
        return std::string(a == D3DTA_TEXTURE ? "t" : "d") + swizzle;
    };
    std::string s = R"(#version 330 core
noperspective in vec4 vColor;
noperspective in vec2 vUV;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    vec4 d = floor(vColor * 255.0 + 0.5);
)";
    if (textured) {
        s += R"(    ivec2 size = textureSize(uTexture, 0);
    ivec2 texel = ivec2(floor((vUV + 1.0 / 4194304.0) * vec2(size))) & (size - 1);
    vec4 t = floor(texelFetch(uTexture, texel, 0) * 255.0 + 0.5);
)";
    } else {
        s += "    vec4 t = vec4(255.0);\n";
    }
    s += "    vec3 c = " +
         OpExpression(colorOp, arg(colorArg1, ".rgb"), arg(colorArg2, ".rgb"), "d.rgb") + ";\n";
    s += "    float a = " +
         OpExpression(alphaOp, arg(alphaArg1, ".a"), arg(alphaArg2, ".a"), "d.a") + ";\n";
    s += "    fragColor = vec4(c, a) / 255.0;\n}\n";
    return s;
}

GLuint Compile(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        SDL_Log("d3d8: shader does not compile: %s", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLenum BlendFactor(DWORD f) {
    switch (f) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_ONE;
    }
}

UINT NextPowerOfTwo(UINT v) {
    UINT p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Everything a batch of triangles shares.
struct DrawKey {
    Texture* texture = nullptr;
    GLuint program = 0;
    bool blend = false;
    GLenum srcBlend = GL_ONE, destBlend = GL_ZERO;
    bool depth = false;
    bool operator==(const DrawKey&) const = default;
};

struct Command {
    DrawKey key;
    GLint first;
    GLsizei count;
};

class GlDevice final : public DeviceBase {
public:
    GlDevice(HWND focusWindow, SDL_Window* window, SDL_GLContext context)
        : DeviceBase(D3DDEVTYPE_HAL, focusWindow), window_(window), context_(context) {}

    ~GlDevice() override {
        MakeCurrent();
        for (Texture* t : uploaded_) {
            glDeleteTextures(1, &t->glName);
            t->glName = 0;
            t->glVersion = 0;
        }
        for (auto& [key, program] : programs_) glDeleteProgram(program);
        DeleteTarget();
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
        if (vertexShader_) glDeleteShader(vertexShader_);
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
    }

    // One-time set-up of the pipeline; false when this OpenGL cannot serve the device.
    bool SetUpPipeline() {
        MakeCurrent();
        if (epoxy_gl_version() < 33) return false;
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        maxTextureSize_ = UINT(std::clamp(maxSize, 64, 2048));
        vertexShader_ = Compile(GL_VERTEX_SHADER, kVertexShader);
        if (!vertexShader_) return false;
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              reinterpret_cast<const void*>(16));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(20));
        glDisable(GL_DITHER);
        glDisable(GL_CULL_FACE);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        return ProbeFillRule() && glGetError() == GL_NO_ERROR;
    }

    HRESULT ReadBack(std::vector<uint32_t>& argb, int& width, int& height) override {
        Flush();
        MakeCurrent();
        width = width_;
        height = height_;
        argb.resize(size_t(width_) * size_t(height_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
        if (flipY_)
            for (int y = 0; y < height_ / 2; ++y)
                std::swap_ranges(argb.begin() + ptrdiff_t(y) * width_,
                                 argb.begin() + ptrdiff_t(y + 1) * width_,
                                 argb.begin() + ptrdiff_t(height_ - 1 - y) * width_);
        if (Params().BackBufferFormat != D3DFMT_A8R8G8B8)
            for (uint32_t& p : argb) p |= 0xFF000000u;
        return D3D_OK;
    }

    uint64_t DrawCalls() const { return drawCalls_; }

    void TextureWillChange(Texture* t) override {
        for (const Command& c : commands_)
            if (c.key.texture == t) {
                Flush();
                return;
            }
    }

    void TextureChanged(Texture* t) override { Upload(t); }

    void TextureDestroyed(Texture* t) override {
        TextureWillChange(t);
        if (t->glName) {
            MakeCurrent();
            glDeleteTextures(1, &t->glName);
            t->glName = 0;
        }
        uploaded_.erase(t);
    }

protected:
    HRESULT ApplyPresentParams(const D3DPRESENT_PARAMETERS& pp) override {
        Flush();
        MakeCurrent();
        DeleteTarget();
        width_ = int(pp.BackBufferWidth);
        height_ = int(pp.BackBufferHeight);
        viewportSize_ = int(NextPowerOfTwo(UINT(std::max(width_, height_))));
        GLint maxRenderbuffer = 0, maxViewport[2] = {0, 0};
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
        if (width_ > maxRenderbuffer || height_ > maxRenderbuffer ||
            viewportSize_ > std::min(maxViewport[0], maxViewport[1]))
            return D3DERR_NOTAVAILABLE;
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glGenRenderbuffers(1, &colorBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER,
                              pp.BackBufferFormat == D3DFMT_R5G6B5 ? GL_RGB565 : GL_RGBA8, width_,
                              height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  colorBuffer_);
        if (pp.EnableAutoDepthStencil) {
            glGenRenderbuffers(1, &depthBuffer_);
            glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width_, height_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      depthBuffer_);
        }
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            DeleteTarget();
            return D3DERR_NOTAVAILABLE;
        }
        glViewport(0, 0, viewportSize_, viewportSize_);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, pp.BackBufferFormat == D3DFMT_A8R8G8B8 ? 0.0f : 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | (depthBuffer_ ? GL_DEPTH_BUFFER_BIT : 0));
        ResetGlStateCache();
        transformSerial_++;
        // Textures are uploaded again before their next use.
        for (Texture* t : uploaded_) t->glVersion = 0;

        ApplyWindowMode();
        const UINT interval = pp.FullScreen_PresentationInterval;
        SDL_GL_SetSwapInterval(pp.Windowed || interval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
        return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    UINT DeviceMaxTextureSize() const override { return maxTextureSize_; }

    // OpenGL has no 8-bit 3-3-2 texture worth sampling: the nearest format with the same
    // (absent) alpha is R5G6B5.
    D3DFORMAT TextureFormatFor(D3DFORMAT requested) const override {
        return requested == D3DFMT_R3G3B2 ? D3DFMT_R5G6B5 : requested;
    }

    void StateWillChange() override { keyDirty_ = true; }

    void DrawFan(const Vertex* v, int count) override {
        if (keyDirty_ || commands_.empty()) {
            const DrawKey key = CurrentKey();
            keyDirty_ = false;
            if (commands_.empty() || !(commands_.back().key == key))
                commands_.push_back({key, GLint(vertices_.size()), 0});
        }
        const DWORD cull = RenderState(D3DRS_CULLMODE);
        auto snap = [](float f) { return std::llrint(double(f) * 256.0); };
        const int64_t x0 = snap(v[0].x), y0 = snap(v[0].y);
        for (int k = 1; k + 1 < count; ++k) {
            const Vertex& b = v[k];
            const Vertex& c = v[k + 1];
            if (!std::isfinite(v[0].x + v[0].y + b.x + b.y + c.x + c.y)) continue;
            const int64_t area =
                (snap(b.x) - x0) * (snap(c.y) - y0) - (snap(b.y) - y0) * (snap(c.x) - x0);
            if (area == 0 || (cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0))
                continue;
            vertices_.push_back(v[0]);
            vertices_.push_back(b);
            vertices_.push_back(c);
            commands_.back().count += 3;
        }
    }

    void ClearTarget(const D3DRECT* rects, DWORD count, DWORD flags, D3DCOLOR color,
                     float z) override {
        Flush();
        MakeCurrent();
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(float((color >> 16) & 255) / 255.0f, float((color >> 8) & 255) / 255.0f,
                     float(color & 255) / 255.0f, float(color >> 24) / 255.0f);
        glClearDepth(z);
        GLbitfield mask = 0;
        if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
        if ((flags & D3DCLEAR_ZBUFFER) && depthBuffer_) mask |= GL_DEPTH_BUFFER_BIT;
        if (count == 0) {
            glClear(mask);
            return;
        }
        glEnable(GL_SCISSOR_TEST);
        for (DWORD k = 0; k < count; ++k) {
            const int x1 = std::clamp<int>(rects[k].x1, 0, width_);
            const int x2 = std::clamp<int>(rects[k].x2, 0, width_);
            const int y1 = std::clamp<int>(rects[k].y1, 0, height_);
            const int y2 = std::clamp<int>(rects[k].y2, 0, height_);
            if (x1 >= x2 || y1 >= y2) continue;
            glScissor(x1, flipY_ ? height_ - y2 : y1, x2 - x1, y2 - y1);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
    }

    void PresentFrame() override {
        Flush();
        MakeCurrent();
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        const Letterbox box = FitLetterbox(width_, height_, dw, dh);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, dw, dh);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        // Row 0 of the back buffer is the top of the picture.
        const int top = dh - box.y, bottom = dh - box.y - box.h;
        const bool sameSize = box.w == width_ && box.h == height_;
        glBlitFramebuffer(0, 0, width_, height_, box.x, flipY_ ? bottom : top, box.x + box.w,
                          flipY_ ? top : bottom, GL_COLOR_BUFFER_BIT,
                          sameSize ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(window_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, viewportSize_, viewportSize_);
    }

private:
    void MakeCurrent() {
        if (SDL_GL_GetCurrentContext() != context_) {
            SDL_GL_MakeCurrent(window_, context_);
            ResetGlStateCache();
        }
    }

    void ResetGlStateCache() { applied_ = false; }

    void DeleteTarget() {
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (colorBuffer_) glDeleteRenderbuffers(1, &colorBuffer_);
        if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
        fbo_ = colorBuffer_ = depthBuffer_ = 0;
    }

    GLuint Program(bool textured, DWORD colorOp, DWORD colorArg1, DWORD colorArg2, DWORD alphaOp,
                   DWORD alphaArg1, DWORD alphaArg2) {
        // Arguments other than the texture all read the diffuse colour at stage 0.
        auto argBit = [](DWORD a) { return a == D3DTA_TEXTURE ? 1u : 0u; };
        const uint64_t key = (uint64_t(textured) << 40) | (uint64_t(colorOp & 0xFF) << 32) |
                             (uint64_t(alphaOp & 0xFF) << 24) | (argBit(colorArg1) << 3) |
                             (argBit(colorArg2) << 2) | (argBit(alphaArg1) << 1) |
                             argBit(alphaArg2);
        auto it = programs_.find(key);
        if (it != programs_.end()) return it->second;
        GLuint program = 0;
        const GLuint fs =
            Compile(GL_FRAGMENT_SHADER, FragmentShader(textured, colorOp, colorArg1, colorArg2,
                                                       alphaOp, alphaArg1, alphaArg2));
        if (fs) {
            program = glCreateProgram();
            glAttachShader(program, vertexShader_);
            glAttachShader(program, fs);
            glLinkProgram(program);
            glDeleteShader(fs);
            GLint ok = 0;
            glGetProgramiv(program, GL_LINK_STATUS, &ok);
            if (!ok) {
                glDeleteProgram(program);
                program = 0;
            } else {
                glUseProgram(program);
                glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
                ResetGlStateCache();
            }
        }
        programs_[key] = program;
        return program;
    }

    DrawKey CurrentKey() {
        DrawKey key;
        Texture* t = BoundTexture();
        if (t && t->Link()->device == this) key.texture = t;
        key.program = Program(key.texture != nullptr, StageState(D3DTSS_COLOROP),
                              StageState(D3DTSS_COLORARG1), StageState(D3DTSS_COLORARG2),
                              StageState(D3DTSS_ALPHAOP), StageState(D3DTSS_ALPHAARG1),
                              StageState(D3DTSS_ALPHAARG2));
        key.blend = RenderState(D3DRS_ALPHABLENDENABLE) != 0;
        if (key.blend) {
            key.srcBlend = BlendFactor(RenderState(D3DRS_SRCBLEND));
            key.destBlend = BlendFactor(RenderState(D3DRS_DESTBLEND));
        }
        key.depth = RenderState(D3DRS_ZENABLE) != D3DZB_FALSE && depthBuffer_ != 0;
        return key;
    }

    void Upload(Texture* t) {
        MakeCurrent();
        if (!t->glName) glGenTextures(1, &t->glName);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, t->glName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->Width(), t->Height(), 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, t->Argb());
        t->glVersion = t->Version();
        uploaded_.insert(t);
        boundTexture_ = t->glName;
    }

    void Apply(const DrawKey& key) {
        if (!applied_ || key.program != current_.program) glUseProgram(key.program);
        if (key.texture && key.texture->glVersion != key.texture->Version()) Upload(key.texture);
        const GLuint name = key.texture ? key.texture->glName : 0;
        if (!applied_ || name != boundTexture_) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, name);
            boundTexture_ = name;
        }
        if (!applied_ || key.blend != current_.blend) {
            if (key.blend)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
        }
        if (key.blend &&
            (!applied_ || key.srcBlend != current_.srcBlend || key.destBlend != current_.destBlend))
            glBlendFunc(key.srcBlend, key.destBlend);
        if (!applied_ || key.depth != current_.depth) {
            if (key.depth) {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_LEQUAL);
            } else {
                glDisable(GL_DEPTH_TEST);
            }
        }
        current_ = key;
        applied_ = true;
    }

    void SetTransform(GLuint program, int height) {
        const float p = float(viewportSize_);
        const GLint loc = glGetUniformLocation(program, "uTransform");
        // Pixel centres at integers map to OpenGL's centres at half-integers; a power-of-two
        // viewport keeps the mapping exact.
        if (flipY_)
            glUniform4f(loc, 2.0f / p, 1.0f / p - 1.0f, -2.0f / p,
                        (float(height) - 0.5f) * 2.0f / p - 1.0f);
        else
            glUniform4f(loc, 2.0f / p, 1.0f / p - 1.0f, 2.0f / p, 1.0f / p - 1.0f);
    }

    // Sends every recorded batch, in order.
    void Flush() {
        if (commands_.empty()) return;
        MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, viewportSize_, viewportSize_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(Vertex)),
                     vertices_.data(), GL_STREAM_DRAW);
        for (const Command& c : commands_) {
            if (c.count == 0 || !c.key.program) continue;
            Apply(c.key);
            uint64_t& serial = transformSerials_[c.key.program];
            if (serial != transformSerial_) {
                SetTransform(c.key.program, height_);
                serial = transformSerial_;
            }
            glDrawArrays(GL_TRIANGLES, c.first, c.count);
            ++drawCalls_;
        }
        commands_.clear();
        vertices_.clear();
        keyDirty_ = true;
    }

    // Finds out on which side of the window's y axis this OpenGL puts the edges it includes, so
    // that the top-left rule of the back buffer comes out. Draws a square with edges exactly on
    // pixel centres (1, 1)-(3, 3): pixels 1 and 2 of each axis must be lit.
    bool ProbeFillRule() {
        GLuint fbo = 0, rb = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        const GLuint program = Program(false, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                                       D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        bool ok = program != 0;
        bool xRight = true;
        for (int attempt = 0; ok && attempt < 2; ++attempt) {
            flipY_ = attempt == 1;
            const int savedViewport = viewportSize_;
            viewportSize_ = 8;
            glViewport(0, 0, 8, 8);
            glDisable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glUseProgram(program);
            SetTransform(program, 8);
            const Vertex quad[6] = {
                {1, 1, 0, 1, 0xFFFFFFFFu, 0, 0}, {3, 1, 0, 1, 0xFFFFFFFFu, 0, 0},
                {3, 3, 0, 1, 0xFFFFFFFFu, 0, 0}, {1, 1, 0, 1, 0xFFFFFFFFu, 0, 0},
                {3, 3, 0, 1, 0xFFFFFFFFu, 0, 0}, {1, 3, 0, 1, 0xFFFFFFFFu, 0, 0}};
            glBindVertexArray(vao_);
            glBindBuffer(GL_ARRAY_BUFFER, vbo_);
            glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, 6);
            uint32_t pixels[64] = {};
            glReadPixels(0, 0, 8, 8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
            viewportSize_ = savedViewport;
            auto lit = [&](int x, int y) {
                const int row = flipY_ ? 7 - y : y;
                return pixels[row * 8 + x] != 0;
            };
            xRight = lit(1, 1) && !lit(3, 1);
            if (lit(1, 1) && lit(2, 2) && !lit(1, 3) && !lit(3, 1)) break;
            if (attempt == 1) ok = false;
        }
        if (!xRight) SDL_Log("d3d8: this OpenGL does not include left edges; edges may differ");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &rb);
        ResetGlStateCache();
        transformSerial_++;
        if (!ok) {
            // Keep going with the plain mapping: only pixels on exact edges differ.
            flipY_ = false;
            SDL_Log("d3d8: this OpenGL's fill rule cannot be matched; edges may differ");
        }
        return true;
    }

    SDL_Window* window_;
    SDL_GLContext context_;
    UINT maxTextureSize_ = 2048;
    GLuint vertexShader_ = 0, vao_ = 0, vbo_ = 0;
    GLuint fbo_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
    int width_ = 0, height_ = 0, viewportSize_ = 1;
    bool flipY_ = false;
    std::unordered_map<uint64_t, GLuint> programs_;
    std::unordered_set<Texture*> uploaded_;
    std::vector<Vertex> vertices_;
    std::vector<Command> commands_;
    bool keyDirty_ = true;
    bool applied_ = false;
    DrawKey current_;
    GLuint boundTexture_ = 0;
    // Which size and orientation each program's transform was last set for.
    std::unordered_map<GLuint, uint64_t> transformSerials_;
    uint64_t transformSerial_ = 1;
    uint64_t drawCalls_ = 0;
};

} // namespace

uint64_t GlDrawCallCount(IDirect3DDevice8* device) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    return gl ? gl->DrawCalls() : 0;
}

HRESULT CreateGlDevice(HWND focusWindow, const D3DPRESENT_PARAMETERS& pp,
                       IDirect3DDevice8** device) {
    *device = nullptr;
    SDL_Window* window = win::GetSdlWindow(pp.hDeviceWindow ? pp.hDeviceWindow : focusWindow);
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return D3DERR_NOTAVAILABLE;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return D3DERR_NOTAVAILABLE;
    auto* gl = new GlDevice(focusWindow, window, context);
    if (!gl->SetUpPipeline()) {
        gl->Release();
        return D3DERR_NOTAVAILABLE;
    }
    const HRESULT hr = gl->Initialize(pp);
    if (FAILED(hr)) {
        gl->Release();
        return hr;
    }
    *device = gl;
    return D3D_OK;
}

} // namespace d3d8::detail
