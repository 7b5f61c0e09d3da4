#include "d3d8/ref/PagePresent.h"

#include <emscripten.h>

// (EM_JS functions are C functions the page's script supplies: they live outside namespaces.)
// Puts `width` x `height` RGBA pixels at `rgba` on the canvas; 0 when the canvas is of another
// size or has no 2D context. An ImageData over the heap itself saves a copy; it is made again when
// the heap grows (a new buffer). A shared heap (a threaded build) cannot back an ImageData, so
// there the pixels are copied into one.
// clang-format off
EM_JS(int, zarvo_put_rgba_on_canvas, (const uint8_t* rgba, int width, int height), {
    var canvas = Module.canvas;
    if (!canvas || canvas.width != width || canvas.height != height) return 0;
    var page = Module.zarvoPage;
    if (!page || page.width != width || page.height != height || page.at != rgba ||
        page.buffer !== HEAPU8.buffer) {
        var context = canvas.getContext('2d');
        if (!context) return 0;
        var shared = typeof SharedArrayBuffer !== 'undefined' &&
                     HEAPU8.buffer instanceof SharedArrayBuffer;
        var image = shared ? new ImageData(width, height)
                           : new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba,
                                                                 width * height * 4),
                                           width, height);
        page = Module.zarvoPage = { context: context, image: image, shared: shared, width: width,
                                    height: height, at: rgba, buffer: HEAPU8.buffer };
    }
    if (page.shared) page.image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
    page.context.putImageData(page.image, 0, 0);
    return 1;
});

EM_JS(int, zarvo_canvas_has_size, (int width, int height), {
    return Module.canvas && Module.canvas.width == width && Module.canvas.height == height ? 1 : 0;
});
// clang-format on

namespace d3d8::detail {

bool PresentOnPage(const uint8_t* pixels, int width, int height, int pitch,
                   std::vector<uint32_t>& scratch) {
    if (!zarvo_canvas_has_size(width, height)) return false;
    scratch.resize(size_t(width) * size_t(height));
    uint32_t* out = scratch.data();
    // 0xAARRGGBB to the canvas's bytes R, G, B, A (a little-endian 0xAABBGGRR), opaque.
    for (int y = 0; y < height; ++y, out += width) {
        const auto* row = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * size_t(pitch));
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            out[x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
        }
    }
    return zarvo_put_rgba_on_canvas(reinterpret_cast<const uint8_t*>(scratch.data()), width,
                                    height) != 0;
}

} // namespace d3d8::detail
