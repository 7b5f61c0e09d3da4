// What the OpenGL device finds out by drawing once at set-up: how to put the back buffer's rows
// into a framebuffer so that OpenGL's fill rule gives the top-left rule, offscreen and in the
// window, and whether the window can hold the frames at all. Each probe draws a white square with
// edges exactly on pixel centres, (1, 1)-(3, 3), whose pixels 1 and 2 of each axis must be lit.
#pragma once

#include "d3d8/gl/GlApi.h"

#include <SDL.h>

namespace d3d8::detail {

// How the back buffer's rows (row 0 the top of the picture) lie in an OpenGL framebuffer, whose
// y grows upwards.
enum class GlRowOrder {
    // Row 0 is OpenGL's bottom row; the plain transform.
    BottomUp,
    // Row 0 is the top row; the transform mirrors y.
    TopDownMirrored,
    // Row 0 is the top row through the upper-left clip origin (glClipControl); the plain
    // transform.
    TopDownUpperLeftOrigin,
};

inline bool RowZeroAtTop(GlRowOrder rows) {
    return rows != GlRowOrder::BottomUp;
}

// What the window probe found.
struct GlWindowFacts {
    // Frames can be drawn straight into the window: its colour buffer has 8 bits a component, its
    // back buffer keeps what was drawn over a swap, and `rows` gives the top-left rule there.
    bool holdsFrames = false;
    // The window's colour buffer has 8 bits of alpha (which an A8R8G8B8 back buffer needs).
    bool alpha = false;
    // TopDownUpperLeftOrigin or TopDownMirrored, when it holds frames.
    GlRowOrder rows = GlRowOrder::BottomUp;
};

// The row order that gives the top-left rule in an offscreen framebuffer (BottomUp, or
// TopDownMirrored when only that does). `program` draws the diffuse colour.
GlRowOrder ProbeOffscreenRows(GLuint program);

// Whether and how frames can be drawn straight into the window, which saves the copy of every
// frame from the offscreen back buffer. The window must be the current framebuffer's; the probe
// swaps it and leaves its back buffer black.
GlWindowFacts ProbeWindow(SDL_Window* window, GLuint program);

} // namespace d3d8::detail
