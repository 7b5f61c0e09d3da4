/*
 * Fills postponed depth-0 rectangles into the depth buffer row by row, edges included.
 */
#include "d3d8/ref/RasterTarget.h"

#include <algorithm>

namespace d3d8::detail {

// Nothing is clipped here: r must already lie inside the target.
void WriteZeroRect(const RasterTarget& target, const ZeroRect& r) {
    if (target.depth)
        for (int y = r.top; y <= r.bottom; ++y)
            std::fill_n(target.depth + size_t(y) * size_t(target.width) + size_t(r.left),
                        size_t(r.right - r.left + 1), uint16_t(0));
}

void WriteZeroDepth(const RasterTarget& target, std::vector<ZeroRect>& rects) {
    for (const ZeroRect& r : rects) WriteZeroRect(target, r);
    // Emptied so that a later call cannot zero depths written since.
    rects.clear();
}

} // namespace d3d8::detail
