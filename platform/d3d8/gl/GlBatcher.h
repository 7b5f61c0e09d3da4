// The OpenGL device's batching: consecutive triangle fans that share a texture array, a program,
// blending and the depth test are collected and sent as one draw. Batches go out in call order,
// before anything they depend on changes (a state, a texture's texels, a clear, Present, a
// read-back).
#pragma once

#include "d3d8/DeviceBase.h"
#include "d3d8/gl/GlApi.h"
#include "d3d8/gl/GlPrograms.h"

#include <cstdint>
#include <vector>

namespace d3d8::detail {

class GlContext;
class GlFrameTarget;

// Everything a batch of triangles shares.
struct GlDrawKey {
    GLuint array = 0; // the texture's array texture, 0 without texture
    GLuint program = 0;
    bool blend = false;
    GLenum srcBlend = GL_ONE, destBlend = GL_ZERO;
    bool depth = false;
    // Every vertex has Z = 0: less-or-equal always passes, and the depth writes can wait.
    bool flatZero = false;
    bool operator==(const GlDrawKey&) const = default;
};

// What the device's state gives the triangles drawn next: their key, the stage-0 set-up of its
// program, and the bound texture's layer in its array.
struct GlDrawState {
    GlDrawKey key;
    GlProgramVariant variant;
    float layer = 0;
};

class GlBatcher {
public:
    // Where the key of the next triangles comes from, asked when the state may have changed.
    class StateSource {
    public:
        virtual GlDrawState CurrentDrawState() = 0;

    protected:
        ~StateSource() = default;
    };

    GlBatcher(GlContext& context, GlPrograms& programs, GlFrameTarget& target, StateSource& source)
        : context_(context), programs_(programs), target_(target), source_(source) {}
    ~GlBatcher();
    GlBatcher(const GlBatcher&) = delete;
    GlBatcher& operator=(const GlBatcher&) = delete;

    // Makes the vertex arrays and buffers.
    void SetUp();

    // A state the key depends on is about to change.
    void StateWillChange() { keyStale_ = true; }
    // Records a triangle fan of `count` vertices (culled by `cull`, a D3DCULL value).
    void AddFan(const Vertex* v, int count, DWORD cull);
    // Sends every recorded batch, in order.
    void Flush();
    // Before a rectangle clears depth (and a draw tests it): see GlFrameTarget::UseDepth; the
    // depth writes that wait are made too.
    void PrepareDepth();
    // A full clear of depth drops the depth writes that wait.
    void DropDeferredDepth() { deferredDepth_.clear(); }

    // OpenGL draw calls sent so far.
    uint64_t DrawCalls() const { return drawCalls_; }

private:
    struct Command {
        GlDrawKey key;
        GLint first;
        GLsizei count;
    };

    void Apply(const GlDrawKey& key);
    void WriteDeferredDepth();

    GlContext& context_;
    GlPrograms& programs_;
    GlFrameTarget& target_;
    StateSource& source_;
    GLuint vao_ = 0, vbo_ = 0, depthVao_ = 0, depthVbo_ = 0;
    // The key of the triangles drawn next is to be asked for again.
    bool keyStale_ = true;
    GlDrawState state_;
    std::vector<GlVertex> vertices_;
    std::vector<Command> commands_;
    // Triangles drawn with Z = 0 whose depth writes have not been made yet.
    std::vector<GlVertex> deferredDepth_;
    uint64_t drawCalls_ = 0;
};

} // namespace d3d8::detail
