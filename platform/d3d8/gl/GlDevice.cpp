#include "d3d8/gl/GlDevice.h"

#include "d3d8/DeviceBase.h"
#include "d3d8/gl/GlApi.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace d3d8::detail {

namespace {

// The shaders' bodies follow the prelude of glapi::ShaderSource.
const char* kVertexShader = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUV;
layout(location = 3) in float aLayer;
uniform vec4 uTransform; // x scale, x offset, y scale, y offset
INTERPOLATED out vec4 vColor;
INTERPOLATED out vec2 vUV;
flat out int vLayer;
void main() {
    gl_Position = vec4(aPosition.x * uTransform.x + uTransform.y,
                       aPosition.y * uTransform.z + uTransform.w, aPosition.z * 2.0 - 1.0, 1.0);
    vColor = BGRA(aColor);
    // The reference device's nudge of 2^-22, so that exact texel boundaries sample alike.
    vUV = aUV + 1.0 / 4194304.0;
    vLayer = int(aLayer + 0.5);
}
)";

// The stage-0 operations on colours in 0..1. The products round to 8 bits when OpenGL writes them,
// which gives round(k * a * b / 255) as on the reference device.
std::string OpExpression(DWORD op, const std::string& a1, const std::string& a2,
                         const std::string& diffuse) {
    switch (op) {
    case D3DTOP_SELECTARG1:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE:
        return a1 + " * " + a2;
    case D3DTOP_MODULATE2X:
        return "min(" + a1 + " * " + a2 + " * 2.0, 1.0)";
    case D3DTOP_MODULATE4X:
        return "min(" + a1 + " * " + a2 + " * 4.0, 1.0)";
    default:
        return diffuse;
    }
}

// The stage-0 set-up a fragment shader is made for. With `skipClear`, fragments whose alpha comes
// out 0 are dropped: under source-alpha blending they leave the target as it is anyway.
struct ProgramSpec {
    bool textured = false;
    DWORD colorOp = 0, colorArg1 = 0, colorArg2 = 0, alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
    bool skipClear = false;
};

// The diffuse colour alone (the fill-rule probe, depth writes).
const ProgramSpec kDiffuseOnly{
    false,         D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2,
    D3DTA_TEXTURE, D3DTA_DIFFUSE,     false};

std::string FragmentShader(const ProgramSpec& p) {
    auto arg = [](DWORD a, const char* swizzle) {
        return std::string(a == D3DTA_TEXTURE ? "t" : "vColor") + swizzle;
    };
    std::string s = glapi::ShaderSource(R"(
INTERPOLATED in vec4 vColor;
INTERPOLATED in vec2 vUV;
flat in int vLayer;
uniform sampler2DArray uTexture;
out vec4 fragColor;
void main() {
)");
    s += p.textured ? "    vec4 t = BGRA(texture(uTexture, vec3(vUV, float(vLayer))));\n"
                    : "    vec4 t = vec4(1.0);\n";
    s += "    fragColor = vec4(" +
         OpExpression(p.colorOp, arg(p.colorArg1, ".rgb"), arg(p.colorArg2, ".rgb"), "vColor.rgb") +
         ", " +
         OpExpression(p.alphaOp, arg(p.alphaArg1, ".a"), arg(p.alphaArg2, ".a"), "vColor.a") +
         ");\n";
    if (p.skipClear) s += "    if (fragColor.a < 0.5 / 255.0) discard;\n";
    s += "}\n";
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

// What the batches send per vertex: the device's vertex and the texture's layer in its pool.
struct GlVertex {
    Vertex v;
    float layer;
};

// Textures of one size share an RGBA8 array texture, one layer each (sampled with GL_NEAREST and
// GL_REPEAT, which takes texel floor(u * W) wrapped, as the reference device does), so that
// quads from different textures of a size still go out in one draw.
struct Pool {
    GLuint name = 0;
    int width = 0, height = 0, capacity = 0;
    std::vector<Texture*> layers; // nullptr: free
};

// Everything a batch of triangles shares.
struct DrawKey {
    GLuint array = 0; // the pool's array texture, 0 without texture
    GLuint program = 0;
    bool blend = false;
    GLenum srcBlend = GL_ONE, destBlend = GL_ZERO;
    bool depth = false;
    // Every vertex has Z = 0: less-or-equal always passes, and the depth writes can wait.
    bool flatZero = false;
    bool operator==(const DrawKey&) const = default;
};

// Where the device keeps one of its textures: a layer of one of its array textures, and the
// texture version last uploaded there.
struct GlTextureData final : TextureData {
    size_t pool = 0, layer = 0;
    uint64_t version = 0;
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
        for (Pool& pool : pools_) {
            for (Texture* t : pool.layers)
                if (t) t->SetDeviceData(nullptr);
            glDeleteTextures(1, &pool.name);
        }
        for (auto& [key, program] : programs_) glDeleteProgram(program);
        DeleteTarget();
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteBuffers(1, &depthVbo_);
        glDeleteVertexArrays(1, &depthVao_);
        if (vertexShader_) glDeleteShader(vertexShader_);
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
    }

    // The attributes of GlVertex in the bound vertex array and buffer.
    static void SetVertexLayout() {
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glEnableVertexAttribArray(3);
        const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                              at(offsetof(GlVertex, v) + offsetof(Vertex, x)));
        glVertexAttribPointer(1, glapi::kColorAttributeSize, GL_UNSIGNED_BYTE, GL_TRUE,
                              sizeof(GlVertex),
                              at(offsetof(GlVertex, v) + offsetof(Vertex, color)));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                              at(offsetof(GlVertex, v) + offsetof(Vertex, u)));
        glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                              at(offsetof(GlVertex, layer)));
    }

    // One-time set-up of the pipeline; false when this OpenGL cannot serve the device.
    bool SetUpPipeline() {
        MakeCurrent();
        if (!glapi::VersionSupported()) return false;
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        maxTextureSize_ = UINT(std::clamp(maxSize, 64, int(kMaxTextureSide)));
        vertexShader_ = Compile(GL_VERTEX_SHADER, glapi::ShaderSource(kVertexShader));
        if (!vertexShader_) return false;
        glGenVertexArrays(1, &depthVao_);
        glGenBuffers(1, &depthVbo_);
        glBindVertexArray(depthVao_);
        glBindBuffer(GL_ARRAY_BUFFER, depthVbo_);
        SetVertexLayout();
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        SetVertexLayout();
        GLint maxLayers = 0;
        glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);
        maxLayers_ = std::max(1, maxLayers);
        glDisable(GL_DITHER);
        glDisable(GL_CULL_FACE);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        MatchFillRule();
        if (glapi::kMayDrawIntoWindow) ProbeWindow();
        return glGetError() == GL_NO_ERROR;
    }

    HRESULT ReadBack(std::vector<uint32_t>& argb, int& width, int& height) override {
        Flush();
        MakeCurrent();
        width = width_;
        height = height_;
        argb.resize(size_t(width_) * size_t(height_));
        // In the window the back buffer of the last frame is still there (ProbeWindow saw to it).
        glBindFramebuffer(GL_READ_FRAMEBUFFER, direct_ ? 0 : fbo_);
        glReadPixels(0, 0, width_, height_, glapi::kTexelFormat, glapi::kTexelType, argb.data());
        glapi::ToArgb(argb);
        if (RowZeroAtTop(direct_))
            for (int y = 0; y < height_ / 2; ++y)
                std::swap_ranges(argb.begin() + ptrdiff_t(y) * width_,
                                 argb.begin() + ptrdiff_t(y + 1) * width_,
                                 argb.begin() + ptrdiff_t(height_ - 1 - y) * width_);
        if (Params().BackBufferFormat != D3DFMT_A8R8G8B8)
            for (uint32_t& p : argb) p |= 0xFF000000u;
        return D3D_OK;
    }

    uint64_t DrawCalls() const { return drawCalls_; }

    // Drawing recorded with the old texels goes out first.
    void TextureWillChange(Texture* t) override {
        if (Placed(t)) Flush();
    }

    void TextureChanged(Texture* t) override {
        if (t->Link()->device == this) Upload(t);
    }

    void TextureDestroyed(Texture* t) override {
        const GlTextureData* placed = Placed(t);
        if (!placed) return;
        Flush();
        pools_[placed->pool].layers[placed->layer] = nullptr;
        t->SetDeviceData(nullptr);
    }

protected:
    HRESULT ApplyPresentParams(const D3DPRESENT_PARAMETERS& pp) override {
        Flush();
        MakeCurrent();
        DeleteTarget();
        // A new back buffer starts offscreen; the next frame moves to the window if it fits.
        if (direct_) {
            direct_ = false;
            if (windowUpperLeft_) glapi::SetUpperLeftOrigin(false);
            flip_ = flipY_;
        }
        targetChosen_ = false;
        depthUsed_ = false;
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
        glClear(GL_COLOR_BUFFER_BIT);
        depthClearPending_ = depthBuffer_ != 0;
        depthClearZ_ = 1.0f;
        deferredDepth_.clear();
        ResetGlStateCache();
        transformSerial_++;
        // Textures are uploaded again before their next use.
        for (Pool& pool : pools_)
            for (Texture* t : pool.layers)
                if (t) Placed(t)->version = 0;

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
        bool flatZero = true;
        for (int k = 0; k < count; ++k) flatZero = flatZero && v[k].z == 0.0f;
        if (keyDirty_ || commands_.empty() || commands_.back().key.flatZero != flatZero) {
            if (keyDirty_ || commands_.empty()) {
                key_ = CurrentKey();
                keyDirty_ = false;
            }
            DrawKey key = key_;
            key.flatZero = key.depth && flatZero;
            // Without a depth test to make, transparent fragments need no blending.
            if (key.blend && key.srcBlend == GL_SRC_ALPHA &&
                key.destBlend == GL_ONE_MINUS_SRC_ALPHA && (!key.depth || key.flatZero)) {
                ProgramSpec variant = spec_;
                variant.skipClear = true;
                key.program = Program(variant);
            }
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
            vertices_.push_back({v[0], layer_});
            vertices_.push_back({b, layer_});
            vertices_.push_back({c, layer_});
            commands_.back().count += 3;
        }
    }

    void ClearTarget(const D3DRECT* rects, DWORD count, DWORD flags, D3DCOLOR color,
                     float z) override {
        Flush();
        MakeCurrent();
        ChooseTarget();
        const bool colour = (flags & D3DCLEAR_TARGET) != 0;
        const bool depth = (flags & D3DCLEAR_ZBUFFER) && depthBuffer_;
        if (depth && count == 0) {
            // Made when a draw first tests depth; most frames never do. Deferred zeros drawn
            // before it are gone with it.
            depthClearPending_ = true;
            depthClearZ_ = z;
            deferredDepth_.clear();
        } else if (depth) {
            // Deferred zeros under rectangles would need keeping: they are written first.
            NeedDepth();
            if (!deferredDepth_.empty()) WriteDeferredDepth();
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(float((color >> 16) & 255) / 255.0f, float((color >> 8) & 255) / 255.0f,
                     float(color & 255) / 255.0f, float(color >> 24) / 255.0f);
        glapi::ClearDepth(z);
        const GLbitfield mask =
            (colour ? GL_COLOR_BUFFER_BIT : 0u) | (depth && count != 0 ? GL_DEPTH_BUFFER_BIT : 0u);
        if (mask == 0) return;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, direct_ ? 0 : fbo_);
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
            glScissor(x1, RowZeroAtTop(direct_) ? height_ - y2 : y1, x2 - x1, y2 - y1);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
    }

    void PresentFrame() override {
        Flush();
        MakeCurrent();
        ChooseTarget();
        targetChosen_ = false;
        if (direct_) {
            // The frame is already in the window's back buffer.
            SwapWindow();
            return;
        }
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        const Letterbox box = FitLetterbox(width_, height_, dw, dh);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, dw, dh);
        if (box.w != dw || box.h != dh) { // black bars around the picture
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        // Row 0 of the back buffer is the top of the picture.
        const int top = dh - box.y, bottom = dh - box.y - box.h;
        const bool sameSize = box.w == width_ && box.h == height_;
        glBlitFramebuffer(0, 0, width_, height_, box.x, flipY_ ? bottom : top, box.x + box.w,
                          flipY_ ? top : bottom, GL_COLOR_BUFFER_BIT,
                          sameSize ? GL_NEAREST : GL_LINEAR);
        SwapWindow();
        BindTarget();
    }

private:
    void MakeCurrent() {
        if (SDL_GL_GetCurrentContext() != context_) {
            SDL_GL_MakeCurrent(window_, context_);
            ResetGlStateCache();
        }
    }

    void ResetGlStateCache() { applied_ = false; }

    // Whether row 0 of the back buffer is the top row of OpenGL's framebuffer (window y grows
    // upwards) when drawing into the window (`direct`) or offscreen.
    bool RowZeroAtTop(bool direct) const { return direct || flipY_; }

    // Whether this frame can go straight into the window: the window keeps its back buffer over
    // swaps and has the back buffer's size and colour bits, and no draw has tested depth since
    // the last Reset (the depth buffer is offscreen). The size must have been the same at the
    // last swap too: OpenGL may take a new size of the window only at a swap, and then gives
    // the window a new back buffer.
    bool WindowServes() const {
        if (!windowDrawable_ || depthUsed_) return false;
        const D3DFORMAT format = Params().BackBufferFormat;
        if (format != D3DFMT_X8R8G8B8 && !(format == D3DFMT_A8R8G8B8 && windowAlpha_)) return false;
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        return dw == width_ && dh == height_ && dw == swappedWidth_ && dh == swappedHeight_;
    }

    void SwapWindow() {
        SDL_GL_SwapWindow(window_);
        SDL_GL_GetDrawableSize(window_, &swappedWidth_, &swappedHeight_);
    }

    // At the first clear, draw or present of a frame: where the frame is drawn.
    void ChooseTarget() {
        if (targetChosen_) return;
        targetChosen_ = true;
        SetTarget(WindowServes());
    }

    // Draws into the window or offscreen from now on, carrying the pixels over when they fit, and
    // binds the target.
    void SetTarget(bool direct) {
        if (direct != direct_) {
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(window_, &dw, &dh);
            if (dw == width_ && dh == height_) {
                const bool same = RowZeroAtTop(direct) == RowZeroAtTop(direct_);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, direct_ ? 0 : fbo_);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, direct ? 0 : fbo_);
                glBlitFramebuffer(0, 0, width_, height_, 0, same ? 0 : height_, width_,
                                  same ? height_ : 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            }
            direct_ = direct;
            if (windowUpperLeft_) glapi::SetUpperLeftOrigin(direct);
            flip_ = direct ? windowFlip_ : flipY_;
            transformSerial_++;
        }
        BindTarget();
    }

    void BindTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, direct_ ? 0 : fbo_);
        // With the upper-left origin the viewport's top edge is the window's.
        glViewport(0, direct_ && windowUpperLeft_ ? height_ - viewportSize_ : 0, viewportSize_,
                   viewportSize_);
    }

    // Before a draw tests depth or a rectangle clears it: drawing moves offscreen (where the
    // depth buffer is) for good, and the last full clear of depth is made.
    void NeedDepth() {
        depthUsed_ = true;
        if (direct_) SetTarget(false);
        if (!depthClearPending_) return;
        depthClearPending_ = false;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        glDepthMask(GL_TRUE);
        glapi::ClearDepth(depthClearZ_);
        glClear(GL_DEPTH_BUFFER_BIT);
    }

    void DeleteTarget() {
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (colorBuffer_) glDeleteRenderbuffers(1, &colorBuffer_);
        if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
        fbo_ = colorBuffer_ = depthBuffer_ = 0;
    }

    GLuint Program(const ProgramSpec& p) {
        // Arguments other than the texture all read the diffuse colour at stage 0.
        auto argBit = [](DWORD a) { return a == D3DTA_TEXTURE ? 1u : 0u; };
        const uint64_t key = (uint64_t(p.skipClear) << 41) | (uint64_t(p.textured) << 40) |
                             (uint64_t(p.colorOp & 0xFF) << 32) |
                             (uint64_t(p.alphaOp & 0xFF) << 24) | (argBit(p.colorArg1) << 3) |
                             (argBit(p.colorArg2) << 2) | (argBit(p.alphaArg1) << 1) |
                             argBit(p.alphaArg2);
        auto it = programs_.find(key);
        if (it != programs_.end()) return it->second;
        GLuint program = 0;
        const GLuint fs = Compile(GL_FRAGMENT_SHADER, FragmentShader(p));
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
        layer_ = 0;
        if (t && t->Link()->device == this) {
            const GlTextureData* placed = Placed(t);
            if (!placed || placed->version != t->Version()) placed = Upload(t);
            key.array = pools_[placed->pool].name;
            layer_ = float(placed->layer);
        }
        spec_ = ProgramSpec{key.array != 0,
                            StageState(D3DTSS_COLOROP),
                            StageState(D3DTSS_COLORARG1),
                            StageState(D3DTSS_COLORARG2),
                            StageState(D3DTSS_ALPHAOP),
                            StageState(D3DTSS_ALPHAARG1),
                            StageState(D3DTSS_ALPHAARG2),
                            false};
        key.program = Program(spec_);
        key.blend = RenderState(D3DRS_ALPHABLENDENABLE) != 0;
        if (key.blend) {
            key.srcBlend = BlendFactor(RenderState(D3DRS_SRCBLEND));
            key.destBlend = BlendFactor(RenderState(D3DRS_DESTBLEND));
        }
        key.depth = RenderState(D3DRS_ZENABLE) != D3DZB_FALSE && depthBuffer_ != 0;
        return key;
    }

    // Where one of this device's textures is kept; nullptr before its first upload.
    static GlTextureData* Placed(Texture* t) {
        // Only this device gives its textures their data.
        return static_cast<GlTextureData*>(t->DeviceData());
    }

    // Gives the texture a layer in a pool of its size: a free one, or a grown or new pool.
    GlTextureData* AssignLayer(Texture* t) {
        for (size_t p = 0; p < pools_.size(); ++p) {
            Pool& pool = pools_[p];
            if (pool.width != t->Width() || pool.height != t->Height()) continue;
            for (size_t l = 0; l < pool.layers.size(); ++l)
                if (!pool.layers[l]) return Place(t, p, l);
            if (pool.capacity < maxLayers_) {
                Grow(pool, std::min(maxLayers_, pool.capacity * 2));
                return Place(t, p, pool.layers.size() - 1);
            }
        }
        pools_.push_back(Pool{0, t->Width(), t->Height(), 0, {}});
        Grow(pools_.back(), 1);
        return Place(t, pools_.size() - 1, 0);
    }

    GlTextureData* Place(Texture* t, size_t pool, size_t layer) {
        pools_[pool].layers[layer] = t;
        auto data = std::make_unique<GlTextureData>();
        data->pool = pool;
        data->layer = layer;
        GlTextureData* placed = data.get();
        t->SetDeviceData(std::move(data));
        return placed;
    }

    // A pool with more layers (and one more slot in use): a new array texture with the present
    // layers uploaded again; batches using the old one go out first.
    void Grow(Pool& pool, int capacity) {
        Flush();
        GLuint name = 0;
        glGenTextures(1, &name);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D_ARRAY, name);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, pool.width, pool.height, capacity, 0,
                     glapi::kTexelFormat, glapi::kTexelType, nullptr);
        for (size_t l = 0; l < pool.layers.size(); ++l)
            if (Texture* t = pool.layers[l])
                glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, GLint(l), pool.width, pool.height, 1,
                                glapi::kTexelFormat, glapi::kTexelType, t->Argb());
        if (pool.name) glDeleteTextures(1, &pool.name);
        pool.name = name;
        pool.capacity = capacity;
        pool.layers.push_back(nullptr);
        boundTexture_ = name;
        applied_ = false;
    }

    GlTextureData* Upload(Texture* t) {
        MakeCurrent();
        GlTextureData* placed = Placed(t);
        if (!placed) placed = AssignLayer(t);
        const Pool& pool = pools_[placed->pool];
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D_ARRAY, pool.name);
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, GLint(placed->layer), t->Width(), t->Height(),
                        1, glapi::kTexelFormat, glapi::kTexelType, t->Argb());
        placed->version = t->Version();
        boundTexture_ = pool.name;
        return placed;
    }

    void Apply(const DrawKey& key) {
        if (!applied_ || key.program != current_.program) glUseProgram(key.program);
        if (key.array && (!applied_ || key.array != boundTexture_)) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D_ARRAY, key.array);
            boundTexture_ = key.array;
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
        const bool testDepth = key.depth && !key.flatZero;
        if (!applied_ || testDepth != (current_.depth && !current_.flatZero)) {
            if (testDepth) {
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
        if (flip_)
            glUniform4f(loc, 2.0f / p, 1.0f / p - 1.0f, -2.0f / p,
                        (float(height) - 0.5f) * 2.0f / p - 1.0f);
        else
            glUniform4f(loc, 2.0f / p, 1.0f / p - 1.0f, 2.0f / p, 1.0f / p - 1.0f);
    }

    // Sends every recorded batch, in order.
    void Flush() {
        if (commands_.empty()) return;
        MakeCurrent();
        ChooseTarget();
        BindTarget();
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(GlVertex)),
                     vertices_.data(), GL_STREAM_DRAW);
        for (const Command& c : commands_) {
            if (c.count == 0 || !c.key.program) continue;
            if (c.key.flatZero) {
                // Drawn without the depth test; its zeros join the depth buffer when a draw
                // needs them.
                deferredDepth_.insert(deferredDepth_.end(), vertices_.begin() + c.first,
                                      vertices_.begin() + c.first + c.count);
            } else if (c.key.depth) {
                NeedDepth();
                if (!deferredDepth_.empty()) WriteDeferredDepth();
            }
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

    // Writes depth 0 where the triangles drawn without the depth test lie (colour untouched), as
    // they would have.
    void WriteDeferredDepth() {
        const GLuint program = Program(kDiffuseOnly);
        glUseProgram(program);
        uint64_t& serial = transformSerials_[program];
        if (serial != transformSerial_) {
            SetTransform(program, height_);
            serial = transformSerial_;
        }
        glBindVertexArray(depthVao_);
        glBindBuffer(GL_ARRAY_BUFFER, depthVbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(deferredDepth_.size() * sizeof(GlVertex)),
                     deferredDepth_.data(), GL_STREAM_DRAW);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(deferredDepth_.size()));
        ++drawCalls_;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        deferredDepth_.clear();
        applied_ = false;
    }

    // Finds out on which side of the window's y axis this OpenGL puts the edges it includes, so
    // that the top-left rule of the back buffer comes out. Draws a square with edges exactly on
    // pixel centres (1, 1)-(3, 3): pixels 1 and 2 of each axis must be lit.
    void MatchFillRule() {
        GLuint fbo = 0, rb = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        const GLuint program = Program(kDiffuseOnly);
        bool ok = program != 0;
        bool xRight = true;
        for (int attempt = 0; ok && attempt < 2; ++attempt) {
            flipY_ = attempt == 1;
            flip_ = flipY_;
            const int savedViewport = viewportSize_;
            viewportSize_ = 8;
            uint32_t pixels[64] = {};
            ProbeSquare(program, 0, pixels);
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
        flip_ = flipY_;
    }

    // Finds out whether frames can be drawn straight into the window, which saves the copy of
    // every frame from the offscreen back buffer: the window's colour buffer must have 8 bits a
    // component (and alpha for A8R8G8B8, checked per back buffer), its back buffer must keep
    // what was drawn over a swap (ReadBack after Present reads it, frames that draw over the
    // last one see it), and with row 0 at the top one of two ways (the upper-left origin, or
    // y mirrored) must give the top-left fill rule, as MatchFillRule checks offscreen.
    void ProbeWindow() {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        const GLuint program = Program(kDiffuseOnly);
        if (dw < 8 || dh < 8 || !program) return;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        while (glGetError() != GL_NO_ERROR) {
        }
        const GLint red = glapi::WindowColorBits(GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
        const GLint green = glapi::WindowColorBits(GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
        const GLint blue = glapi::WindowColorBits(GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
        const GLint alpha = glapi::WindowColorBits(GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
        if (glGetError() != GL_NO_ERROR || red != 8 || green != 8 || blue != 8) return;
        const bool savedFlip = flip_;
        const int savedViewport = viewportSize_;
        viewportSize_ = 8;
        bool found = false;
        for (int attempt = 0; attempt < 2 && !found; ++attempt) {
            const bool upperLeft = attempt == 0;
            if (upperLeft && !glapi::HasUpperLeftOrigin()) continue;
            if (upperLeft) glapi::SetUpperLeftOrigin(true);
            flip_ = !upperLeft;
            // The square in the top left 8 x 8 pixels of the window.
            uint32_t pixels[64] = {};
            ProbeSquare(program, dh - 8, pixels);
            // Read rows go upwards; a window without alpha reads it as 255.
            auto lit = [&](int x, int y) { return (pixels[(7 - y) * 8 + x] & 0xFFFFFFu) != 0; };
            found = lit(1, 1) && lit(2, 2) && !lit(1, 3) && !lit(3, 1);
            if (found) {
                windowUpperLeft_ = upperLeft;
                windowFlip_ = !upperLeft;
            }
            if (upperLeft) glapi::SetUpperLeftOrigin(false);
        }
        viewportSize_ = savedViewport;
        flip_ = savedFlip;
        transformSerial_++;
        ResetGlStateCache();
        // Two frames of different colours, each read back after its swap (near black, as the
        // window's first frame is).
        bool kept = found;
        glViewport(0, 0, dw, dh);
        for (uint32_t k = 1; kept && k <= 2; ++k) {
            glClearColor(0, 0, float(k) / 255.0f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            SwapWindow();
            uint32_t pixel = 0;
            glReadPixels(dw / 2, dh / 2, 1, 1, glapi::kTexelFormat, glapi::kTexelType, &pixel);
            std::vector<uint32_t> argb{pixel};
            glapi::ToArgb(argb);
            kept = (argb[0] & 0xFFFFFFu) == k;
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        windowDrawable_ = kept && glGetError() == GL_NO_ERROR;
        windowAlpha_ = alpha == 8;
    }

    // The fill-rule probe: a white square with edges exactly on pixel centres (1, 1)-(3, 3), drawn
    // with `program` over clear black in the 8 x 8 pixels of the bound framebuffer from `row` up,
    // which are read into pixels (rows going up).
    void ProbeSquare(GLuint program, int row, uint32_t (&pixels)[64]) {
        glViewport(0, row, 8, 8);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        SetTransform(program, 8);
        auto corner = [](float x, float y) { return GlVertex{{x, y, 0, 1, 0xFFFFFFFFu, 0, 0}, 0}; };
        const GlVertex quad[6] = {corner(1, 1), corner(3, 1), corner(3, 3),
                                  corner(1, 1), corner(3, 3), corner(1, 3)};
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glReadPixels(0, row, 8, 8, glapi::kTexelFormat, glapi::kTexelType, pixels);
    }

    SDL_Window* window_;
    SDL_GLContext context_;
    UINT maxTextureSize_ = kMaxTextureSide;
    GLuint vertexShader_ = 0, vao_ = 0, vbo_ = 0;
    GLuint fbo_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
    int width_ = 0, height_ = 0, viewportSize_ = 1;
    // Offscreen, row 0 of the back buffer is OpenGL's top row (MatchFillRule decides).
    bool flipY_ = false;
    // What ProbeWindow found: frames can go into the window (with alpha, or without), and how
    // its rows are put top-down there.
    bool windowDrawable_ = false, windowAlpha_ = false;
    bool windowUpperLeft_ = false, windowFlip_ = false;
    // Drawing goes into the window now (else offscreen), and the transform mirrors y.
    bool direct_ = false, flip_ = false;
    // The target of the frame has been chosen (at its first clear, draw or present).
    bool targetChosen_ = false;
    // A draw tested depth since the last Reset: frames stay offscreen with the depth buffer.
    bool depthUsed_ = false;
    // The window's size at the last swap.
    int swappedWidth_ = 0, swappedHeight_ = 0;
    // A full clear of depth waits for the first draw that tests depth.
    bool depthClearPending_ = false;
    float depthClearZ_ = 1.0f;
    std::unordered_map<uint64_t, GLuint> programs_;
    std::vector<Pool> pools_;
    int maxLayers_ = 256;
    float layer_ = 0;
    std::vector<GlVertex> vertices_;
    // Triangles drawn with Z = 0 whose depth writes have not been made yet.
    std::vector<GlVertex> deferredDepth_;
    GLuint depthVao_ = 0, depthVbo_ = 0;
    DrawKey key_;
    ProgramSpec spec_;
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
    glapi::SetContextAttributes();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    glapi::ClearContextAttributes();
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
