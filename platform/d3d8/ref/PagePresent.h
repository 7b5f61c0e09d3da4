// Showing a finished frame on the browser page's canvas directly, without SDL's window surface
// (a conversion to the surface's layout, a copy into JavaScript, then a loop over every pixel).
#pragma once

#include <cstdint>
#include <vector>

namespace d3d8::detail {

// Shows `width` x `height` 32-bit pixels (0xAARRGGBB words, rows `pitch` bytes apart, the fourth
// byte ignored) on the page's canvas when it has that size. False, showing nothing, when this
// build has no page or the canvas is of another size: the caller then shows the frame its own way.
// `scratch` keeps the converted pixels between frames.
bool PresentOnPage(const uint8_t* pixels, int width, int height, int pitch,
                   std::vector<uint32_t>& scratch);

} // namespace d3d8::detail
