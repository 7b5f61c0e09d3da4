/// @file
/// The bitmap font: glyph atlases from system fonts or image cells, and text drawing.
///
/// A glyph is a texture rectangle plus a pixel size; the font keeps 256 of them and one texture.
/// CreateFromFont rasterises a system font into its own 16-bit alpha atlas, indexed by character
/// code; with an image list the glyphs are the equal cells of one item, indexed by position in
/// Characters. Text is drawn as one quad per character through the font's renderer.
#pragma once

#include "d3d8/D3D8.h"
#include "display/ZarvoRenderer.h"
#include "display/ZarvoScreen.h"
#include "display/ZarvoScreenComponent.h"
#include "vcl/TypInfo.h"

#include <cstdint>
#include <string>
#include <string_view>

class TZarvoImageList;

enum TBitmapFontPositionMode { pmTopLeft, pmCenter };

template <> struct vcl::EnumTraits<TBitmapFontPositionMode> {
    static const std::vector<std::string>& Names();
};

/// Texture rectangle of a glyph in texture units: left, top, right, bottom.
struct TBitmapFontTexCoord {
    float U1 = 0, V1 = 0, U2 = 0, V2 = 0;
};

/// Pixel size of a glyph's quad; Width is also the pen advance.
struct TBitmapFontCharSize {
    int32_t Width = 0, Height = 0;
};

/// Text as textured quads. Without an image list it builds an Arial 12-point bold atlas at every
/// device-init pass; CreateFromFont (from the screen's OnInit) replaces it with any face.
class TZarvoBitmapFont : public TScreenComponent {
    VCL_CLASS(TZarvoBitmapFont)
public:
    /// Flags of CreateFromFont's Style.
    static constexpr uint8_t fsBold = 1;
    static constexpr uint8_t fsItalic = 2;
    static constexpr uint8_t fsUnderline = 4;
    static constexpr uint8_t fsStrikeOut = 8;
    static constexpr uint8_t fsNoAntialias = 16;
    static constexpr uint8_t fsFixedCell = 32;

    /// The 95 printable ASCII characters, space to tilde.
    static const std::string DefaultCharacters;

    explicit TZarvoBitmapFont(vcl::TComponent* AOwner);
    ~TZarvoBitmapFont() override;

    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    /// Builds the own atlas from a system font; Size in points, Style a set of the fs flags.
    /// Needs the device that DeviceInit took from the screen; without one it does nothing.
    void CreateFromFont(const std::string& FontName, const std::string& Characters, uint32_t Size,
                        uint8_t Style);
    /// The screen's device passes: after the device was created or reset, and before it goes.
    void DeviceInit();
    void DeviceUninit();
    void ScreenDeviceInit() override { DeviceInit(); }
    void ScreenDeviceUninit() override { DeviceUninit(); }

    /// Draws Text with the font's own rotation, scale and colours.
    void TextOut(int32_t X, int32_t Y, const std::string& Text, int32_t BlendMode);
    /// Draws Text from (X, Y); Color1..Color4 go to the top-left, top-right, bottom-right and
    /// bottom-left corner of every glyph. BlendMode -1 keeps the screen's blend state.
    void TextOutEx(int32_t X, int32_t Y, float Rotation, float ScaleX, float ScaleY,
                   uint32_t Color1, uint32_t Color2, uint32_t Color3, uint32_t Color4,
                   const std::string& Text, int32_t BlendMode);
    /// Draws Text centred on (X, Y) by its measured size, whatever PositionMode says: each line
    /// centred on X by its own TextWidth, the lines together centred on Y by TextHeight. Colours,
    /// scale and rotation are the font's, as for TextOut; Rotation turns each line about its own
    /// start point.
    void TextOutCentered(int32_t X, int32_t Y, const std::string& Text, int32_t BlendMode);

    /// The width in screen pixels TextOut draws Text with, at the font's ScaleX and before
    /// Rotation: from the first glyph's left edge to the right edge of the widest line's last
    /// character (spaces count). Lines are separated by carriage returns (code 13). 0 for an empty
    /// text or before the font has glyphs.
    int32_t TextWidth(const std::string& Text) const;
    /// The height in screen pixels, at the font's ScaleY: every line CharHeight tall (or its
    /// tallest glyph), LineSpace between lines.
    int32_t TextHeight(const std::string& Text) const;

    /// The atlas side for a character count, a point size and fixed-cell mode, before the
    /// device's texture limit is applied.
    static int32_t AtlasSide(size_t CharacterCount, uint32_t Size, bool FixedCell);
    /// The A4R4G4B4 texel for a rasterised 32-bit pixel: white, with the blue byte's top four bits
    /// as alpha; fully transparent black where that is 0.
    static uint16_t CoverageToTexel(uint32_t Pixel);

    /// Published properties with setters.
    TZarvoImageList* ZarvoImageList() const { return FZarvoImageList; }
    /// Glyphs from the cells of item ZarvoImageIndex of this list: cell n is character n of
    /// Characters.
    void SetZarvoImageList(TZarvoImageList* Value);
    int32_t ZarvoImageIndex() const { return FZarvoImageIndex; }
    void SetZarvoImageIndex(int32_t Value);
    /// The characters the glyphs stand for, in glyph order; empty means DefaultCharacters.
    const std::string& Characters() const { return FCharacters; }
    void SetCharacters(const std::string& Value);
    int32_t Red() const { return FRed; }
    int32_t Green() const { return FGreen; }
    int32_t Blue() const { return FBlue; }
    int32_t Alpha() const { return FAlpha; }
    /// The colour TextOut draws with (all four corners).
    void SetRed(int32_t Value);
    void SetGreen(int32_t Value);
    void SetBlue(int32_t Value);
    void SetAlpha(int32_t Value);
    /// Read-only: the face of the last own atlas, or the image item's name.
    const std::string& FontName() const { return FFontName; }

    /// Published plain values.
    int32_t LineSpace = 10;
    float CenterX = 0, CenterY = 0;
    float ScaleX = 1, ScaleY = 1;
    float Rotation = 0, CharRotation = 0;
    int32_t Spacing = 0;
    TBitmapFontPositionMode PositionMode = pmTopLeft;

    /// Glyph source and tables (read by drawing and by tests).
    d3d8::ComPtr<d3d8::IDirect3DDevice8> Device;
    TZarvoRenderer* Renderer = nullptr; ///< owned
    int32_t TextureWidth = 0, TextureHeight = 0;
    TBitmapFontTexCoord TexCoords[256];
    TBitmapFontCharSize CharSizes[256];
    float TextureScale = 0; ///< 0 until a glyph source is applied
    bool OwnTexture = false;
    d3d8::ComPtr<d3d8::IDirect3DTexture8> Texture; ///< the own atlas
    int32_t CharMap[256] = {};                     ///< glyph index per character code, -1: none
    int32_t CharWidth = 0, CharHeight = 0;         ///< reference cell
    uint32_t Colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

private:
    /// Draws Text with the pen starting at (PX, PY); X, Y are where later lines start and what
    /// scaling and rotation act about.
    void drawText(int32_t X, int32_t Y, int32_t PX, int32_t PY, float ARotation, float AScaleX,
                  float AScaleY, uint32_t Color1, uint32_t Color2, uint32_t Color3, uint32_t Color4,
                  std::string_view Text, int32_t BlendMode);
    void applyImageSource();
    void updateColors();
    d3d8::IDirect3DTexture8* drawingTexture() const;

    TZarvoImageList* FZarvoImageList = nullptr; ///< link
    int32_t FZarvoImageIndex = 0;
    std::string FCharacters;
    int32_t FRed = 255, FGreen = 255, FBlue = 255, FAlpha = 255;
    std::string FFontName;
};
