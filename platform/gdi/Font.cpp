#include "gdi/Font.h"

#include "gdi/FaceMatch.h"
#include "gdi/Objects.h"

#include FT_GASP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace gdi {
namespace {

constexpr int64_t kDefaultEm = 16;        // height 0: 12 points at 96 pixels per inch
constexpr int64_t kMaxEm = 2048;          // larger requests are drawn at this size
constexpr FT_Fixed kItalicShear = 0x366A; // tan(12 degrees) in 16.16: the usual oblique slant

// Code points of the Windows-1252 bytes 0x80..0x9F; every other byte is its Latin-1 code point.
// The five bytes the code page leaves undefined map to the C1 controls of the same value.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePoint(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char32_t{c};
}

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        return FT_Init_FreeType(&lib) == 0 ? lib : nullptr;
    }();
    return library;
}

int64_t Round(double v) {
    return static_cast<int64_t>(std::llround(v));
}

FT_UInt GlyphIndex(const FontImpl& font, unsigned char c) {
    if (font.symbolMap) {
        if (FT_UInt index = FT_Get_Char_Index(font.face, 0xF000u + c)) return index;
        return FT_Get_Char_Index(font.face, c);
    }
    return FT_Get_Char_Index(font.face, CodePoint(c));
}

// Windows faces report their cell as the OS/2 "win" ascent and descent; older faces only have
// the horizontal header's.
void CellInUnits(FT_Face face, const TT_OS2* os2, double& ascent, double& descent) {
    ascent = face->ascender;
    descent = -face->descender;
    if (os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    descent = std::max(0.0, descent);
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

// A font as CreateFontA describes it, not yet registered (its callers say whether it is stock).
FontImpl* NewFont(int height, int width, int weight, bool italic, bool underline, bool strikeOut,
                  DWORD charSet, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
    FT_Library library = Library();
    if (!library) return nullptr;
    weight = weight <= 0 ? FW_NORMAL : std::min(weight, 1000);
    const auto match = MatchFace(faceName, weight, italic, pitchAndFamily);
    if (!match) return nullptr;

    auto font = std::make_unique<FontImpl>();
    if (FT_New_Face(library, match->file.c_str(), match->index, &font->face) != 0) {
        font->face = nullptr;
        return nullptr;
    }
    FT_Face face = font->face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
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

    int64_t em;
    if (height == 0)
        em = kDefaultEm;
    else if (height < 0)
        em = -int64_t{height};
    else
        em = Round(height * units / cellUnits);
    const bool clamped = em > kMaxEm;
    em = std::clamp<int64_t>(em, 1, kMaxEm);
    if (height > 0 && !clamped) {
        // A cell height is kept exactly; the em follows from it.
        font->ascent = Round(cellAscent * height / cellUnits);
        font->descent = height - font->ascent;
    } else {
        font->ascent = Round(cellAscent * double(em) / units);
        font->descent = Round(cellDescent * double(em) / units);
    }
    font->em = em;

    int64_t emX = em;
    if (width != 0 && hasOs2 && os2->xAvgCharWidth > 0)
        emX = std::clamp<int64_t>(
            Round(double(std::abs(int64_t{width})) * units / os2->xAvgCharWidth), 1, kMaxEm);
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(emX), static_cast<FT_UInt>(em)) != 0)
        return nullptr;
    const double scaleY = double(em) / units;
    const double scaleX = double(emX) / units;

    // The face's own table of sizes says where to smooth and where to grid-fit.
    const FT_Int gasp = FT_Get_Gasp(face, static_cast<FT_UInt>(em));
    if (quality == NONANTIALIASED_QUALITY) {
        font->antialias = false;
    } else if (quality == DEFAULT_QUALITY || quality == DRAFT_QUALITY || quality == PROOF_QUALITY) {
        font->antialias = gasp == FT_GASP_NO_TABLE || (gasp & FT_GASP_DO_GRAY) != 0;
    }
    // Grid-fitted sizes put stems on whole pixels in both directions, as the Windows rasteriser
    // does: the monochrome target hints fully, and smoothed glyphs are still rendered in grey
    // from that outline. The normal target would snap only vertically (FreeType's lighter
    // TrueType hinting), leaving faint two-pixel stems in small text.
    const bool gridFit = gasp == FT_GASP_NO_TABLE || (gasp & FT_GASP_DO_GRIDFIT) != 0;
    font->loadFlags = FT_LOAD_NO_BITMAP |
                      (font->antialias && !gridFit ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);

    const bool faceBold =
        (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 || (hasOs2 && os2->usWeightClass >= 600);
    const bool faceItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    font->synthBold = weight >= 600 && !faceBold;
    font->synthItalic = italic && !faceItalic;
    font->boldPx = std::max<int64_t>(1, (em + 16) / 32);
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

    if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA)))
        font->externalLeading = std::max<int64_t>(
            0, Round((hhea->Line_Gap - (cellUnits - (hhea->Ascender - hhea->Descender))) * scaleY));
    font->aveCharWidth = hasOs2 && os2->xAvgCharWidth > 0 ? Round(os2->xAvgCharWidth * scaleX)
                                                          : Round(units * 0.5 * scaleX);
    font->maxCharWidth =
        Round(face->max_advance_width * scaleX) + (font->synthBold ? font->boldPx : 0);

    return font.release();
}

} // namespace

FontImpl* StockFont() {
    static FontImpl* font = [] {
        FontImpl* f = NewFont(0, 0, FW_NORMAL, false, false, false, DEFAULT_CHARSET,
                              DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
        if (f) RegisterObject(f, true);
        return f;
    }();
    return font;
}

bool LoadGlyph(const FontImpl& font, unsigned char c) {
    if (FT_Load_Glyph(font.face, GlyphIndex(font, c), font.loadFlags) != 0) return false;
    FT_GlyphSlot slot = font.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (font.synthBold) {
        // Widens the strokes by boldPx to the right; the left edge stays.
        FT_Outline_EmboldenXY(&slot->outline, static_cast<FT_Pos>(font.boldPx * 64), 0);
    }
    if (font.synthItalic) {
        FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    return true;
}

int64_t Advance(FontImpl& font, unsigned char c) {
    if (!font.measured[c]) {
        int64_t advance = 0;
        if (LoadGlyph(font, c)) {
            advance = (font.face->glyph->advance.x + 32) >> 6;
            if (font.synthBold) advance += font.boldPx;
        }
        font.advances[c] = advance;
        font.measured[c] = true;
    }
    return font.advances[c];
}

HFONT CreateFontA(int height, int width, int, int, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD, DWORD, DWORD quality, DWORD pitchAndFamily,
                  LPCSTR faceName) {
    FontImpl* font = NewFont(height, width, weight, italic != 0, underline != 0, strikeOut != 0,
                             charSet, quality, pitchAndFamily, faceName);
    if (font) RegisterObject(font, false);
    return font;
}

} // namespace gdi
