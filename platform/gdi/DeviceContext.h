// Memory device contexts and the DIB sections they draw into: what a context holds (its bitmap,
// font, colours, background mode and text alignment) and the pixels of a bitmap.
#pragma once

#include "gdi/Gdi.h"

#include <cstddef>
#include <cstdint>

namespace gdi {

struct FontImpl;

constexpr int kLogPixels = 96; // LOGPIXELSX and LOGPIXELSY

struct BitmapImpl final : GdiBitmap {
    int width = 0;
    int height = 0;
    bool topDown = true;
    uint8_t* bits = nullptr; // calloc'd, so the surface starts black
    GdiDC* selectedInto = nullptr;

    ~BitmapImpl() override;
    uint8_t* Pixel(int64_t x, int64_t y) {
        const int64_t row = topDown ? y : height - 1 - y;
        return bits +
               (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    }
};

struct DCImpl final : GdiDC {
    BitmapImpl* bitmap = nullptr;
    FontImpl* font = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP;
};

// The context behind a live handle; nullptr for a stale or foreign one.
DCImpl* AsDC(HDC hdc);

} // namespace gdi
