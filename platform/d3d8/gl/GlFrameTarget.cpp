/*
 * Holds the frame being drawn, either in the window's own back buffer or in an offscreen
 * framebuffer that Present copies to the window. ChooseForFrame settles the place once per frame,
 * and MoveTo carries the picture across when it changes. The depth buffer exists only offscreen,
 * so the first use of depth moves the frame there, and it stays there until Make. Row order can
 * differ between the two places, so clears, copies, read-backs and the programs' transforms all
 * ask Rows. Probe has to run before the first frame, as it finds out those row orders and whether
 * the window can be used.
 */
#include "d3d8/gl/GlFrameTarget.h"

#include "d3d8/DeviceBase.h"
#include "d3d8/DeviceRules.h"
#include "d3d8/gl/GlContext.h"
#include "d3d8/gl/GlPrograms.h"

#include <algorithm>
#include <cstddef>

namespace d3d8::detail {

// OpenGL maps a depth of 0..1 to 0..65535 in the GL_DEPTH_COMPONENT16 buffer.
static_assert(kDepthScale == 65535.0);

namespace {

// The smallest power of two not below v: 800 gives 1024, 1024 stays 1024 and 0 gives 1.
UINT NextPowerOfTwo(UINT v) {
    UINT p = 1;
    while (p < v) p <<= 1;
    return p;
}

} // namespace

GlFrameTarget::~GlFrameTarget() {
    Delete();
}

void GlFrameTarget::Probe(GLuint program) {
    offscreenRows_ = ProbeOffscreenRows(program);
    if (glapi::kMayDrawIntoWindow) {
        window_ = ProbeWindow(context_.Window(), program);
        // The probe swapped the window when it found it could hold frames.
        if (window_.holdsFrames)
            SDL_GL_GetDrawableSize(context_.Window(), &swappedWidth_, &swappedHeight_);
    }
    // The probe draws with the program and sets state directly, so transforms and cached state
    // from before it no longer count.
    ++transform_;
    context_.Forget();
}

HRESULT GlFrameTarget::Make(const D3DPRESENT_PARAMETERS& pp) {
    Delete();
    // A new back buffer starts offscreen; its first frame moves to the window if it fits.
    if (Rows() == GlRowOrder::TopDownUpperLeftOrigin) glapi::SetUpperLeftOrigin(false);
    // Changed only after the origin was reset above, because Rows answers for the old destination
    // until then.
    destination_ = Destination::NewBackBuffer;
    chosenForFrame_ = false;
    ++transform_;
    format_ = pp.BackBufferFormat;
    width_ = int(pp.BackBufferWidth);
    height_ = int(pp.BackBufferHeight);
    viewportSize_ = int(NextPowerOfTwo(UINT(std::max(width_, height_))));
    GLint maxRenderbuffer = 0, maxViewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    // The viewport is a square that covers the longer side, so an 800 x 600 back buffer needs a
    // viewport of 1024 and not just 800.
    if (width_ > maxRenderbuffer || height_ > maxRenderbuffer ||
        viewportSize_ > std::min(maxViewport[0], maxViewport[1]))
        return D3DERR_NOTAVAILABLE;
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &colorBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, format_ == D3DFMT_R5G6B5 ? GL_RGB565 : GL_RGBA8, width_,
                          height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
    if (pp.EnableAutoDepthStencil) {
        glGenRenderbuffers(1, &depthBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  depthBuffer_);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Delete();
        return D3DERR_NOTAVAILABLE;
    }
    glViewport(0, 0, viewportSize_, viewportSize_);
    // glClear obeys the scissor and the write masks, so they are opened before the new buffer is
    // cleared.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, format_ == D3DFMT_A8R8G8B8 ? 0.0f : 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    depthClear_.reset();
    // The new depth buffer holds nothing defined yet; UseDepth clears it to 1 before its first
    // use.
    if (depthBuffer_) depthClear_ = 1.0f;
    return D3D_OK;
}

void GlFrameTarget::ChooseForFrame() {
    if (chosenForFrame_) return;
    chosenForFrame_ = true;
    // Once a frame has needed depth, later frames stay offscreen too, which spares them a move in
    // mid-frame.
    if (destination_ != Destination::OffscreenForDepth)
        MoveTo(WindowHolds() ? Destination::Window : Destination::OffscreenWindowUnfit);
    Bind();
}

// OpenGL counts viewport y from the bottom. For a height of 600 and a viewport of 1024, y is -424
// in the upper-left case, which puts the viewport's top edge at 600, the top of the window;
// otherwise the viewport starts at 0.
void GlFrameTarget::Bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer());
    // With the upper-left origin the viewport's top edge is the window's.
    glViewport(0, Rows() == GlRowOrder::TopDownUpperLeftOrigin ? height_ - viewportSize_ : 0,
               viewportSize_, viewportSize_);
}

// Callers make sure there is a depth buffer. The move comes first because the window's framebuffer
// is not where depth is kept; the waiting clear, if there is one, is then made once and forgotten.
void GlFrameTarget::UseDepth() {
    if (MoveTo(Destination::OffscreenForDepth)) Bind();
    if (!depthClear_) return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glDepthMask(GL_TRUE);
    glapi::ClearDepth(*depthClear_);
    glClear(GL_DEPTH_BUFFER_BIT);
    depthClear_.reset();
}

void GlFrameTarget::ClearDepthLater(float z) {
    // A later full clear simply replaces the value, so several in a row cost one glClear at most.
    depthClear_ = z;
}

void GlFrameTarget::Clear(const D3DRECT* rects, DWORD count, bool colour, bool depth,
                          D3DCOLOR color, float z) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(float((color >> 16) & 255) / 255.0f, float((color >> 8) & 255) / 255.0f,
                 float(color & 255) / 255.0f, float(color >> 24) / 255.0f);
    glapi::ClearDepth(z);
    const GLbitfield mask =
        (colour ? GL_COLOR_BUFFER_BIT : 0u) | (depth ? GL_DEPTH_BUFFER_BIT : 0u);
    if (mask == 0) return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, Framebuffer());
    if (count == 0) {
        glClear(mask);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    for (DWORD k = 0; k < count; ++k) {
        // Rectangles are cut to the back buffer: x from -10 to 50 becomes 0 to 50. One that is
        // empty or lies wholly outside is skipped.
        const int x1 = std::clamp<int>(rects[k].x1, 0, width_);
        const int x2 = std::clamp<int>(rects[k].x2, 0, width_);
        const int y1 = std::clamp<int>(rects[k].y1, 0, height_);
        const int y2 = std::clamp<int>(rects[k].y2, 0, height_);
        if (x1 >= x2 || y1 >= y2) continue;
        // Scissor y counts from the bottom. With row 0 at the top and a height of 600, rows 100 to
        // 200 give y = 400 and a height of 100.
        glScissor(x1, RowZeroAtTop(Rows()) ? height_ - y2 : y1, x2 - x1, y2 - y1);
        glClear(mask);
    }
    // Drawing and blits obey the scissor too, and the rest of the code expects it to be off.
    glDisable(GL_SCISSOR_TEST);
}

void GlFrameTarget::Present() {
    // A frame without any draw or clear has not chosen its place yet. The flag is then dropped so
    // that the next frame chooses anew.
    ChooseForFrame();
    chosenForFrame_ = false;
    if (destination_ == Destination::Window) {
        // The frame is already in the window's back buffer.
        SwapWindow();
        return;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(context_.Window(), &dw, &dh);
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
    const bool topDown = RowZeroAtTop(offscreenRows_);
    const bool sameSize = box.w == width_ && box.h == height_;
    // Source row 0 goes to the destination edge given first. In a window 1024 high, a box at y 32
    // with height 960 has top = 992 and bottom = 32; when the offscreen rows run the other way the
    // two edges are exchanged, which flips the picture.
    glBlitFramebuffer(0, 0, width_, height_, box.x, topDown ? bottom : top, box.x + box.w,
                      topDown ? top : bottom, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
    SwapWindow();
    // The blit left the window bound for drawing and the viewport at its size.
    Bind();
}

void GlFrameTarget::ReadBack(std::vector<uint32_t>& argb) {
    argb.resize(size_t(width_) * size_t(height_));
    // In the window the back buffer of the last frame is still there (the probe saw to it).
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffer());
    glReadPixels(0, 0, width_, height_, glapi::kTexelFormat, glapi::kTexelType, argb.data());
    glapi::ToArgb(argb);
    // glReadPixels delivers the bottom row first, so the rows are exchanged in pairs when row 0 is
    // at the top. With 5 rows, 0 and 4 then 1 and 3 change places, and row 2 stays.
    if (RowZeroAtTop(Rows()))
        for (int y = 0; y < height_ / 2; ++y)
            std::swap_ranges(argb.begin() + ptrdiff_t(y) * width_,
                             argb.begin() + ptrdiff_t(y + 1) * width_,
                             argb.begin() + ptrdiff_t(height_ - 1 - y) * width_);
    // A format without alpha reads back as opaque.
    if (format_ != D3DFMT_A8R8G8B8)
        for (uint32_t& p : argb) p |= 0xFF000000u;
}

void GlFrameTarget::SetTransformOf(GLuint program) {
    // transform_ goes up whenever the size or the place of the frame may have changed. The number
    // kept per program shows whether it has the current transform, so it is sent again only after
    // a change.
    uint64_t& has = programTransforms_[program];
    if (has == transform_) return;
    SetTransform(program, viewportSize_, height_, Rows() == GlRowOrder::TopDownMirrored);
    has = transform_;
}

// Whether this frame can go straight into the window: the window holds frames (the probe found
// out) with the back buffer's colour bits, and it has the back buffer's size, also at the last
// swap: OpenGL may take a new size of the window only at a swap, and then gives the window a new
// back buffer.
bool GlFrameTarget::WindowHolds() const {
    if (!window_.holdsFrames) return false;
    // An R5G6B5 back buffer stays offscreen, and one with alpha needs a window that has alpha.
    if (format_ != D3DFMT_X8R8G8B8 && !(format_ == D3DFMT_A8R8G8B8 && window_.alpha)) return false;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(context_.Window(), &dw, &dh);
    return dw == width_ && dh == height_ && dw == swappedWidth_ && dh == swappedHeight_;
}

bool GlFrameTarget::MoveTo(Destination d) {
    const bool fromWindow = destination_ == Destination::Window;
    const bool toWindow = d == Destination::Window;
    // The old row order and framebuffer are read before destination_ changes, because both answers
    // depend on it.
    const GlRowOrder from = Rows();
    const GLuint source = Framebuffer();
    destination_ = d;
    // Going from one offscreen destination to another changes just the label: nothing is copied,
    // and the caller learns that no new binding is needed.
    if (fromWindow == toWindow) return false;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(context_.Window(), &dw, &dh);
    // The picture is copied only while the window has the back buffer's size, flipped if the two
    // row orders differ.
    if (dw == width_ && dh == height_) {
        const bool same = RowZeroAtTop(Rows()) == RowZeroAtTop(from);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, Framebuffer());
        glBlitFramebuffer(0, 0, width_, height_, 0, same ? 0 : height_, width_, same ? height_ : 0,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // The clip origin is context-wide, so it has to follow the frame into the window and back out.
    if (window_.rows == GlRowOrder::TopDownUpperLeftOrigin) glapi::SetUpperLeftOrigin(toWindow);
    ++transform_;
    return true;
}

GlRowOrder GlFrameTarget::Rows() const {
    return destination_ == Destination::Window ? window_.rows : offscreenRows_;
}

GLuint GlFrameTarget::Framebuffer() const {
    return destination_ == Destination::Window ? 0 : fbo_;
}

void GlFrameTarget::SwapWindow() {
    SDL_GL_SwapWindow(context_.Window());
    // WindowHolds compares the window with the size noted here, so all swaps of a presented frame
    // go through this method.
    SDL_GL_GetDrawableSize(context_.Window(), &swappedWidth_, &swappedHeight_);
}

void GlFrameTarget::Delete() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colorBuffer_) glDeleteRenderbuffers(1, &colorBuffer_);
    if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
    // Zeroed names make a second call harmless: Make, its failure path and the destructor all come
    // here.
    fbo_ = colorBuffer_ = depthBuffer_ = 0;
}

} // namespace d3d8::detail
