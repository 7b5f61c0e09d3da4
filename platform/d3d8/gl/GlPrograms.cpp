/*
 * Turns a stage-0 set-up into a linked OpenGL program, and supplies the vertex attributes and the
 * transform that such programs read. The one vertex shader must be compiled by SetUp before Get is
 * called, since Get attaches it to each program it links. Get packs the variant into a key, and on
 * a miss has FragmentShaderText write the GLSL, with OpExpression giving the colour and alpha
 * terms. Results stay in programs_ until the destructor, which makes GL calls and so needs the
 * context.
 */
#include "d3d8/gl/GlPrograms.h"

#include "d3d8/DeviceRules.h"
#include "d3d8/gl/GlContext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

namespace d3d8::detail {

namespace {

// The stage-0 operations on colours in 0..1. The products round to 8 bits when OpenGL writes them,
// which gives round(ModulateScale(op) * a * b / 255) as on the reference device.
std::string OpExpression(DWORD op, const std::string& a1, const std::string& a2,
                         const std::string& diffuse) {
    // Any operation not listed falls back to the diffuse colour.
    switch (op) {
    case D3DTOP_SELECTARG1:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X: {
        // With scale 1 a product of two values in 0..1 cannot leave that range, so only larger
        // scales need the min: 0.8 * 0.9 * 2 = 1.44 becomes 1.0.
        const int scale = ModulateScale(op);
        if (scale == 1) return a1 + " * " + a2;
        return "min(" + a1 + " * " + a2 + " * " + GlslFloat(scale) + ", 1.0)";
    }
    default:
        return diffuse;
    }
}

// Returns 0 after logging when compilation fails; otherwise the caller owns the shader.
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

} // namespace

void SetVertexLayout() {
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glEnableVertexAttribArray(3);
    // With a buffer bound to GL_ARRAY_BUFFER, OpenGL takes the pointer argument as a byte offset
    // into it, so the vertex buffer must be bound before this runs.
    const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                          at(offsetof(GlVertex, v) + offsetof(Vertex, x)));
    glVertexAttribPointer(1, glapi::kColorAttributeSize, GL_UNSIGNED_BYTE, GL_TRUE,
                          sizeof(GlVertex), at(offsetof(GlVertex, v) + offsetof(Vertex, color)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                          at(offsetof(GlVertex, v) + offsetof(Vertex, u)));
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(GlVertex),
                          at(offsetof(GlVertex, layer)));
}

void SetTransform(GLuint program, int viewportSize, int height, bool mirrored) {
    // With viewportSize 8, x = 1 gives 0.25 + 0.125 - 1 = -0.625, which the viewport maps to 1.5,
    // the centre of pixel 1. Mirrored with height 6, y = 0 gives 5.5 * 0.25 - 1 = 0.375, which
    // lands at 5.5, the centre of the top row.
    const float p = float(viewportSize);
    const GLint loc = glGetUniformLocation(program, "uTransform");
    if (mirrored)
        glUniform4f(loc, 2.0f / p, 1.0f / p - 1.0f, -2.0f / p,
                    (float(height) - 0.5f) * 2.0f / p - 1.0f);
    else
        glUniform4f(loc, 2.0f / p, 1.0f / p - 1.0f, 2.0f / p, 1.0f / p - 1.0f);
}

std::string GlslFloat(double v) {
    // A float is m * 2^e with an integer m of 24 bits, so its decimal form ends after at most
    // 24 - e digits; printed with that many (and the trailing zeros dropped) it is exact.
    int exponent = 0;
    std::frexp(v, &exponent);
    char text[256];
    // At least one decimal is printed, so there is always a point: it makes the literal a float
    // and stops the loop below from eating the zeros of a whole number. 2.0 prints with 22
    // decimals and is cut back to "2.0".
    std::snprintf(text, sizeof text, "%.*f", std::clamp(24 - exponent, 1, 160), v);
    std::string s = text;
    while (s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
}

std::string VertexShaderText() {
    static_assert(double(float(kTexelNudge)) == kTexelNudge);
    // Depth goes from Direct3D's 0..1 to OpenGL's -1..1, and w is fixed at 1, so colours and
    // coordinates interpolate linearly on the screen. Adding 0.5 before int() rounds the layer to
    // the nearest whole number.
    return glapi::ShaderSource(R"(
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
    // The nudge of the rules, so that exact texel boundaries sample as on the reference device.
    vUV = aUV + )" + GlslFloat(kTexelNudge) +
                               R"(;
    vLayer = int(aLayer + 0.5);
}
)");
}

std::string FragmentShaderText(const GlProgramVariant& p) {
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
    // Half an 8-bit step: alpha below it would be written as 0, while 1/255 is kept.
    if (p.skipClear) s += "    if (fragColor.a < 0.5 / 255.0) discard;\n";
    s += "}\n";
    return s;
}

GlPrograms::~GlPrograms() {
    // Programs that failed are stored as 0, which glDeleteProgram ignores.
    for (auto& [key, program] : programs_) glDeleteProgram(program);
    if (vertexShader_) glDeleteShader(vertexShader_);
}

bool GlPrograms::SetUp() {
    vertexShader_ = Compile(GL_VERTEX_SHADER, VertexShaderText());
    return vertexShader_ != 0;
}

GLuint GlPrograms::Get(const GlProgramVariant& p) {
    // Arguments other than the texture all read the diffuse colour at stage 0.
    auto argBit = [](DWORD a) { return a == D3DTA_TEXTURE ? 1u : 0u; };
    // The fields do not overlap: argument bits 0-3, alphaOp 24-31, colorOp 32-39, textured 40,
    // skipClear 41. kDiffuseOnly gives 0x30300000A.
    const uint64_t key = (uint64_t(p.skipClear) << 41) | (uint64_t(p.textured) << 40) |
                         (uint64_t(p.colorOp & 0xFF) << 32) | (uint64_t(p.alphaOp & 0xFF) << 24) |
                         (argBit(p.colorArg1) << 3) | (argBit(p.colorArg2) << 2) |
                         (argBit(p.alphaArg1) << 1) | argBit(p.alphaArg2);
    auto it = programs_.find(key);
    // A hit does not put the program in use; the caller must do that. It may also be a remembered
    // 0.
    if (it != programs_.end()) return it->second;
    GLuint program = 0;
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, FragmentShaderText(p));
    if (fs) {
        program = glCreateProgram();
        glAttachShader(program, vertexShader_);
        glAttachShader(program, fs);
        glLinkProgram(program);
        // The shader is only marked for deletion while attached; it goes when the program does.
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program);
            program = 0;
        } else {
            // glUniform1i acts on the program in use. The sampler setting stays with the program,
            // so hits need not repeat it; an untextured variant may have no such uniform, and
            // location -1 is ignored.
            context_.UseProgram(program);
            glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
        }
    }
    // Failures are stored too, so a variant that does not build is not compiled again on each
    // call.
    programs_[key] = program;
    return program;
}

} // namespace d3d8::detail
