#include "text/ZarvoBitmapFont.h"

#include "gdi/Gdi.h"
#include "images/ZarvoImageList.h"
#include "vcl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vcl;
using namespace d3d8;

const std::vector<std::string>& vcl::EnumTraits<TBitmapFontPositionMode>::Names() {
    static const std::vector<std::string> names{"pmTopLeft", "pmCenter"};
    return names;
}

const TClassInfo& TZarvoBitmapFont::StaticClass() {
    using F = TZarvoBitmapFont;
    static const TClassInfo info =
        ClassBuilder<F, TComponent>("TZarvoBitmapFont")
            .ReadOnly("FontName", &F::FontName)
            .Prop<TZarvoScreen*>("ZarvoScreen", &F::ZarvoScreen, &F::SetZarvoScreen)
            .Prop("ZarvoImageList", &F::ZarvoImageList, &F::SetZarvoImageList)
            .Prop("ZarvoImageIndex", &F::ZarvoImageIndex, &F::SetZarvoImageIndex)
            .Prop("Characters", &F::Characters, &F::SetCharacters)
            .Default(std::string()) // an empty string is not stored
            .Prop("Red", &F::Red, &F::SetRed)
            .Prop("Green", &F::Green, &F::SetGreen)
            .Prop("Blue", &F::Blue, &F::SetBlue)
            .Prop("Alpha", &F::Alpha, &F::SetAlpha)
            .Prop("LineSpace", &F::LineSpace)
            .Prop("CenterX", &F::CenterX)
            .Default(0.0) // a float property at 0 is not stored
            .Prop("CenterY", &F::CenterY)
            .Default(0.0)
            .Prop("ScaleX", &F::ScaleX)
            .Prop("ScaleY", &F::ScaleY)
            .Prop("Rotation", &F::Rotation)
            .Default(0.0)
            .Prop("CharRotation", &F::CharRotation)
            .Default(0.0)
            .Prop("Spacing", &F::Spacing)
            .Prop("PositionMode", &F::PositionMode)
            .Build();
    return info;
}
VCL_REGISTER_CLASS(TZarvoBitmapFont)

const std::string TZarvoBitmapFont::DefaultCharacters = [] {
    std::string s;
    for (char c = ' '; c <= '~'; ++c) s += c;
    return s;
}();

TZarvoBitmapFont::TZarvoBitmapFont(TComponent* AOwner) : TScreenComponent(AOwner) {
    Renderer = new TZarvoRenderer;
}

TZarvoBitmapFont::~TZarvoBitmapFont() {
    Texture = nullptr;
    delete Renderer;
}

void TZarvoBitmapFont::Notification(TComponent* AComponent, TOperation Operation) {
    TScreenComponent::Notification(AComponent, Operation);
    // Keep no link to a list that is going away; the glyph tables stay as they are.
    if (Operation == opRemove && AComponent == FZarvoImageList) FZarvoImageList = nullptr;
}

// ---- Glyph sources -------------------------------------------------------------------------

void TZarvoBitmapFont::SetZarvoImageList(TZarvoImageList* Value) {
    if (Value == FZarvoImageList) return;
    FZarvoImageList = Value;
    if (FZarvoImageList) SetZarvoImageIndex(FZarvoImageIndex);
}

void TZarvoBitmapFont::SetZarvoImageIndex(int32_t Value) {
    if (Value < 0) return;
    FZarvoImageIndex = Value;
    applyImageSource();
}

// Takes the glyphs from the cells of item ZarvoImageIndex: glyph i is cell i, the cells beyond
// the picture's last one repeating it.
void TZarvoBitmapFont::applyImageSource() {
    if (!FZarvoImageList || FZarvoImageIndex > FZarvoImageList->ImageList->Count() - 1) return;
    TImageListItem* item = FZarvoImageList->ImageList->Items(FZarvoImageIndex);
    OwnTexture = false;
    FFontName = item->Name;
    TextureScale = 1;
    Texture = nullptr;
    CharWidth = item->TileWidth;
    CharHeight = item->TileHeight;
    const double tw = item->GetTextureWidth();
    const double th = item->GetTextureHeight();
    // A tile size of 0 or less makes no whole cell (the item keeps such sizes until its build).
    const int32_t columns = CharWidth > 0 ? item->PictureWidth / CharWidth : 0;
    const int32_t rows = CharHeight > 0 ? item->PictureHeight / CharHeight : 0;
    const int64_t lastCell = int64_t(columns) * rows - 1;
    for (int32_t i = 0; i < 256; ++i) {
        CharSizes[i] = {CharWidth, CharHeight};
        int64_t n = i;
        if (n > lastCell) n = lastCell < 0 ? 0 : lastCell;
        int64_t left = 0, top = 0;
        if (columns > 0) {
            const TCellOrigin origin = CellOrigin(n, columns, CharWidth, CharHeight);
            left = origin.Left;
            top = origin.Top;
        }
        const int64_t right = left + CharWidth, bottom = top + CharHeight;
        TexCoords[i] = {float(double(left) / tw), float(double(top) / th),
                        float(double(right) / tw), float(double(bottom) / th)};
    }
}

void TZarvoBitmapFont::SetCharacters(const std::string& Value) {
    FCharacters = Value.empty() ? DefaultCharacters : Value;
    for (int32_t& g : CharMap) g = -1;
    // From the end, so that a repeated character keeps its first position.
    for (size_t p = FCharacters.size(); p-- > 0;)
        CharMap[static_cast<unsigned char>(FCharacters[p])] = static_cast<int32_t>(p);
    if (CharMap[32] == -1) CharMap[32] = 0;
}

int32_t TZarvoBitmapFont::AtlasSide(size_t CharacterCount, uint32_t Size, bool FixedCell) {
    if (!FixedCell) return Size > 40 ? 1024 : Size > 20 ? 512 : 256;
    // Room for every character at twice the cell's area; the product wraps at 32 bits.
    const uint32_t n = static_cast<uint32_t>(CharacterCount) * 2u * (Size + 1) * (Size + 1);
    const double r = std::nearbyint(std::sqrt(static_cast<double>(n)));
    int32_t side = 1;
    while (side < r) side *= 2;
    return side;
}

uint16_t TZarvoBitmapFont::CoverageToTexel(uint32_t Pixel) {
    const uint16_t v = static_cast<uint16_t>((Pixel & 0xFF) >> 4);
    return v == 0 ? 0 : static_cast<uint16_t>((v << 12) | 0x0FFF);
}

void TZarvoBitmapFont::CreateFromFont(const std::string& FontName, const std::string& Characters,
                                      uint32_t Size, uint8_t Style) {
    // The atlas is a device texture: without a device there is nothing to build it in.
    if (!Device) return;
    if (OwnTexture) Texture = nullptr;
    FFontName = FontName;
    TextureScale = 1;

    const int weight = (Style & fsBold) ? gdi::FW_BOLD : gdi::FW_NORMAL;
    const bool italic = Style & fsItalic;
    const bool underline = Style & fsUnderline;
    const bool strikeOut = Style & fsStrikeOut;
    const gdi::DWORD quality =
        (Style & fsNoAntialias) ? gdi::DEFAULT_QUALITY : gdi::ANTIALIASED_QUALITY;
    const bool fixedCell = Style & fsFixedCell;

    int32_t side = AtlasSide(Characters.size(), Size, fixedCell);
    TextureWidth = TextureHeight = side;
    D3DCAPS8 caps{};
    if (SUCCEEDED(Device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth > 0 &&
        caps.MaxTextureWidth < static_cast<DWORD>(side)) {
        TextureScale = static_cast<float>(double(caps.MaxTextureWidth) / side);
        side = static_cast<int32_t>(caps.MaxTextureWidth);
        TextureWidth = TextureHeight = side;
    }

    Texture = nullptr;
    Device->CreateTexture(UINT(side), UINT(side), 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                          Texture.ReleaseAndGetAddressOf());

    gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
    gdi::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(gdi::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = gdi::BI_RGB;
    void* bits = nullptr;
    gdi::HBITMAP dib = gdi::CreateDIBSection(dc, &info, gdi::DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<uint32_t*>(bits);
    if (pixels) std::memset(pixels, 0, size_t(side) * size_t(side) * 4);
    gdi::SetMapMode(dc, gdi::MM_TEXT);

    const int logPixels = static_cast<int>(
        std::trunc(gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY) * double(TextureScale)));
    const int height = -gdi::MulDiv(static_cast<int>(Size), logPixels, 72);
    gdi::HFONT font =
        gdi::CreateFontA(height, 0, 0, 0, weight, italic, underline, strikeOut,
                         gdi::DEFAULT_CHARSET, gdi::OUT_DEFAULT_PRECIS, gdi::CLIP_DEFAULT_PRECIS,
                         quality, gdi::VARIABLE_PITCH, FontName.c_str());
    if (!font) {
        gdi::DeleteObject(dib);
        gdi::DeleteDC(dc);
        return;
    }
    gdi::HGDIOBJ oldBitmap = gdi::SelectObject(dc, dib);
    gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, font);
    gdi::SetTextColor(dc, gdi::RGB(255, 255, 255));
    gdi::SetBkColor(dc, gdi::RGB(0, 0, 0));
    gdi::SetTextAlign(dc, gdi::TA_LEFT);

    gdi::SIZE cell;
    gdi::GetTextExtentPoint32A(dc, fixedCell ? "W" : "a", 1, &cell);
    CharWidth = cell.cx;
    CharHeight = cell.cy;

    // Row by row, 2 pixels between boxes. Every character of the string is laid out, however
    // long it is; boxes below the bitmap are cut off there and get coordinates above 1.
    const bool measuredItalic = italic && !fixedCell;
    const double s = side;
    int32_t x = 0, y = 0;
    for (const char ch : Characters) {
        const auto k = static_cast<unsigned char>(ch);
        int32_t w = CharWidth, h = CharHeight;
        if (!fixedCell) {
            gdi::SIZE size;
            gdi::GetTextExtentPoint32A(dc, &ch, 1, &size);
            w = size.cx;
            h = size.cy;
            if (italic) {
                w += 1;
                h += 2;
            }
        }
        if (x + w + 2 > side) {
            x = 0;
            y += h + 2;
        }
        gdi::ExtTextOutA(dc, x, y, gdi::ETO_OPAQUE, nullptr, &ch, 1, nullptr);
        CharSizes[k] = {w, h};
        const int32_t e = measuredItalic ? -1 : 1;
        TexCoords[k] = {float(x / s), float(y / s), float((x + w + e) / s), float((y + h + 1) / s)};
        x += w + 2;
    }

    // White texels whose alpha is the glyph coverage in 16 steps.
    D3DLOCKED_RECT locked{};
    if (Texture && pixels && SUCCEEDED(Texture->LockRect(0, &locked, nullptr, 0))) {
        for (int32_t row = 0; row < side; ++row) {
            auto* texels = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                       row * locked.Pitch);
            const uint32_t* src = pixels + size_t(row) * size_t(side);
            for (int32_t col = 0; col < side; ++col) texels[col] = CoverageToTexel(src[col]);
        }
        Texture->UnlockRect(0);
    }

    gdi::SelectObject(dc, oldFont);
    gdi::SelectObject(dc, oldBitmap);
    gdi::DeleteObject(dib);
    gdi::DeleteDC(dc);
    gdi::DeleteObject(font);

    OwnTexture = true;
    SetCharacters(Characters);
    // The own atlas is indexed by character code.
    for (int32_t k = 0; k < 256; ++k) CharMap[k] = k;
}

void TZarvoBitmapFont::DeviceInit() {
    if (!ZarvoScreen || !Renderer) return;
    Renderer->Screen = ZarvoScreen;
    Renderer->DeviceInit();
    if (!ZarvoScreen->Device()) return;
    Device = ZarvoScreen->Device();
    OwnTexture = false;
    applyImageSource();
    SetCharacters(FCharacters);
    if (!FZarvoImageList) CreateFromFont("Arial", DefaultCharacters, 12, fsBold);
}

void TZarvoBitmapFont::DeviceUninit() {
    if (Renderer) Renderer->DeviceUninit();
}

// ---- Colour --------------------------------------------------------------------------------

void TZarvoBitmapFont::updateColors() {
    const uint32_t c = RGBAToARGB(uint8_t(FRed), uint8_t(FGreen), uint8_t(FBlue), uint8_t(FAlpha));
    for (uint32_t& corner : Colors) corner = c;
}

void TZarvoBitmapFont::SetRed(int32_t Value) {
    FRed = Value;
    updateColors();
}

void TZarvoBitmapFont::SetGreen(int32_t Value) {
    FGreen = Value;
    updateColors();
}

void TZarvoBitmapFont::SetBlue(int32_t Value) {
    FBlue = Value;
    updateColors();
}

void TZarvoBitmapFont::SetAlpha(int32_t Value) {
    FAlpha = Value;
    updateColors();
}

// ---- Layout --------------------------------------------------------------------------------

namespace {

// Lays Text out as drawing does, before any scaling: the pen starts at (PX, PY); a carriage
// return moves it to X, one line (CharHeight + LineSpace) lower; every character with a glyph is
// handed to Visit(code, glyph, px, py) and then advances the pen by its width plus Spacing.
template <class F>
void WalkPen(const TZarvoBitmapFont& Font, std::string_view Text, int32_t X, int32_t PX, int32_t PY,
             F&& Visit) {
    for (const char ch : Text) {
        const auto code = static_cast<unsigned char>(ch);
        const int32_t g = Font.CharMap[code];
        if (code == 13) {
            PY += Font.CharHeight + Font.LineSpace;
            PX = X;
        }
        // Positions past the tables (a long image-list character set) have no glyph either.
        if (g < 0 || g > 255) continue;
        Visit(code, g, PX, PY);
        PX += Font.CharSizes[g].Width + Font.Spacing;
    }
}

struct TExtent {
    int64_t Width = 0, Height = 0;
};

// The unscaled size of Text from its start point: to the right edge of the widest line's last
// glyph box (spaces count, they have boxes too) and to the bottom of the lowest line, each line at
// least CharHeight tall.
TExtent Measure(const TZarvoBitmapFont& Font, std::string_view Text) {
    TExtent e;
    if (Text.empty()) return e;
    const int64_t lines = std::count(Text.begin(), Text.end(), '\r') + 1;
    e.Height = (lines - 1) * (int64_t(Font.CharHeight) + Font.LineSpace) + Font.CharHeight;
    WalkPen(Font, Text, 0, 0, 0, [&](unsigned char, int32_t g, int32_t px, int32_t py) {
        e.Width = std::max(e.Width, int64_t(px) + Font.CharSizes[g].Width);
        e.Height = std::max(e.Height, int64_t(py) + Font.CharSizes[g].Height);
    });
    return e;
}

int32_t Scaled(int64_t Length, float Scale, float TextureScale) {
    return static_cast<int32_t>(
        std::lround(double(Length) * std::fabs(double(Scale) * double(TextureScale))));
}

} // namespace

int32_t TZarvoBitmapFont::TextWidth(const std::string& Text) const {
    return Scaled(Measure(*this, Text).Width, ScaleX, TextureScale);
}

int32_t TZarvoBitmapFont::TextHeight(const std::string& Text) const {
    return Scaled(Measure(*this, Text).Height, ScaleY, TextureScale);
}

// ---- Drawing -------------------------------------------------------------------------------

// The texture the glyphs are drawn from: the own atlas, or the texture of the image item.
IDirect3DTexture8* TZarvoBitmapFont::drawingTexture() const {
    if (OwnTexture) return Texture.Get();
    if (!FZarvoImageList || FZarvoImageIndex > FZarvoImageList->ImageList->Count() - 1)
        return nullptr;
    return FZarvoImageList->ImageList->Items(FZarvoImageIndex)->Texture.Get();
}

void TZarvoBitmapFont::TextOut(int32_t X, int32_t Y, const std::string& Text, int32_t BlendMode) {
    TextOutEx(X, Y, Rotation, ScaleX, ScaleY, Colors[0], Colors[1], Colors[2], Colors[3], Text,
              BlendMode);
}

void TZarvoBitmapFont::TextOutEx(int32_t X, int32_t Y, float ARotation, float AScaleX,
                                 float AScaleY, uint32_t Color1, uint32_t Color2, uint32_t Color3,
                                 uint32_t Color4, const std::string& Text, int32_t BlendMode) {
    int32_t px = X, py = Y;
    if (PositionMode == pmCenter) {
        // The reference cell, not the measured text; ties round to even.
        px = X - static_cast<int32_t>(std::nearbyint(double(Text.size()) * 0.5 * CharWidth));
        py = Y - static_cast<int32_t>(std::nearbyint(CharHeight * 0.25));
    }
    drawText(X, Y, px, py, ARotation, AScaleX, AScaleY, Color1, Color2, Color3, Color4, Text,
             BlendMode);
}

void TZarvoBitmapFont::TextOutCentered(int32_t X, int32_t Y, const std::string& Text,
                                       int32_t BlendMode) {
    const double sx = double(ScaleX) * double(TextureScale);
    const double sy = double(ScaleY) * double(TextureScale);
    // Scaling acts about the start point plus (CenterX, CenterY): start that much further out so
    // that the scaled line still begins where its measured box does.
    const int32_t shiftX = static_cast<int32_t>(std::lround(double(CenterX) * (1 - sx)));
    const int32_t shiftY = static_cast<int32_t>(std::lround(double(CenterY) * (1 - sy)));
    const int32_t top = Y - TextHeight(Text) / 2;
    const std::string_view text = Text;
    size_t start = 0;
    for (int64_t line = 0;; ++line) {
        const size_t end = std::min(text.find('\r', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        const int32_t left = X - Scaled(Measure(*this, part).Width, ScaleX, TextureScale) / 2;
        const int32_t lineTop =
            top + static_cast<int32_t>(
                      std::lround(double(line) * (double(CharHeight) + double(LineSpace)) * sy));
        const int32_t x = left - shiftX, y = lineTop - shiftY;
        drawText(x, y, x, y, Rotation, ScaleX, ScaleY, Colors[0], Colors[1], Colors[2], Colors[3],
                 part, line == 0 ? BlendMode : -1);
        if (end == text.size()) break;
        start = end + 1;
    }
}

void TZarvoBitmapFont::drawText(int32_t X, int32_t Y, int32_t PX, int32_t PY, float ARotation,
                                float AScaleX, float AScaleY, uint32_t Color1, uint32_t Color2,
                                uint32_t Color3, uint32_t Color4, std::string_view Text,
                                int32_t BlendMode) {
    IDirect3DTexture8* texture = drawingTexture();
    Renderer->SetTexture(texture);
    if (BlendMode != -1 && Renderer->Screen) Renderer->Screen->SetBlendMode(BlendMode);
    // No glyph source yet (or its texture could not be made): nothing to draw from.
    if (!texture) return;

    const float originX = static_cast<float>(double(X) + double(CenterX));
    const float originY = static_cast<float>(double(Y) + double(CenterY));
    const float scaleX = static_cast<float>(double(AScaleX) * double(TextureScale));
    const float scaleY = static_cast<float>(double(AScaleY) * double(TextureScale));
    // Every glyph keeps the blend mode set once above (the quad's -1).
    TQuad glyph;
    glyph.Colors[0] = Color1;
    glyph.Colors[1] = Color2;
    glyph.Colors[2] = Color3;
    glyph.Colors[3] = Color4;
    WalkPen(*this, Text, X, PX, PY, [&](unsigned char code, int32_t g, int32_t px, int32_t py) {
        if (code == 32) return;
        const int32_t w = CharSizes[g].Width, h = CharSizes[g].Height;
        const TBitmapFontTexCoord& t = TexCoords[g];
        glyph.SetRect(float(px), float(py), float(px + w), float(py + h));
        glyph.SetTexRect({t.U1, t.V1, t.U2, t.V2});
        Renderer->Load(glyph);
        Renderer->Rotate(static_cast<float>(px + w * 0.5), static_cast<float>(py + h * 0.5),
                         CharRotation);
        Renderer->ScaleRotate(originX, originY, ARotation, scaleX, scaleY);
        Renderer->Draw();
    });
}
