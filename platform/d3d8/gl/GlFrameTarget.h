// Where the OpenGL device's frames go. The back buffer is an offscreen framebuffer (with the depth
// buffer), which Present copies into the window, scaled to fit. When the window can hold the back
// buffer exactly (WindowHolds), frames are drawn straight into the window instead, which saves
// that copy. Where a frame goes is chosen at its first clear, draw or present; when that changes,
// the pixels drawn so far move along.
#pragma once

#include "d3d8/D3D8.h"
#include "d3d8/gl/GlApi.h"
#include "d3d8/gl/GlProbes.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace d3d8::detail {

class GlContext;

class GlFrameTarget {
public:
    // Where the frame is drawn, and why.
    enum class Destination {
        // Offscreen: a new back buffer (creation, Reset) whose first frame has not begun.
        NewBackBuffer,
        // Offscreen: the window cannot hold this frame (WindowHolds).
        OffscreenWindowUnfit,
        // Offscreen until the next Reset: a draw tested depth, and the depth buffer is offscreen.
        OffscreenForDepth,
        // Straight into the window's back buffer.
        Window,
    };

    explicit GlFrameTarget(GlContext& context) : context_(context) {}
    ~GlFrameTarget();
    GlFrameTarget(const GlFrameTarget&) = delete;
    GlFrameTarget& operator=(const GlFrameTarget&) = delete;

    // Finds out how frames go offscreen and whether they can go into the window (at set-up, with
    // the program of the diffuse colour).
    void Probe(GLuint program);
    // Makes the back buffer (and the depth buffer) of `pp`, cleared; D3DERR_NOTAVAILABLE when
    // OpenGL cannot.
    HRESULT Make(const D3DPRESENT_PARAMETERS& pp);

    // At the first clear, draw or present of a frame: where the frame is drawn. Binds the target.
    void ChooseForFrame();
    // Binds the target's framebuffer and viewport.
    void Bind();
    // Before a draw tests depth or a rectangle clears it: drawing moves offscreen (where the depth
    // buffer is) for good, and the last full clear of depth is made.
    void UseDepth();
    // A full clear of depth, made when a draw first tests depth; most frames never do.
    void ClearDepthLater(float z);
    // Clears the colour and (with `depth`) the depth of the rectangles, of everything when
    // `count` is 0.
    void Clear(const D3DRECT* rects, DWORD count, bool colour, bool depth, D3DCOLOR color, float z);
    // Shows the frame in the window; the next frame chooses its target again.
    void Present();
    // The back buffer as ARGB, top row first.
    void ReadBack(std::vector<uint32_t>& argb);
    // Sets the transform of `program` (in use) for the target, unless it has it already.
    void SetTransformOf(GLuint program);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool HasDepthBuffer() const { return depthBuffer_ != 0; }

private:
    bool WindowHolds() const;
    // Draws into `d` from now on. Between the window and offscreen, the pixels move along when
    // the window has the back buffer's size, and the transform changes. True when it moved so.
    bool MoveTo(Destination d);
    GlRowOrder Rows() const;
    GLuint Framebuffer() const;
    void SwapWindow();
    void Delete();

    GlContext& context_;
    // What the probes found: how the rows go offscreen, and what the window can do.
    GlRowOrder offscreenRows_ = GlRowOrder::BottomUp;
    GlWindowFacts window_;
    // The window's size at the last swap.
    int swappedWidth_ = 0, swappedHeight_ = 0;

    GLuint fbo_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
    int width_ = 0, height_ = 0, viewportSize_ = 1;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    Destination destination_ = Destination::NewBackBuffer;
    // The destination has been chosen for the frame being drawn.
    bool chosenForFrame_ = false;
    // The depth of a full clear of depth that waits for the first draw that tests depth.
    std::optional<float> depthClear_;
    // Counts changes of the transform; which of them each program has.
    uint64_t transform_ = 1;
    std::unordered_map<GLuint, uint64_t> programTransforms_;
};

} // namespace d3d8::detail
