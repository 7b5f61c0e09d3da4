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

/// Where TextOut and TextOutEx place text relative to (X, Y).
enum TBitmapFontPositionMode {
    pmTopLeft, ///< (X, Y) is the first glyph's top-left corner.
    pmCenter   ///< Centred by the width of a reference cell per character, not the measured text.
};

template <> struct vcl::EnumTraits<TBitmapFontPositionMode> {
    static const std::vector<std::string>& Names();
};

/// Texture rectangle of a glyph in texture units: left, top, right, bottom.
struct TBitmapFontTexCoord {
    float U1 = 0; ///< Left.
    float V1 = 0; ///< Top.
    float U2 = 0; ///< Right.
    float V2 = 0; ///< Bottom.
};

/// Pixel size of a glyph's quad; Width is also the pen advance.
struct TBitmapFontCharSize {
    int32_t Width = 0;  ///< Across; also the pen advance.
    int32_t Height = 0; ///< Down.
};

/// The bitmap font: draws and measures text as textured quads.
///
/// Without an image list it builds an Arial 12-point bold atlas at every device-init pass;
/// CreateFromFont (from the screen's OnInit) replaces it with any face. With an image list its
/// glyphs are the cells of one item.
class TZarvoBitmapFont : public TScreenComponent {
    VCL_CLASS(TZarvoBitmapFont)
public:
    static constexpr uint8_t fsBold = 1;         ///< CreateFromFont's Style: bold.
    static constexpr uint8_t fsItalic = 2;       ///< Italic.
    static constexpr uint8_t fsUnderline = 4;    ///< Underlined.
    static constexpr uint8_t fsStrikeOut = 8;    ///< Struck out.
    static constexpr uint8_t fsNoAntialias = 16; ///< Hard glyph edges, without antialiasing.
    static constexpr uint8_t fsFixedCell = 32;   ///< Every glyph in a cell the size of a W.

    /// The 95 printable ASCII characters, space to tilde.
    static const std::string DefaultCharacters;

    /// A font without glyphs, white, at scale 1. Make it with vcl::Create on the screen's form.
    explicit TZarvoBitmapFont(vcl::TComponent* AOwner);
    /// Releases its atlas and its renderer.
    ~TZarvoBitmapFont() override;

    /// Forgets its image list when the list goes.
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    /// Builds the font's own atlas from a system font; Size in points, Style a set of fs flags.
    ///
    /// Needs the device that DeviceInit took from the screen; without one it does nothing.
    void CreateFromFont(const std::string& FontName, const std::string& Characters, uint32_t Size,
                        uint8_t Style);
    /// The screen's device-init pass: takes the device, builds the default atlas or the image
    /// source's glyphs.
    void DeviceInit();
    void DeviceUninit(); ///< The device-uninit pass: passed on to the renderer.
    void ScreenDeviceInit() override { DeviceInit(); }
    void ScreenDeviceUninit() override { DeviceUninit(); }

    /// Draws Text at (X, Y) with the font's own rotation, scale and colours.
    ///
    /// BlendMode is the screen's blend mode to draw with; -1 keeps the screen's.
    void TextOut(int32_t X, int32_t Y, const std::string& Text, int32_t BlendMode);
    /// Draws Text from (X, Y) with the rotation, scale and corner colours given.
    ///
    /// Color1..Color4 go to the top-left, top-right, bottom-right and bottom-left corner of every
    /// glyph. BlendMode -1 keeps the screen's blend state.
    void TextOutEx(int32_t X, int32_t Y, float Rotation, float ScaleX, float ScaleY,
                   uint32_t Color1, uint32_t Color2, uint32_t Color3, uint32_t Color4,
                   const std::string& Text, int32_t BlendMode);
    /// Draws Text centred on (X, Y) by its measured size, whatever PositionMode says.
    ///
    /// Each line is centred on X by its own TextWidth, the lines together on Y by TextHeight.
    /// Colours, scale and rotation are the font's, as for TextOut; Rotation turns each line about
    /// its own start point.
    void TextOutCentered(int32_t X, int32_t Y, const std::string& Text, int32_t BlendMode);

    /// The width in screen pixels TextOut draws Text with, at the font's ScaleX, before Rotation.
    ///
    /// From the first glyph's left edge to the right edge of the widest line's last character
    /// (spaces count). Lines are separated by carriage returns (code 13). 0 for an empty text or
    /// before the font has glyphs.
    int32_t TextWidth(const std::string& Text) const;
    /// The height in screen pixels TextOut draws Text with, at the font's ScaleY.
    ///
    /// Every line is CharHeight tall (or its tallest glyph), LineSpace between lines.
    int32_t TextHeight(const std::string& Text) const;

    /// The atlas side for a character count, a point size and fixed-cell mode, before the
    /// device's texture limit is applied.
    static int32_t AtlasSide(size_t CharacterCount, uint32_t Size, bool FixedCell);
    /// The A4R4G4B4 texel for a rasterised 32-bit pixel.
    ///
    /// White, with the blue byte's top four bits as alpha; fully transparent black where that is 0.
    static uint16_t CoverageToTexel(uint32_t Pixel);

    /// @name Published properties with setters
    ///@{

    /// The image list the glyphs come from, or none (the font's own atlas).
    TZarvoImageList* ZarvoImageList() const { return FZarvoImageList; }
    /// Takes the glyphs from the cells of item ZarvoImageIndex of this list.
    ///
    /// Cell n is character n of Characters.
    void SetZarvoImageList(TZarvoImageList* Value);
    /// The item of the image list the glyphs come from.
    int32_t ZarvoImageIndex() const { return FZarvoImageIndex; }
    void SetZarvoImageIndex(int32_t Value); ///< Sets ZarvoImageIndex.
    /// The characters the glyphs stand for, in glyph order; empty means DefaultCharacters.
    const std::string& Characters() const { return FCharacters; }
    void SetCharacters(const std::string& Value); ///< Sets Characters.
    int32_t Red() const { return FRed; }          ///< The red of the colour TextOut draws with.
    int32_t Green() const { return FGreen; }      ///< Its green.
    int32_t Blue() const { return FBlue; }        ///< Its blue.
    int32_t Alpha() const { return FAlpha; }      ///< Its alpha.
    /// Sets Red and the colour TextOut draws with (all four corners of Colors).
    void SetRed(int32_t Value);
    void SetGreen(int32_t Value); ///< As SetRed, for Green.
    void SetBlue(int32_t Value);  ///< As SetRed, for Blue.
    void SetAlpha(int32_t Value); ///< As SetRed, for Alpha.
    /// Read-only: the face of the last own atlas, or the image item's name.
    const std::string& FontName() const { return FFontName; }
    ///@}

    /// @name Published plain values
    ///@{
    int32_t LineSpace = 10; ///< Pixels between lines, below CharHeight.
    float CenterX = 0;  ///< Rotation and scaling act about (X + CenterX, Y + CenterY) of the text.
    float CenterY = 0;  ///< See CenterX.
    float ScaleX = 1;   ///< TextOut's horizontal scale.
    float ScaleY = 1;   ///< TextOut's vertical scale.
    float Rotation = 0; ///< TextOut's rotation of the whole text, in degrees.
    float CharRotation = 0; ///< Rotation of each glyph about its own centre, in degrees.
    int32_t Spacing = 0;    ///< Extra pixels between characters.
    TBitmapFontPositionMode PositionMode = pmTopLeft; ///< Where TextOut places text.
    ///@}

    /// @name Glyph source and tables
    /// Read by drawing and by tests.
    ///@{
    d3d8::ComPtr<d3d8::IDirect3DDevice8> Device; ///< The screen's device, from DeviceInit.
    TZarvoRenderer* Renderer = nullptr;          ///< Owned: draws the glyph quads.
    int32_t TextureWidth = 0;                    ///< The glyph texture's width in texels.
    int32_t TextureHeight = 0;                   ///< The glyph texture's height in texels.
    TBitmapFontTexCoord TexCoords[256];          ///< Each glyph's rectangle in the texture.
    TBitmapFontCharSize CharSizes[256];          ///< Each glyph's size in pixels.
    /// A scale on every glyph on top of ScaleX and ScaleY; 0 until a glyph source is applied.
    ///
    /// Below 1 when the own atlas was shrunk to the device's largest texture.
    float TextureScale = 0;
    bool OwnTexture = false; ///< The glyphs are the own atlas, not an image item's cells.
    d3d8::ComPtr<d3d8::IDirect3DTexture8> Texture; ///< The own atlas.
    int32_t CharMap[256] = {};                     ///< Glyph index per character code; -1: none.
    int32_t CharWidth = 0;                         ///< Width of the reference cell (pmCenter).
    int32_t CharHeight = 0;                        ///< Height of the reference cell: one line.
    /// The corner colours TextOut draws with: top-left, top-right, bottom-right, bottom-left.
    uint32_t Colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    ///@}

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
