/*
 * Implements a small in-memory GDI: bitmaps, fonts and device contexts behind handles, with
 * FreeType turning text into pixels. Handles are looked up in two registries before use, and the
 * object registry also counts selections, so deleting a selected object is postponed until the
 * last context lets go of it. A byte of text becomes a code point, then an outline in the face's
 * single glyph slot, optionally emboldened and sheared, then a rendered bitmap blended into the
 * clipped surface. Measuring and drawing share one per-font cache of advances, so they agree on
 * the width of a run. Layout is computed in 64 bits and clamped when metrics are handed back as
 * LONG.
 */
#include "gdi/Gdi.h"

#include "gdi/FaceMatch.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GASP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace gdi {
namespace {

constexpr int kLogPixels = 96;
constexpr int64_t kDefaultEm = 16; // height 0: 12 points at 96 pixels per inch
constexpr int64_t kMaxEm = 2048;   // larger requests are drawn at this size
// With both sides at most 32768, width * height * 4 is at most 2^32 and cannot overflow 64 bits.
// The byte limit is then the tighter one: a surface 32768 wide may have at most 8192 rows.
constexpr int64_t kMaxDibSide = 1 << 15;
constexpr uint64_t kMaxDibBytes = uint64_t{1} << 30;
constexpr FT_Fixed kItalicShear = 0x366A; // tan(12 degrees) in 16.16: the usual oblique slant

// Code points of the Windows-1252 bytes 0x80..0x9F; every other byte is its Latin-1 code point.
// The five bytes the code page leaves undefined map to the C1 controls of the same value.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Takes an unsigned char because a negative plain char would miss the table range. 0x80 gives
// U+20AC, while 0xE9 is outside 0x80..0x9F and stays U+00E9.
char32_t CodePoint(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char32_t{c};
}

// Initialised on first use and kept for the rest of the process. A failed start is remembered as
// nullptr too, so it is not retried and NewFont keeps failing.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        return FT_Init_FreeType(&lib) == 0 ? lib : nullptr;
    }();
    return library;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t Round(double v) {
    return static_cast<int64_t>(std::llround(v));
}

LONG ClampToLong(int64_t v) {
    return static_cast<LONG>(
        std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Rectangles in 64 bits, so that positions far off the surface cannot overflow.
struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};

Box Intersect(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

Box ToBox(const RECT& r) {
    return {r.Left, r.Top, r.Right, r.Bottom};
}

// Owns its pixels, stored as 4 bytes each in rows without padding.
struct BitmapImpl final : GdiBitmap {
    int width = 0;
    int height = 0;
    bool topDown = true;
    uint8_t* bits = nullptr; // calloc'd, so the surface starts black
    // The one context that holds this bitmap. It stays null for the stock bitmap, which several
    // contexts may hold at once.
    GdiDC* selectedInto = nullptr;

    ~BitmapImpl() override { std::free(bits); }
    // Does no bounds check, so callers must clip to the surface first. y counts from the top of
    // the picture in both layouts: in a bottom-up bitmap of height 10, y = 0 is stored row 9.
    uint8_t* Pixel(int64_t x, int64_t y) {
        const int64_t row = topDown ? y : height - 1 - y;
        return bits +
               (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    }
};

// An opened face fixed at one size, with its metrics already converted to pixels. It owns the
// face, and the metrics don't change after NewFont returns.
struct FontImpl final : GdiFont {
    FT_Face face = nullptr;
    std::string family;
    bool symbolMap = false; // the face has only a symbol character map (codes at U+F000)
    int64_t em = 0;         // pixels per em, vertically
    int64_t ascent = 0;
    int64_t descent = 0;
    int64_t externalLeading = 0;
    int64_t aveCharWidth = 0;
    int64_t maxCharWidth = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool antialias = true;
    bool synthBold = false;
    bool synthItalic = false;
    int64_t boldPx = 0; // how much wider a synthesised bold glyph gets
    // Lines relative to the baseline, y downward: top row and thickness in pixels.
    int64_t underlineTop = 0, underlineThickness = 1;
    int64_t strikeTop = 0, strikeThickness = 1;
    FT_Int32 loadFlags = FT_LOAD_DEFAULT;
    DWORD charSet = ANSI_CHARSET;
    DWORD pitchAndFamily = 0;
    // Advance widths in pixels by byte value, filled on demand. The bits in `measured` tell a
    // cached width of 0 from one not yet looked up.
    std::array<int64_t, 256> advances{};
    std::bitset<256> measured;

    ~FontImpl() override {
        if (face) FT_Done_Face(face);
    }
    int64_t Height() const { return ascent + descent; }
};

// Drawing state of one context. The bitmap is set from creation on, but the font is null when no
// default face could be opened, so users of it must check. Each selected object carries one count
// in its registry entry for this context.
struct DCImpl final : GdiDC {
    BitmapImpl* bitmap = nullptr;
    FontImpl* font = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP;
};

// Every live handle is registered, so that stale or foreign handles fail instead of crashing.
struct Entry {
    // How many contexts currently hold the object; it may only be freed at 0.
    int selections = 0;
    // DeleteObject was called while the object was selected. SelectObject refuses it from then on,
    // and the last Release frees it.
    bool deletePending = false;
    bool stock = false;
};

// The map is allocated once and deliberately not destroyed, so it remains usable while other
// static objects are torn down at exit.
std::unordered_map<GdiObject*, Entry>& Objects() {
    static auto& objects = *new std::unordered_map<GdiObject*, Entry>();
    return objects;
}

std::unordered_set<GdiDC*>& Contexts() {
    static auto& contexts = *new std::unordered_set<GdiDC*>();
    return contexts;
}

// The returned pointer survives insertions, since unordered_map keeps its elements in place when
// it rehashes, but not the removal of this object's entry.
Entry* Find(GdiObject* object) {
    auto it = Objects().find(object);
    return it == Objects().end() ? nullptr : &it->second;
}

// Compares the address with the known contexts before casting, so an unknown handle is not
// dereferenced.
DCImpl* AsDC(HDC hdc) {
    return Contexts().count(hdc) ? static_cast<DCImpl*>(hdc) : nullptr;
}

void Register(GdiObject* object, bool stock) {
    Objects()[object] = Entry{0, false, stock};
}

void Destroy(GdiObject* object) {
    Objects().erase(object);
    delete object;
}

void Retain(GdiObject* object) {
    if (Entry* e = Find(object)) ++e->selections;
}

// Undoes one Retain and carries out a postponed delete when the count reaches 0. The object may be
// gone afterwards, so finish any access to it before calling.
void Release(GdiObject* object) {
    Entry* e = Find(object);
    if (!e) return;
    --e->selections;
    if (e->deletePending && e->selections <= 0 && !e->stock) Destroy(object);
}

FT_UInt GlyphIndex(const FontImpl& font, unsigned char c) {
    if (font.symbolMap) {
        // Symbol fonts keep their glyphs at U+F000 plus the byte, so 0x41 is tried as U+F041 first
        // and as plain 0x41 second. Index 0 means the face has no such glyph.
        if (FT_UInt index = FT_Get_Char_Index(font.face, 0xF000u + c)) return index;
        return FT_Get_Char_Index(font.face, c);
    }
    return FT_Get_Char_Index(font.face, CodePoint(c));
}

// Loads the glyph of byte c into the face's slot, emboldened and sheared as the font asks.
bool LoadGlyph(const FontImpl& font, unsigned char c) {
    // The face has a single slot that the next load overwrites, so callers must take what they
    // need from it before loading another glyph.
    if (FT_Load_Glyph(font.face, GlyphIndex(font, c), font.loadFlags) != 0) return false;
    FT_GlyphSlot slot = font.face->glyph;
    // The emboldening, the shear and the box test in DrawGlyph work on outline points, so other
    // glyph formats are refused.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (font.synthBold) {
        // Widens the strokes by boldPx to the right; the left edge stays.
        FT_Outline_EmboldenXY(&slot->outline, static_cast<FT_Pos>(font.boldPx * 64), 0);
    }
    if (font.synthItalic) {
        // Adds about 0.21 of the height to x: a point 10 pixels above the baseline moves about 2.1
        // pixels right, while points on the baseline stay put.
        FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    return true;
}

// Loads the glyph the first time a byte is measured and answers from the cache after that. A glyph
// that fails to load is cached as width 0.
int64_t Advance(FontImpl& font, unsigned char c) {
    if (!font.measured[c]) {
        int64_t advance = 0;
        if (LoadGlyph(font, c)) {
            // Advances are in 1/64 pixel, and adding 32 rounds to the nearest pixel: 7.5 pixels is
            // 480, and (480 + 32) >> 6 is 8. Emboldening the outline leaves the slot's advance
            // alone, so the extra width is added by hand.
            advance = (font.face->glyph->advance.x + 32) >> 6;
            if (font.synthBold) advance += font.boldPx;
        }
        font.advances[c] = advance;
        font.measured[c] = true;
    }
    return font.advances[c];
}

void Fill(BitmapImpl& dib, const Box& box, COLORREF color) {
    const Box b = Intersect(box, Box{0, 0, dib.width, dib.height});
    if (b.Empty()) return;
    // COLORREF has red in its low byte but the surface stores blue first, so the order is
    // reversed: RGB(255, 0, 0) is written as 0, 0, 255, 0.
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
    // The clip must already lie inside the surface, because the pixel writes below are not checked
    // again. Pixel modes other than one-bit and grey draw nothing.
    const bool mono = glyph.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!mono && glyph.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    const unsigned levels = mono ? 2 : std::max(2, int{glyph.num_grays});
    const unsigned fg[3] = {(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF};
    const int64_t rows = glyph.rows;
    const int64_t width = glyph.width;
    // Converts the clip to glyph columns: a glyph placed at left = -3 with the clip starting at 0
    // begins at column 3.
    const int64_t c0 = std::max<int64_t>(0, clip.left - left);
    const int64_t c1 = std::min<int64_t>(width, clip.right - left);
    for (int64_t r = std::max<int64_t>(0, clip.top - top); r < rows && top + r < clip.bottom; ++r) {
        const int64_t pitch = glyph.pitch;
        // A negative pitch means the rows are stored bottom first, so row 0 is the last one in
        // memory.
        const uint8_t* line = glyph.buffer + (pitch >= 0 ? r * pitch : (rows - 1 - r) * -pitch);
        for (int64_t col = c0; col < c1; ++col) {
            unsigned a;
            if (mono) {
                // One bit per pixel, leftmost in the high bit: column 10 is in byte 1 under mask
                // 0x20.
                a = (line[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
            } else {
                // Scales coverage to 0..255. With 256 grey levels the value is unchanged.
                a = line[col] * 255u / (levels - 1);
                a = std::min(a, 255u);
            }
            if (a == 0) continue;
            uint8_t* p = dib.Pixel(left + col, top + r);
            // Weights the text colour by a and the old pixel by 255 - a; the 127 rounds to
            // nearest. Full coverage gives exactly the text colour.
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>((fg[k] * a + p[k] * (255 - a) + 127) / 255);
            p[3] = 0;
        }
    }
}

// Draws the glyph of byte c with its origin on the baseline at (penX, baseline).
void DrawGlyph(FontImpl& font, BitmapImpl& dib, const Box& clip, unsigned char c, int64_t penX,
               int64_t baseline, COLORREF color) {
    // A glyph that cannot be loaded is skipped without an error; the caller still moves the pen by
    // its advance.
    if (!LoadGlyph(font, c)) return;
    FT_GlyphSlot slot = font.face->glyph;
    // Skip rendering glyphs that lie wholly outside the clip (cheap for huge fonts off-surface).
    FT_BBox cbox;
    FT_Outline_Get_CBox(&slot->outline, &cbox);
    // FreeType's y runs upward in 1/64 pixel and the surface's runs downward, so yMax gives the
    // top row. Edges are rounded outward and widened by one pixel as a margin: yMax = 700 rounds
    // up to 11 pixels, so the box starts 12 rows above the baseline.
    const Box ink{penX + (cbox.xMin >> 6) - 1, baseline - ((cbox.yMax + 63) >> 6) - 1,
                  penX + ((cbox.xMax + 63) >> 6) + 1, baseline - (cbox.yMin >> 6) + 1};
    if (Intersect(ink, clip).Empty()) return;
    // Rendering replaces the outline in the slot with a bitmap, so the box has to be taken before
    // this.
    if (FT_Render_Glyph(slot, font.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return;
    Blend(dib, clip, slot->bitmap, penX + slot->bitmap_left, baseline - slot->bitmap_top, color);
}

// Windows faces report their cell as the OS/2 "win" ascent and descent; older faces only have
// the horizontal header's.
void CellInUnits(FT_Face face, const TT_OS2* os2, double& ascent, double& descent) {
    ascent = face->ascender;
    // FreeType gives the descender as a negative number below the baseline; here descent counts
    // downward as positive.
    descent = -face->descender;
    // Version 0xFFFF is how FreeType marks a missing OS/2 table.
    if (os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    descent = std::max(0.0, descent);
    // NewFont divides by the sum of the two, so a face without usable values gets a cell of one
    // em, split 80 to 20.
    if (ascent + descent <= 0) {
        ascent = face->units_per_EM * 0.8;
        descent = face->units_per_EM * 0.2;
    }
}

// The top row and thickness of a line, kept inside the font's cell.
void PlaceLine(const FontImpl& font, int64_t top, int64_t thickness, int64_t& outTop,
               int64_t& outThickness) {
    outThickness = std::clamp<int64_t>(thickness, 1, std::max<int64_t>(1, font.Height()));
    outTop =
        std::clamp<int64_t>(top, -font.ascent, std::max(-font.ascent, font.descent - outThickness));
}

// Finds a face, opens it, derives the pixel metrics and render settings, and registers the result.
// On failure before registration the unique_ptr closes the face. The returned font has no
// selections yet, so DeleteObject would free it at once.
FontImpl* NewFont(int height, int width, int weight, bool italic, bool underline, bool strikeOut,
                  DWORD charSet, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
    FT_Library library = Library();
    if (!library) return nullptr;
    weight = weight <= 0 ? FW_NORMAL : std::min(weight, 1000);
    const auto match = MatchFace(faceName, weight, italic, pitchAndFamily);
    if (!match) return nullptr;

    auto font = std::make_unique<FontImpl>();
    if (FT_New_Face(library, match->file.c_str(), match->index, &font->face) != 0) {
        // Keeps the destructor from closing a face that was not opened.
        font->face = nullptr;
        return nullptr;
    }
    FT_Face face = font->face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
    // FreeType selects a Unicode map by itself when it opens a face that has one, so a null
    // charmap means there was none. The symbol map is tried next, then whatever map comes first.
    if (!face->charmap) {
        if (FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0)
            font->symbolMap = true;
        else if (face->num_charmaps > 0)
            FT_Set_Charmap(face, face->charmaps[0]);
    }
    font->family = match->family;

    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const bool hasOs2 = os2 && os2->version != 0xFFFFu;
    const double units = face->units_per_EM;
    double cellAscent, cellDescent;
    CellInUnits(face, os2, cellAscent, cellDescent);
    const double cellUnits = cellAscent + cellDescent;

    // A negative height is the em itself; a positive one is the whole cell and is scaled down to
    // the em. For 2048 units per em and a cell of 1854 + 434 units, height 20 gives 20 * 2048 /
    // 2288 = 17.9, so em 18, ascent 16 and descent 4.
    int64_t em;
    if (height == 0)
        em = kDefaultEm;
    else if (height < 0)
        em = -int64_t{height};
    else
        em = Round(height * units / cellUnits);
    // Must be noted before the clamp hides it. An oversized cell height can't be kept exactly, so
    // its ascent and descent are then computed from the reduced em.
    const bool clamped = em > kMaxEm;
    em = std::clamp<int64_t>(em, 1, kMaxEm);
    if (height > 0 && !clamped) {
        // A cell height is kept exactly; the em follows from it.
        font->ascent = Round(cellAscent * height / cellUnits);
        font->descent = height - font->ascent;
    } else {
        font->ascent = Round(cellAscent * em / units);
        font->descent = Round(cellDescent * em / units);
    }
    font->em = em;

    // The horizontal size differs from the vertical one only when a width is requested and the
    // face states its average width. Width 10 with an average of 1024 in 2048 units gives 20
    // pixels per em; the sign is ignored.
    int64_t emX = em;
    if (width != 0 && hasOs2 && os2->xAvgCharWidth > 0)
        emX = std::clamp<int64_t>(Round(std::abs(int64_t{width}) * units / os2->xAvgCharWidth), 1,
                                  kMaxEm);
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(emX), static_cast<FT_UInt>(em)) != 0)
        return nullptr;
    const double scaleY = em / units;
    const double scaleX = emX / units;

    // The face's own table of sizes says where to smooth and where to grid-fit.
    const FT_Int gasp = FT_Get_Gasp(face, static_cast<FT_UInt>(em));
    if (quality == NONANTIALIASED_QUALITY) {
        font->antialias = false;
    } else if (quality == DEFAULT_QUALITY || quality == DRAFT_QUALITY || quality == PROOF_QUALITY) {
        // FT_GASP_NO_TABLE is -1, which has every bit set, so it is compared by itself. Quality
        // values not handled here keep the default of smoothing.
        font->antialias = gasp == FT_GASP_NO_TABLE || (gasp & FT_GASP_DO_GRAY) != 0;
    }
    // Grid-fitted sizes put stems on whole pixels in both directions, as the Windows rasteriser
    // does: the monochrome target hints fully, and smoothed glyphs are still rendered in grey
    // from that outline. The normal target would snap only vertically (FreeType's lighter
    // TrueType hinting), leaving faint two-pixel stems in small text.
    const bool gridFit = gasp == FT_GASP_NO_TABLE || (gasp & FT_GASP_DO_GRIDFIT) != 0;
    // Embedded bitmaps are turned off because LoadGlyph accepts outlines only. The normal target
    // is used only when smoothing without grid-fitting.
    font->loadFlags = FT_LOAD_NO_BITMAP |
                      (font->antialias && !gridFit ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);

    const bool faceBold =
        (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 || (hasOs2 && os2->usWeightClass >= 600);
    const bool faceItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    // The same threshold of 600 applies to the request and the face, so a face that already counts
    // as bold is not thickened again.
    font->synthBold = weight >= 600 && !faceBold;
    font->synthItalic = italic && !faceItalic;
    // About 1/32 of the em, at least one pixel: em 16 gives 1 and em 48 gives 2. It is set even
    // for fonts that aren't emboldened, so check synthBold before adding it.
    font->boldPx = std::max<int64_t>(1, (em + 16) / 32);
    // Reports the weight that is really drawn: the requested one when bold is synthesised,
    // otherwise the face's own if it states one.
    font->weight = font->synthBold                    ? weight
                   : hasOs2 && os2->usWeightClass > 0 ? os2->usWeightClass
                                                      : weight;
    font->italic = italic;
    font->underline = underline;
    font->strikeOut = strikeOut;
    font->charSet = charSet == DEFAULT_CHARSET ? ANSI_CHARSET : charSet;
    font->pitchAndFamily = pitchAndFamily;

    // FreeType gives the underline's centre; the OS/2 strike-out position is the line's top.
    const double lineUnits =
        face->underline_thickness > 0 ? face->underline_thickness : units / 20.0;
    // Half the thickness is taken off to get from the centre to the top row. A centre 3 pixels
    // below the baseline with thickness 2 gives top row 2, covering rows 2 and 3.
    const int64_t ulThickness = Round(lineUnits * scaleY);
    PlaceLine(*font, Round(-face->underline_position * scaleY) - ulThickness / 2, ulThickness,
              font->underlineTop, font->underlineThickness);
    double strikeUnits = lineUnits;
    double strikePosition = units * 0.26;
    if (hasOs2 && os2->yStrikeoutSize > 0) {
        strikeUnits = os2->yStrikeoutSize;
        strikePosition = os2->yStrikeoutPosition;
    }
    PlaceLine(*font, -Round(strikePosition * scaleY), Round(strikeUnits * scaleY), font->strikeTop,
              font->strikeThickness);

    // The part of the header's line gap not already used up by a taller cell. With gap 100, cell
    // 2400 and header height 2300 nothing is left, so the result is 0. Descender is negative, so
    // subtracting it adds its size.
    if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA)))
        font->externalLeading = std::max<int64_t>(
            0, Round((hhea->Line_Gap - (cellUnits - (hhea->Ascender - hhea->Descender))) * scaleY));
    font->aveCharWidth = hasOs2 && os2->xAvgCharWidth > 0 ? Round(os2->xAvgCharWidth * scaleX)
                                                          : Round(units * 0.5 * scaleX);
    font->maxCharWidth =
        Round(face->max_advance_width * scaleX) + (font->synthBold ? font->boldPx : 0);

    // Ownership passes to the registry here; from now on the font is freed through Destroy.
    FontImpl* raw = font.release();
    Register(raw, false);
    return raw;
}

// The placeholder that new contexts start with. The stock flag stops both DeleteObject and Release
// from freeing it.
BitmapImpl* StockBitmap() {
    static BitmapImpl* bitmap = [] {
        auto* b = new BitmapImpl();
        b->width = b->height = 1;
        b->bits = static_cast<uint8_t*>(std::calloc(1, 4));
        Register(b, true);
        return b;
    }();
    return bitmap;
}

// NewFont registers the font as an ordinary one, so the stock flag is set afterwards. The result
// is null if no face could be opened, and that outcome is kept.
FontImpl* StockFont() {
    static FontImpl* font = [] {
        FontImpl* f = NewFont(0, 0, FW_NORMAL, false, false, false, DEFAULT_CHARSET,
                              DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
        if (f) Objects()[f].stock = true;
        return f;
    }();
    return font;
}

FontImpl* SelectedFont(HDC hdc) {
    DCImpl* dc = AsDC(hdc);
    return dc ? dc->font : nullptr;
}

} // namespace

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // Two 32-bit factors always fit in 64 bits, so only the final result needs a range check.
    int64_t product = int64_t{number} * numerator;
    int64_t divisor = denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // Rounds the magnitude and restores the sign afterwards, so halves go away from zero: -7 * 1 /
    // 2 becomes (7 + 1) / 2 = 4, then -4.
    const int64_t magnitude = ((product < 0 ? -product : product) + divisor / 2) / divisor;
    const int64_t result = product < 0 ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(result);
}

HDC CreateCompatibleDC(HDC) {
    auto* dc = new DCImpl();
    dc->bitmap = StockBitmap();
    dc->font = StockFont();
    Retain(dc->bitmap);
    if (dc->font) Retain(dc->font);
    Contexts().insert(dc);
    return dc;
}

BOOL DeleteDC(HDC hdc) {
    DCImpl* dc = AsDC(hdc);
    if (!dc) return FALSE;
    Contexts().erase(dc);
    // The back link is cleared before Release, which may free the bitmap.
    if (dc->bitmap->selectedInto == dc) dc->bitmap->selectedInto = nullptr;
    Release(dc->bitmap);
    if (dc->font) Release(dc->font);
    delete dc;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    // Cleared before any check, so the failure paths below leave the caller with a null pointer.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section || offset != 0) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 ||
        h.biCompression != BI_RGB)
        return nullptr;
    const int64_t width = h.biWidth;
    // Widened before abs, because the most negative 32-bit height has no positive counterpart in
    // 32 bits.
    const int64_t height = std::abs(int64_t{h.biHeight});
    if (width <= 0 || height == 0 || width > kMaxDibSide || height > kMaxDibSide ||
        static_cast<uint64_t>(width * height * 4) > kMaxDibBytes)
        return nullptr;
    void* memory = std::calloc(static_cast<size_t>(width * height), 4);
    if (!memory) return nullptr;
    auto* bitmap = new BitmapImpl();
    bitmap->width = static_cast<int>(width);
    bitmap->height = static_cast<int>(height);
    bitmap->topDown = h.biHeight < 0;
    bitmap->bits = static_cast<uint8_t*>(memory);
    Register(bitmap, false);
    // The caller gets a view of the pixels, not ownership: they are freed together with the
    // bitmap.
    if (bits) *bits = memory;
    return bitmap;
}

HFONT CreateFontA(int height, int width, int, int, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD, DWORD, DWORD quality, DWORD pitchAndFamily,
                  LPCSTR faceName) {
    return NewFont(height, width, weight, italic != 0, underline != 0, strikeOut != 0, charSet,
                   quality, pitchAndFamily, faceName);
}

BOOL DeleteObject(HGDIOBJ object) {
    Entry* e = Find(object);
    if (!e) return FALSE;
    if (e->stock) return TRUE;
    // Still in use by a context, so the delete is only recorded and reported as success.
    if (e->selections > 0) {
        e->deletePending = true;
        return TRUE;
    }
    Destroy(object);
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    DCImpl* dc = AsDC(hdc);
    Entry* entry = Find(object);
    // An object waiting to be deleted can't be selected again, even into the context that still
    // holds it.
    if (!dc || !entry || entry->deletePending) return nullptr;
    if (auto* font = dynamic_cast<FontImpl*>(object)) {
        FontImpl* old = dc->font;
        if (old == font) return old;
        // The new font is counted before the old one is released. Reselecting the current font has
        // already returned above, leaving the count unchanged.
        Retain(font);
        dc->font = font;
        if (old) Release(old);
        return old;
    }
    auto* bitmap = dynamic_cast<BitmapImpl*>(object);
    if (!bitmap) return nullptr;
    BitmapImpl* old = dc->bitmap;
    if (old == bitmap) return old;
    // An ordinary bitmap may be in one context at a time. The stock bitmap is exempt because new
    // contexts share it.
    if (!entry->stock && bitmap->selectedInto && bitmap->selectedInto != dc) return nullptr;
    Retain(bitmap);
    if (!entry->stock) bitmap->selectedInto = dc;
    dc->bitmap = bitmap;
    // Must come before Release, which may free the old bitmap.
    if (old->selectedInto == dc) old->selectedInto = nullptr;
    Release(old);
    return old;
}

int SetMapMode(HDC hdc, int mode) {
    if (!AsDC(hdc) || mode != MM_TEXT) return 0;
    return MM_TEXT;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    DCImpl* dc = AsDC(hdc);
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->textColor, color);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    DCImpl* dc = AsDC(hdc);
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->bkColor, color);
}

int SetBkMode(HDC hdc, int mode) {
    DCImpl* dc = AsDC(hdc);
    // 0 can signal failure because the two valid modes are 1 and 2.
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    return std::exchange(dc->bkMode, mode);
}

UINT SetTextAlign(HDC hdc, UINT align) {
    DCImpl* dc = AsDC(hdc);
    if (!dc) return GDI_ERROR;
    // Stored without validation; ExtTextOutA interprets the bits when it draws.
    return std::exchange(dc->align, align);
}

int GetDeviceCaps(HDC, int index) {
    return index == LOGPIXELSX || index == LOGPIXELSY ? kLogPixels : 0;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size) {
    FontImpl* font = SelectedFont(hdc);
    if (!font || !size || count < 0 || (count > 0 && !text)) return FALSE;
    int64_t width = 0;
    // The cast keeps bytes from 0x80 up from turning into negative indexes. An empty string has
    // width 0 but still reports the font's height.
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
    // The part of the cell beyond the em: a height of 20 with em 18 gives 2. A cell smaller than
    // the em reports 0.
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
    if (!name) return static_cast<int>(length + 1);
    if (count <= 0) return 0;
    // Leaves room for the terminating zero: with count 4, a family name of 5 characters is cut to
    // 3 and 3 is returned.
    const int64_t copied = std::min<int64_t>(length, count - 1);
    std::memcpy(name, font->family.data(), static_cast<size_t>(copied));
    name[copied] = '\0';
    return static_cast<int>(copied);
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const int* dx) {
    DCImpl* dc = AsDC(hdc);
    if (!dc || (count > 0 && !text)) return FALSE;
    BitmapImpl& dib = *dc->bitmap;
    const Box surface{0, 0, dib.width, dib.height};
    Box clip = surface;
    // The clip starts as the whole surface and can only shrink, which is what makes the unchecked
    // pixel writes in Blend stay in bounds.
    if ((options & ETO_CLIPPED) && rect) clip = Intersect(clip, ToBox(*rect));
    // Done before the font is looked at, so a rectangle can be filled with empty text or without
    // any font.
    if ((options & ETO_OPAQUE) && rect) Fill(dib, ToBox(*rect), dc->bkColor);
    FontImpl* font = dc->font;
    if (!font) return count == 0;

    std::vector<int64_t> advances(count);
    int64_t width = 0;
    for (UINT i = 0; i < count; ++i) {
        // Given advances replace the font's own for layout only; the glyph shapes are not
        // stretched to fit.
        advances[i] = dx ? dx[i] : Advance(*font, static_cast<unsigned char>(text[i]));
        width += advances[i];
    }
    int64_t left = x;
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the masked value is compared as a whole
    // rather than bit by bit. Centring a run 25 wide at x = 100 starts it at 100 - 12 = 88.
    if ((dc->align & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if ((dc->align & TA_CENTER) == TA_RIGHT)
        left -= width;
    int64_t top = y;
    // TA_BASELINE (24) likewise contains TA_BOTTOM (8). With baseline alignment, y itself ends up
    // as the baseline.
    if ((dc->align & TA_BASELINE) == TA_BASELINE)
        top -= font->ascent;
    else if ((dc->align & TA_BASELINE) == TA_BOTTOM)
        top -= font->Height();
    const int64_t baseline = top + font->ascent;

    if (dc->bkMode == OPAQUE || ((options & ETO_OPAQUE) && !rect)) {
        // Negative advances in dx can make the width negative, so the edges are put in order
        // first.
        const Box cell{std::min(left, left + width), top, std::max(left, left + width),
                       top + font->Height()};
        Fill(dib, Intersect(cell, clip), dc->bkColor);
    }
    // Glyphs come after the background so that it can't cover them. They are clipped to the clip
    // box, not the cell, so strokes may reach past their advance.
    int64_t pen = left;
    for (UINT i = 0; i < count; ++i) {
        DrawGlyph(*font, dib, clip, static_cast<unsigned char>(text[i]), pen, baseline,
                  dc->textColor);
        pen += advances[i];
    }
    // Only left and right are used; the lines below supply their own rows. They cover the full run
    // of advances, including spaces and gaps made by dx.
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
