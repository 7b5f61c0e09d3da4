/*
 * Collects triangle fans as triangle lists and sends them later, with one draw call for a run of
 * triangles whose keys are equal. AddFan gets a key from the state source, culls on the CPU and
 * appends to vertices_ and commands_; Flush uploads the vertices at once and walks the commands in
 * order. Fans wholly at Z = 0 are drawn without the depth test and kept in deferredDepth_ until
 * PrepareDepth writes them. Flush needs SetUp to have run first.
 */
#include "d3d8/gl/GlBatcher.h"

#include "d3d8/DeviceRules.h"
#include "d3d8/gl/GlContext.h"
#include "d3d8/gl/GlFrameTarget.h"

#include <cmath>

namespace d3d8::detail {

GlBatcher::~GlBatcher() {
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteBuffers(1, &depthVbo_);
    glDeleteVertexArrays(1, &depthVao_);
}

void GlBatcher::SetUp() {
    glGenVertexArrays(1, &depthVao_);
    glGenBuffers(1, &depthVbo_);
    glBindVertexArray(depthVao_);
    glBindBuffer(GL_ARRAY_BUFFER, depthVbo_);
    // A vertex array remembers the buffer that is bound while its attributes are set, so both are
    // bound before the layout.
    SetVertexLayout();
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    SetVertexLayout();
}

void GlBatcher::AddFan(const Vertex* v, int count, DWORD cull) {
    bool flatZero = true;
    for (int k = 0; k < count; ++k) flatZero = flatZero && v[k].z == 0.0f;
    if (keyStale_ || commands_.empty() || commands_.back().key.flatZero != flatZero) {
        if (keyStale_ || commands_.empty()) {
            state_ = source_.CurrentDrawState();
            // Cleared after the call, not before: the device gives its texture pools a callback to
            // Flush, and a flush during the call would set it again.
            keyStale_ = false;
        }
        GlDrawKey key = state_.key;
        key.flatZero = key.depth && flatZero;
        // Without a depth test to make, transparent fragments need no blending.
        if (key.blend && key.srcBlend == GL_SRC_ALPHA && key.destBlend == GL_ONE_MINUS_SRC_ALPHA &&
            (!key.depth || key.flatZero)) {
            // With these factors a source alpha of 0 leaves the pixel as it was. Under a real
            // depth test a skipped fragment would lose its depth write too; flat zero triangles
            // get theirs later from WriteDeferredDepth.
            GlProgramVariant variant = state_.variant;
            variant.skipClear = true;
            key.program = programs_.Get(variant);
        }
        if (commands_.empty() || !(commands_.back().key == key))
            commands_.push_back({key, GLint(vertices_.size()), 0});
    }
    // Triangles of no area (on the rules' grid of positions) or facing away are left out.
    auto snap = [](float f) { return std::llrint(double(f) * double(kSubpixels)); };
    const int64_t x0 = snap(v[0].x), y0 = snap(v[0].y);
    for (int k = 1; k + 1 < count; ++k) {
        const Vertex& b = v[k];
        const Vertex& c = v[k + 1];
        if (!std::isfinite(v[0].x + v[0].y + b.x + b.y + c.x + c.y)) continue;
        // Twice the signed area, with y pointing down. For (0,0), (1,0), (0,1) it is positive,
        // which is clockwise on screen: D3DCULL_CCW keeps the triangle and D3DCULL_CW drops it.
        const int64_t area =
            (snap(b.x) - x0) * (snap(c.y) - y0) - (snap(b.y) - y0) * (snap(c.x) - x0);
        if (area == 0 || (cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0))
            continue;
        vertices_.push_back({v[0], state_.layer});
        vertices_.push_back({b, state_.layer});
        vertices_.push_back({c, state_.layer});
        commands_.back().count += 3;
    }
}

void GlBatcher::Flush() {
    if (commands_.empty()) return;
    context_.MakeCurrent();
    target_.ChooseForFrame();
    target_.Bind();
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(GlVertex)), vertices_.data(),
                 GL_STREAM_DRAW);
    for (const Command& c : commands_) {
        // A batch is left with count 0 when all its triangles were culled.
        if (c.count == 0 || !c.key.program) continue;
        if (c.key.flatZero) {
            // Drawn without the depth test; its zeros join the depth buffer when a draw needs
            // them.
            deferredDepth_.insert(deferredDepth_.end(), vertices_.begin() + c.first,
                                  vertices_.begin() + c.first + c.count);
        } else if (c.key.depth) {
            PrepareDepth();
        }
        Apply(c.key);
        // Set after PrepareDepth, which may have moved the frame offscreen and so changed the
        // transform.
        target_.SetTransformOf(c.key.program);
        glDrawArrays(GL_TRIANGLES, c.first, c.count);
        ++drawCalls_;
    }
    commands_.clear();
    vertices_.clear();
    keyStale_ = true;
}

void GlBatcher::PrepareDepth() {
    // The pending clear is made first, or it would wipe the zeros written after it.
    target_.UseDepth();
    if (!deferredDepth_.empty()) WriteDeferredDepth();
}

void GlBatcher::Apply(const GlDrawKey& key) {
    context_.UseProgram(key.program);
    if (key.array) context_.BindArrayTexture(key.array);
    context_.SetBlend(key.blend, key.srcBlend, key.destBlend);
    context_.SetDepthTest(key.depth && !key.flatZero);
}

// Writes depth 0 where the triangles drawn without the depth test lie (colour untouched), as they
// would have.
void GlBatcher::WriteDeferredDepth() {
    const GLuint program = programs_.Get(kDiffuseOnly);
    context_.UseProgram(program);
    target_.SetTransformOf(program);
    glBindVertexArray(depthVao_);
    glBindBuffer(GL_ARRAY_BUFFER, depthVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(deferredDepth_.size() * sizeof(GlVertex)),
                 deferredDepth_.data(), GL_STREAM_DRAW);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    context_.SetDepthTest(true);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(deferredDepth_.size()));
    ++drawCalls_;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Put back by hand: SetDepthTest sends the function only when it turns the test on, and the
    // cache already says it is on.
    glDepthFunc(GL_LEQUAL);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    deferredDepth_.clear();
}

} // namespace d3d8::detail
