// The OpenGL device's shaders: what a vertex carries to them, their transform, the stage-0 set-up
// a fragment shader is made for, their text (whose constants come from DeviceRules.h) and the
// programs made from it, kept for reuse.
#pragma once

#include "d3d8/DeviceBase.h"
#include "d3d8/gl/GlApi.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace d3d8::detail {

class GlContext;

// What the batches send per vertex: the device's vertex and the texture's layer in its array
// texture.
struct GlVertex {
    Vertex v;
    float layer;
};

// The attributes of GlVertex in the bound vertex array and buffer.
void SetVertexLayout();

// Sets the transform of `program`, which must be in use: back-buffer pixels to a square viewport
// of `viewportSize` pixels (a power of two, which keeps the mapping exact), pixel centres at
// integers to OpenGL's at half-integers. `mirrored` puts row 0 at the top of a framebuffer of
// `height` rows.
void SetTransform(GLuint program, int viewportSize, int height, bool mirrored);

// The stage-0 set-up a fragment shader is made for. With `skipClear`, fragments whose alpha comes
// out 0 are dropped: under source-alpha blending they leave the target as it is anyway.
struct GlProgramVariant {
    bool textured = false;
    DWORD colorOp = 0, colorArg1 = 0, colorArg2 = 0, alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
    bool skipClear = false;
};

// The diffuse colour alone (the fill-rule probes, depth writes).
inline constexpr GlProgramVariant kDiffuseOnly{
    false,         D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2,
    D3DTA_TEXTURE, D3DTA_DIFFUSE,     false};

// `v` as a GLSL float literal in its exact decimal form; `v` must be a float exactly.
std::string GlslFloat(double v);

// The shaders' whole text, prelude included.
std::string VertexShaderText();
std::string FragmentShaderText(const GlProgramVariant& variant);

// The programs of every stage-0 set-up drawn so far, all sharing one vertex shader.
class GlPrograms {
public:
    explicit GlPrograms(GlContext& context) : context_(context) {}
    ~GlPrograms();
    GlPrograms(const GlPrograms&) = delete;
    GlPrograms& operator=(const GlPrograms&) = delete;

    // Compiles the vertex shader; false when it does not compile.
    bool SetUp();
    // The program for `variant`, made at its first use (and then left in use); 0 when it does not
    // compile or link, which it never will.
    GLuint Get(const GlProgramVariant& variant);

private:
    GlContext& context_;
    GLuint vertexShader_ = 0;
    std::unordered_map<uint64_t, GLuint> programs_;
};

} // namespace d3d8::detail
