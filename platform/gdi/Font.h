// Fonts: the face that serves a logical font, loaded with FreeType at the asked size, with the
// cell metrics of its text and its glyphs loaded for measuring and drawing.
#pragma once

#include "gdi/Gdi.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace gdi {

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
    std::array<int64_t, 256> advances{};
    std::bitset<256> measured;

    ~FontImpl() override {
        if (face) FT_Done_Face(face);
    }
    int64_t Height() const { return ascent + descent; }
};

// The font a new context starts with (a 16-pixel em of the sans-serif face); nullptr when no
// face is usable at all.
FontImpl* StockFont();

// Loads the glyph of byte c into the face's slot, emboldened and sheared as the font asks; false
// when the face has no outline for it.
bool LoadGlyph(const FontImpl& font, unsigned char c);
// The advance of byte c in whole pixels, measured once per font.
int64_t Advance(FontImpl& font, unsigned char c);

} // namespace gdi
