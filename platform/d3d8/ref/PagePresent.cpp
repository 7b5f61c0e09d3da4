#include "d3d8/ref/PagePresent.h"

namespace d3d8::detail {

// On the desktop frames go to a window.
bool PresentOnPage(const uint8_t*, int, int, int, std::vector<uint32_t>&) {
    return false;
}

} // namespace d3d8::detail
