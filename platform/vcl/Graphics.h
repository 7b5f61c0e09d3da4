/// @file
/// Colours and fonts of the form framework.
#pragma once

#include "vcl/Classes.h"

#include <cstdint>
#include <string>

namespace vcl {

/// $00BBGGRR, or a system colour: $80000000 plus the system colour index, resolved by ColorToRGB.
enum class TColor : int32_t {};

constexpr TColor MakeColor(uint32_t v) {
    return static_cast<TColor>(static_cast<int32_t>(v));
}
constexpr int32_t ColorValue(TColor c) {
    return static_cast<int32_t>(c);
}

constexpr TColor clBlack = MakeColor(0x000000);
constexpr TColor clMaroon = MakeColor(0x000080);
constexpr TColor clGreen = MakeColor(0x008000);
constexpr TColor clOlive = MakeColor(0x008080);
constexpr TColor clNavy = MakeColor(0x800000);
constexpr TColor clPurple = MakeColor(0x800080);
constexpr TColor clTeal = MakeColor(0x808000);
constexpr TColor clGray = MakeColor(0x808080);
constexpr TColor clSilver = MakeColor(0xC0C0C0);
constexpr TColor clRed = MakeColor(0x0000FF);
constexpr TColor clLime = MakeColor(0x00FF00);
constexpr TColor clYellow = MakeColor(0x00FFFF);
constexpr TColor clBlue = MakeColor(0xFF0000);
constexpr TColor clFuchsia = MakeColor(0xFF00FF);
constexpr TColor clAqua = MakeColor(0xFFFF00);
constexpr TColor clWhite = MakeColor(0xFFFFFF);
constexpr TColor clNone = MakeColor(0x1FFFFFFF);
constexpr TColor clDefault = MakeColor(0x20000000);
/// System colours.
constexpr TColor clWindowText = MakeColor(0x80000008);
constexpr TColor clWindow = MakeColor(0x80000005);
constexpr TColor clBtnFace = MakeColor(0x8000000F);
constexpr TColor clBtnText = MakeColor(0x80000012);
constexpr TColor clHighlight = MakeColor(0x8000000D);
constexpr TColor clHighlightText = MakeColor(0x8000000E);

/// Resolves a system colour to $00BBGGRR; other colours pass unchanged.
int32_t ColorToRGB(TColor color);
/// The identifier of a colour ("clLime") or false when it has none.
bool ColorToIdent(int32_t color, std::string& ident);
bool IdentToColor(const std::string& ident, int32_t& color);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = uint8_t; ///< bit n = TFontStyle n

enum TFontCharset { ANSI_CHARSET, DEFAULT_CHARSET, SYMBOL_CHARSET };

/// A form's font, stored as a nested object ("Font.Height = -11").
class TFont : public TPersistent {
    VCL_CLASS(TFont)
public:
    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    int32_t Height = -11;
    std::string Name = "MS Sans Serif";
    TFontStyles Style = 0;

    void Assign(TPersistent* source) override;
};

} // namespace vcl
