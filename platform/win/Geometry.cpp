// Rectangles, as the window system computes them: right and bottom edges are outside, so
// rectangles that only touch do not overlap.
#include "win/Windows.h"

#include <algorithm>

namespace win {

BOOL IntersectRect(TRect& dst, const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    if (r.Left >= r.Right || r.Top >= r.Bottom) {
        dst = TRect{};
        return FALSE;
    }
    dst = r;
    return TRUE;
}

BOOL IsRectEmpty(const TRect& r) {
    return (r.Right <= r.Left || r.Bottom <= r.Top) ? TRUE : FALSE;
}

} // namespace win
