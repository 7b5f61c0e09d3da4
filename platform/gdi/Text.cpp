// Text on a memory device context: measuring with the selected font, its metrics and face name,
// and drawing it into the selected bitmap.
#include "gdi/DeviceContext.h"
#include "gdi/Font.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace gdi {
namespace {

// Saturates instead of wrapping: a sum beyond the range of LONG comes back as its nearest limit.
LONG ClampToLong(int64_t v) {
    return static_cast<LONG>(
        std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Rectangles in 64 bits, so that positions far off the surface cannot overflow.
struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    // Right and bottom are exclusive, so touching edges count as empty. Intersect returns an
    // inverted box for disjoint inputs, which this test catches too.
    bool Empty() const { return right <= left || bottom <= top; }
};

Box Intersect(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

Box ToBox(const RECT& r) {
    return {r.Left, r.Top, r.Right, r.Bottom};
}

FontImpl* SelectedFont(HDC hdc) {
    DCImpl* dc = AsDC(hdc);
    return dc ? dc->font : nullptr;
}

void Fill(BitmapImpl& dib, const Box& box, COLORREF color) {
    // Limiting the box to the bitmap here lets callers pass one of any size or position; Pixel is
    // reached only for coordinates inside.
    const Box b = Intersect(box, Box{0, 0, dib.width, dib.height});
    if (b.Empty()) return;
    // A COLORREF has red in its low byte, while the surface stores blue, green, red, zero. Pure
    // red, 0x0000FF, is written as 0, 0, 255, 0.
    const uint8_t pixel[4] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                              static_cast<uint8_t>(color), 0};
    for (int64_t y = b.top; y < b.bottom; ++y) {
        uint8_t* p = dib.Pixel(b.left, y);
        for (int64_t x = b.left; x < b.right; ++x, p += 4) std::memcpy(p, pixel, 4);
    }
}

// Blends a rendered glyph whose top-left pixel lands at (left, top) over the surface.
void Blend(BitmapImpl& dib, const Box& clip, const FT_Bitmap& glyph, int64_t left, int64_t top,
           COLORREF color) {
    const bool mono = glyph.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!mono && glyph.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    // The minimum of 2 keeps the divisor levels - 1 below from being zero. With 256 grays the
    // divisor is 255, so coverage values pass through unchanged.
    const unsigned levels = mono ? 2u : std::max(2u, unsigned{glyph.num_grays});
    const unsigned fg[3] = {(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF};
    const int64_t rows = glyph.rows;
    const int64_t width = glyph.width;
    // Visible glyph columns, relative to the glyph: with left at -5 and the clip starting at 0,
    // drawing starts at column 5.
    const int64_t c0 = std::max<int64_t>(0, clip.left - left);
    const int64_t c1 = std::min<int64_t>(width, clip.right - left);
    for (int64_t r = std::max<int64_t>(0, clip.top - top); r < rows && top + r < clip.bottom; ++r) {
        const int64_t pitch = glyph.pitch;
        // With a negative pitch the rows are read as stored bottom first: of 10 rows, r = 0 takes
        // the last one in memory.
        const uint8_t* line = glyph.buffer + (pitch >= 0 ? r * pitch : (rows - 1 - r) * -pitch);
        for (int64_t col = c0; col < c1; ++col) {
            unsigned a;
            if (mono) {
                // The leftmost pixel is the highest bit, so column 10 is bit 0x20 of byte 1.
                a = (line[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
            } else {
                a = line[col] * 255u / (levels - 1);
                a = std::min(a, 255u);
            }
            if (a == 0) continue;
            uint8_t* p = dib.Pixel(left + col, top + r);
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>((fg[k] * a + p[k] * (255 - a) + 127) / 255);
            p[3] = 0;
        }
    }
}

// Draws the glyph of byte c with its origin on the baseline at (penX, baseline).
void DrawGlyph(FontImpl& font, BitmapImpl& dib, const Box& clip, unsigned char c, int64_t penX,
               int64_t baseline, COLORREF color) {
    // Loading fills the face's one glyph slot, which the next load overwrites, so the outline and
    // bitmap must be used before another glyph is loaded.
    if (!LoadGlyph(font, c)) return;
    FT_GlyphSlot slot = font.face->glyph;
    // Skip rendering glyphs that lie wholly outside the clip (cheap for huge fonts off-surface).
    FT_BBox cbox;
    FT_Outline_Get_CBox(&slot->outline, &cbox);
    // The outline box is in 1/64 pixels with y upwards, the surface has y downwards, so yMax gives
    // the top edge. Minimums round down and maximums up, plus one pixel of margin: yMax 650 rounds
    // up to 11, and the top is baseline - 12.
    const Box ink{penX + (cbox.xMin >> 6) - 1, baseline - ((cbox.yMax + 63) >> 6) - 1,
                  penX + ((cbox.xMax + 63) >> 6) + 1, baseline - (cbox.yMin >> 6) + 1};
    if (Intersect(ink, clip).Empty()) return;
    if (FT_Render_Glyph(slot, font.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return;
    Blend(dib, clip, slot->bitmap, penX + slot->bitmap_left, baseline - slot->bitmap_top, color);
}

} // namespace

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size) {
    FontImpl* font = SelectedFont(hdc);
    // A null text is accepted when count is 0; the result is then width 0 and the font's full
    // height.
    if (!font || !size || count < 0 || (count > 0 && !text)) return FALSE;
    int64_t width = 0;
    // The cast keeps bytes from 0x80 up positive where char is signed.
    for (int i = 0; i < count; ++i) width += Advance(*font, static_cast<unsigned char>(text[i]));
    size->cx = ClampToLong(width);
    size->cy = ClampToLong(font->Height());
    return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics) {
    FontImpl* font = SelectedFont(hdc);
    if (!font || !metrics) return FALSE;
    TEXTMETRICA tm;
    tm.tmHeight = ClampToLong(font->Height());
    tm.tmAscent = ClampToLong(font->ascent);
    tm.tmDescent = ClampToLong(font->descent);
    // The part of the height beyond the em: height 19 with em 16 gives 3, and a height below the
    // em gives 0.
    tm.tmInternalLeading = ClampToLong(std::max<int64_t>(0, font->Height() - font->em));
    tm.tmExternalLeading = ClampToLong(font->externalLeading);
    tm.tmAveCharWidth = ClampToLong(font->aveCharWidth);
    tm.tmMaxCharWidth = ClampToLong(font->maxCharWidth);
    tm.tmWeight = font->weight;
    tm.tmDigitizedAspectX = kLogPixels;
    tm.tmDigitizedAspectY = kLogPixels;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = font->italic;
    tm.tmUnderlined = font->underline;
    tm.tmStruckOut = font->strikeOut;
    // The pitch bit is set for variable-pitch fonts; 6 marks a scalable outline font.
    tm.tmPitchAndFamily = static_cast<BYTE>((FT_IS_FIXED_WIDTH(font->face) ? 0 : 1) | 6 |
                                            (font->pitchAndFamily & 0xF0));
    tm.tmCharSet = static_cast<BYTE>(font->charSet);
    *metrics = tm;
    return TRUE;
}

int GetTextFaceA(HDC hdc, int count, char* name) {
    FontImpl* font = SelectedFont(hdc);
    if (!font) return 0;
    const int64_t length = static_cast<int64_t>(font->family.size());
    // The size query counts the terminator, unlike the copying call below, which returns only the
    // characters copied.
    if (!name) return static_cast<int>(length + 1);
    if (count <= 0) return 0;
    // One byte is kept for the terminator: count 5 with an 8-character name copies 4 characters
    // and returns 4.
    const int64_t copied = std::min<int64_t>(length, count - 1);
    std::memcpy(name, font->family.data(), static_cast<size_t>(copied));
    name[copied] = '\0';
    return static_cast<int>(copied);
}

// Paints from back to front: the opaque rectangle, the background cell, the glyphs, then underline
// and strikeout. Changing that order would let a fill erase the text.
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const int* dx) {
    DCImpl* dc = AsDC(hdc);
    if (!dc || (count > 0 && !text)) return FALSE;
    BitmapImpl& dib = *dc->bitmap;
    const Box surface{0, 0, dib.width, dib.height};
    Box clip = surface;
    if ((options & ETO_CLIPPED) && rect) clip = Intersect(clip, ToBox(*rect));
    // Done before the font test, so an opaque rectangle is filled even when no font is selected.
    if ((options & ETO_OPAQUE) && rect) Fill(dib, ToBox(*rect), dc->bkColor);
    FontImpl* font = dc->font;
    if (!font) return count == 0;

    std::vector<int64_t> advances(count);
    int64_t width = 0;
    for (UINT i = 0; i < count; ++i) {
        // Caller-supplied spacing replaces the font's advances entirely. An entry may be negative
        // and then moves the pen back.
        advances[i] = dx ? dx[i] : Advance(*font, static_cast<unsigned char>(text[i]));
        width += advances[i];
    }
    int64_t left = x;
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the whole field is masked and compared;
    // testing single bits would mistake centred text for right-aligned. TA_BASELINE (24) and
    // TA_BOTTOM (8) overlap in the same way below.
    if ((dc->align & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if ((dc->align & TA_CENTER) == TA_RIGHT)
        left -= width;
    int64_t top = y;
    if ((dc->align & TA_BASELINE) == TA_BASELINE)
        top -= font->ascent;
    else if ((dc->align & TA_BASELINE) == TA_BOTTOM)
        top -= font->Height();
    // From here top is the upper edge of the text cell whatever the alignment, so one formula
    // gives the baseline.
    const int64_t baseline = top + font->ascent;

    if (dc->bkMode == OPAQUE || ((options & ETO_OPAQUE) && !rect)) {
        // Negative spacing can make the total width negative; min and max keep the cell's edges in
        // order.
        const Box cell{std::min(left, left + width), top, std::max(left, left + width),
                       top + font->Height()};
        Fill(dib, Intersect(cell, clip), dc->bkColor);
    }
    int64_t pen = left;
    for (UINT i = 0; i < count; ++i) {
        DrawGlyph(*font, dib, clip, static_cast<unsigned char>(text[i]), pen, baseline,
                  dc->textColor);
        pen += advances[i];
    }
    // Only the horizontal extent matters here; the underline and strikeout each supply their own
    // top and thickness.
    const Box run{std::min(left, pen), 0, std::max(left, pen), 0};
    if (font->underline) {
        const int64_t lineTop = baseline + font->underlineTop;
        Fill(dib,
             Intersect({run.left, lineTop, run.right, lineTop + font->underlineThickness}, clip),
             dc->textColor);
    }
    if (font->strikeOut) {
        const int64_t lineTop = baseline + font->strikeTop;
        Fill(dib, Intersect({run.left, lineTop, run.right, lineTop + font->strikeThickness}, clip),
             dc->textColor);
    }
    return TRUE;
}

} // namespace gdi
