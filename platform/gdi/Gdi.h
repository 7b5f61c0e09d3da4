// Memory drawing surfaces and fonts: the GDI operations that glyphs are rasterised with.
//
// A memory device context draws into a 32-bit DIB section (4 bytes per pixel: blue, green, red,
// unused). Fonts are matched by face name and rendered by the machine's outline fonts;
// metric-compatible faces stand in for the classic Windows ones. Text is single-byte Windows-1252.
// Main thread only.
#pragma once

#include "win/Windows.h"

#include <cstdint>

namespace gdi {

using win::BOOL;
using win::BYTE;
using win::DWORD;
using win::FALSE;
using win::LONG;
using win::RECT;
using win::TRUE;
using win::UINT;
using win::WORD;

using COLORREF = DWORD; // 0x00BBGGRR
using LPCSTR = const char*;
using HANDLE = void*;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// Handles. Fonts and bitmaps are drawing objects that SelectObject takes alike; a device context
// is not one. The objects behind the handles are private to this library.
struct GdiObject {
    GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    virtual ~GdiObject() = default;
};
struct GdiFont : GdiObject {};
struct GdiBitmap : GdiObject {};
struct GdiDC {
    GdiDC() = default;
    GdiDC(const GdiDC&) = delete;
    GdiDC& operator=(const GdiDC&) = delete;
    virtual ~GdiDC() = default;
};
using HGDIOBJ = GdiObject*;
using HFONT = GdiFont*;
using HBITMAP = GdiBitmap*;
using HDC = GdiDC*;

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
    bool operator==(const SIZE&) const = default;
};

struct BITMAPINFOHEADER {
    DWORD biSize = 0;
    LONG biWidth = 0;
    LONG biHeight = 0; // negative: rows top-down
    WORD biPlanes = 0;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct TEXTMETRICA {
    LONG tmHeight = 0; // tmAscent + tmDescent
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    LONG tmDigitizedAspectX = 0;
    LONG tmDigitizedAspectY = 0;
    BYTE tmFirstChar = 0;
    BYTE tmLastChar = 0;
    BYTE tmDefaultChar = 0;
    BYTE tmBreakChar = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0; // bit 0 set: variable pitch; bit 1 vector; bit 2 outline font
    BYTE tmCharSet = 0;
};

constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD BI_RGB = 0;

constexpr int MM_TEXT = 1;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;

constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD DRAFT_QUALITY = 1;
constexpr DWORD PROOF_QUALITY = 2;
constexpr DWORD NONANTIALIASED_QUALITY = 3;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr DWORD CLEARTYPE_QUALITY = 5;

constexpr DWORD DEFAULT_PITCH = 0;
constexpr DWORD FIXED_PITCH = 1;
constexpr DWORD VARIABLE_PITCH = 2;
constexpr DWORD FF_DONTCARE = 0x00;
constexpr DWORD FF_ROMAN = 0x10;
constexpr DWORD FF_SWISS = 0x20;
constexpr DWORD FF_MODERN = 0x30;

constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// number * numerator / denominator through 64 bits, rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit in 32 bits.
int MulDiv(int number, int numerator, int denominator);

// A memory device context. `hdc` is ignored: every context draws into the bitmap selected into
// it (at first a 1 x 1 stock bitmap) with the default font (a 16-pixel sans-serif face).
HDC CreateCompatibleDC(HDC hdc);
// Also frees objects that were deleted while selected into this context.
BOOL DeleteDC(HDC hdc);

// A DIB section: 32 bits per pixel, BI_RGB, 1 plane; a negative height makes the rows top-down.
// The pixels start out zero (black); *bits receives their address (nullptr on failure). The
// section handle and offset must be nullptr and 0.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);

// Height < 0: the em height in pixels; > 0: the cell height (ascent + descent); 0: a 16-pixel em.
// Width 0 keeps the face's proportions, otherwise it is the average character width. Escapement,
// orientation and the precisions are ignored. Weight >= 600 is bold (synthesised when the face
// has no bold), italic is synthesised by a shear when the face has none. Quality
// NONANTIALIASED_QUALITY renders two-level glyphs; ANTIALIASED_QUALITY and CLEARTYPE_QUALITY
// 256-level coverage; the others follow the face's own size table (grey where it asks for it).
// "Courier New", "Arial" and "Times New Roman" are served by Liberation Mono, Sans and Serif; an
// unknown or empty face falls back by pitch and family (fixed or FF_MODERN: mono, FF_ROMAN: serif,
// else sans). Returns nullptr only when no usable face exists at all.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);

// Deleting an object that is still selected into a context frees it once it is deselected (or
// its context deleted). Stock objects are never freed. FALSE for an unknown handle.
BOOL DeleteObject(HGDIOBJ object);

// Selects a font or a bitmap; returns the object of the same kind that it replaces, nullptr on
// failure (unknown handle, or a bitmap already selected into another context).
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);

// Only MM_TEXT (one unit per pixel, y downward) exists; returns the previous mode, 0 on failure.
int SetMapMode(HDC hdc, int mode);
// Return the previous value; CLR_INVALID / 0 / GDI_ERROR for an unknown context.
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode); // OPAQUE (the default) fills each text cell with the background
UINT SetTextAlign(HDC hdc, UINT align);

// LOGPIXELSX / LOGPIXELSY: 96; anything else 0.
int GetDeviceCaps(HDC hdc, int index);

// Width: the sum of the characters' advance widths in whole pixels; height: the font's tmHeight.
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size);
BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics);
// Copies the family name of the face that renders the selected font (at most count - 1 characters
// and a terminating zero) and returns the number of characters copied without the zero; with no
// buffer, returns the size a buffer needs. 0 on failure.
int GetTextFaceA(HDC hdc, int count, char* name);

// Draws `count` characters with the selected font and text alignment. ETO_OPAQUE fills `rect`
// (or, without one, the text's cell: its advance widths by the font's height) with the background
// colour before drawing; in OPAQUE background mode the cell is filled in any case. ETO_CLIPPED
// keeps drawing inside `rect`. `dx`, when given, holds each character's advance. Glyphs are drawn
// in the text colour, blended over the pixels below by coverage.
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const int* dx);

} // namespace gdi
