/*
 * Resolves colours, translates them to and from their identifiers, and describes the font to the
 * property system. One table serves both directions of the translation: the form writer asks
 * ColorToIdent and writes a number when there is no name, and the form reader asks IdentToColor.
 * System colours stay symbolic in stored forms and become real colours only in ColorToRGB.
 */
#include "vcl/Graphics.h"

#include "vcl/TypInfo.h"

#include <array>

namespace vcl {

template <> struct EnumTraits<TFontCharset> {
    static const std::vector<std::string>& Names() {
        // A name's position is its enum value (DEFAULT_CHARSET is 1), so the order must follow
        // TFontCharset.
        static const std::vector<std::string> names{"ANSI_CHARSET", "DEFAULT_CHARSET",
                                                    "SYMBOL_CHARSET"};
        return names;
    }
};

namespace {

struct ColorIdent {
    int32_t value;
    const char* name;
};

// System colours are listed by their unresolved values, so clWindow and clWhite remain different
// entries although both resolve to $FFFFFF.
constexpr ColorIdent kColorIdents[] = {
    {ColorValue(clBlack), "clBlack"},
    {ColorValue(clMaroon), "clMaroon"},
    {ColorValue(clGreen), "clGreen"},
    {ColorValue(clOlive), "clOlive"},
    {ColorValue(clNavy), "clNavy"},
    {ColorValue(clPurple), "clPurple"},
    {ColorValue(clTeal), "clTeal"},
    {ColorValue(clGray), "clGray"},
    {ColorValue(clSilver), "clSilver"},
    {ColorValue(clRed), "clRed"},
    {ColorValue(clLime), "clLime"},
    {ColorValue(clYellow), "clYellow"},
    {ColorValue(clBlue), "clBlue"},
    {ColorValue(clFuchsia), "clFuchsia"},
    {ColorValue(clAqua), "clAqua"},
    {ColorValue(clWhite), "clWhite"},
    {ColorValue(clNone), "clNone"},
    {ColorValue(clDefault), "clDefault"},
    {ColorValue(clWindowText), "clWindowText"},
    {ColorValue(clWindow), "clWindow"},
    {ColorValue(clBtnFace), "clBtnFace"},
    {ColorValue(clBtnText), "clBtnText"},
    {ColorValue(clHighlight), "clHighlight"},
    {ColorValue(clHighlightText), "clHighlightText"},
};

// The classic desktop scheme, $00BBGGRR, by system colour index.
int32_t systemColor(int index) {
    switch (index) {
    case 5:
        return 0xFFFFFF; // window
    case 8:
        return 0x000000; // window text
    case 13:
        // Blue comes first: blue $6A, green $24, red $0A.
        return 0x6A240A; // highlight
    case 14:
        return 0xFFFFFF; // highlight text
    case 15:
        return 0xC8D0D4; // button face
    case 18:
        return 0x000000; // button text
    default:
        return 0x000000;
    }
}

} // namespace

int32_t ColorToRGB(TColor color) {
    const int32_t v = ColorValue(color);
    // The top bit marks a system colour and makes the value negative. clBtnFace, $8000000F, gives
    // index 15 and so $C8D0D4. clNone and clDefault are positive and pass unchanged.
    if (v < 0) return systemColor(v & 0xFF);
    return v;
}

bool ColorToIdent(int32_t color, std::string& ident) {
    for (const ColorIdent& c : kColorIdents)
        if (c.value == color) {
            ident = c.name;
            return true;
        }
    return false;
}

bool IdentToColor(const std::string& ident, int32_t& color) {
    for (const ColorIdent& c : kColorIdents)
        if (SameText(ident, c.name)) {
            color = c.value;
            return true;
        }
    return false;
}

const TClassInfo& TFont::StaticClass() {
    // The position is the bit number in Style, so bold with underline is 1 + 4 = 5. The order must
    // follow TFontStyle.
    static const std::vector<std::string> styles{"fsBold", "fsItalic", "fsUnderline",
                                                 "fsStrikeOut"};
    static const TClassInfo info = ClassBuilder<TFont, TPersistent>("TFont")
                                       .Prop("Charset", &TFont::Charset)
                                       .Prop("Color", &TFont::Color)
                                       .Prop("Height", &TFont::Height)
                                       .Prop("Name", &TFont::Name)
                                       .Prop("Style", &TFont::Style)
                                       .SetOf(styles)
                                       .Build();
    return info;
}

void TFont::Assign(TPersistent* source) {
    // A null source or another class fails the cast and is left to the base class.
    if (auto* f = dynamic_cast<TFont*>(source)) {
        Charset = f->Charset;
        Color = f->Color;
        Height = f->Height;
        Name = f->Name;
        Style = f->Style;
        return;
    }
    TPersistent::Assign(source);
}

} // namespace vcl
