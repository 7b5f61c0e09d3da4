// Glyph sources of the bitmap font: the component's values, the character map, the own atlas
// built from a system font, and the cells of an image item.
#include "FontScene.h"

#include "gdi/Gdi.h"
#include "support/Image.h"
#include "vcl/Streaming.h"

#include <cmath>

using namespace vcl;
using namespace d3d8;
using fonttest::FontScene;

namespace {

// The extent of `text` in a font of the given pixel height, measured straight through GDI.
gdi::SIZE Extent(int height, const char* face, const char* text) {
    gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
    gdi::HFONT f = gdi::CreateFontA(height, 0, 0, 0, gdi::FW_NORMAL, 0, 0, 0, gdi::DEFAULT_CHARSET,
                                    0, 0, gdi::ANTIALIASED_QUALITY, gdi::VARIABLE_PITCH, face);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, f);
    gdi::SIZE s;
    gdi::GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(f);
    gdi::DeleteDC(dc);
    return s;
}

// A glyph's box in atlas pixels as its texture coordinates give it.
struct Box {
    int left, top, right, bottom;
};
Box BoxOf(const TZarvoBitmapFont& f, int code) {
    const float s = float(f.TextureWidth);
    const TBitmapFontTexCoord& t = f.TexCoords[code];
    return {int(std::lround(t.U1 * s)), int(std::lround(t.V1 * s)), int(std::lround(t.U2 * s)),
            int(std::lround(t.V2 * s))};
}

// The atlas texels, row by row.
std::vector<uint16_t> Texels(TZarvoBitmapFont& f) {
    D3DSURFACE_DESC desc{};
    f.Texture->GetLevelDesc(0, &desc);
    std::vector<uint16_t> out(size_t(desc.Width) * desc.Height);
    D3DLOCKED_RECT r{};
    if (f.Texture->LockRect(0, &r, nullptr, D3DLOCK_READONLY) != D3D_OK) return {};
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&out[size_t(y) * desc.Width],
                    static_cast<uint8_t*>(r.pBits) + size_t(y) * size_t(r.Pitch), desc.Width * 2);
    f.Texture->UnlockRect(0);
    return out;
}

TEST_F(FontScene, ValuesAfterConstruction) {
    Start(false);
    EXPECT_EQ(font->ZarvoScreen, screen); // attached by the screen's insertion notice
    EXPECT_EQ(font->FontName(), "");
    EXPECT_EQ(font->ZarvoImageList(), nullptr);
    EXPECT_EQ(font->ZarvoImageIndex(), 0);
    EXPECT_EQ(font->Characters(), "");
    EXPECT_EQ(font->Red(), 255);
    EXPECT_EQ(font->Alpha(), 255);
    EXPECT_EQ(font->LineSpace, 10);
    EXPECT_EQ(font->ScaleX, 1.0f);
    EXPECT_EQ(font->ScaleY, 1.0f);
    EXPECT_EQ(font->Rotation, 0.0f);
    EXPECT_EQ(font->CharRotation, 0.0f);
    EXPECT_EQ(font->Spacing, 0);
    EXPECT_EQ(font->PositionMode, pmTopLeft);
    EXPECT_FALSE(font->OwnTexture);
    EXPECT_FALSE(font->Texture);
    EXPECT_EQ(font->TextureScale, 0.0f);
    for (uint32_t c : font->Colors) EXPECT_EQ(c, 0xFFFFFFFFu);
    ASSERT_NE(font->Renderer, nullptr);

    // Colour setters keep the four corners equal to the low bytes of the components.
    font->SetRed(0x180);
    font->SetBlue(0x10);
    font->SetAlpha(0x7F);
    EXPECT_EQ(font->Red(), 0x180);
    for (uint32_t c : font->Colors) EXPECT_EQ(c, 0x7F80FF10u);
}

TEST_F(FontScene, LinksFollowInsertionAndRemoval) {
    Start(false, false);
    auto* list = Create<TZarvoImageList>(form);
    font = Create<TZarvoBitmapFont>(form);
    EXPECT_EQ(font->ZarvoScreen, screen);
    font->SetZarvoImageList(list);
    delete list; // its removal is announced to the font
    EXPECT_EQ(font->ZarvoImageList(), nullptr);
    delete screen;
    EXPECT_EQ(font->ZarvoScreen, nullptr);
    // A screen inserted later attaches the font when it has none.
    screen = Create<TZarvoScreen>(form);
    EXPECT_EQ(font->ZarvoScreen, screen);
}

TEST_F(FontScene, CharacterMap) {
    Start(false);
    font->SetCharacters("abca");
    EXPECT_EQ(font->Characters(), "abca");
    EXPECT_EQ(font->CharMap['a'], 0); // the first position of a repeated character
    EXPECT_EQ(font->CharMap['b'], 1);
    EXPECT_EQ(font->CharMap['c'], 2);
    EXPECT_EQ(font->CharMap[' '], 0); // no space in the set: glyph 0
    EXPECT_EQ(font->CharMap['d'], -1);
    EXPECT_EQ(font->CharMap[0xE9], -1);

    font->SetCharacters("x \xE9\xFF");
    EXPECT_EQ(font->CharMap[' '], 1);
    EXPECT_EQ(font->CharMap[0xE9], 2); // codes above 127 are unsigned bytes
    EXPECT_EQ(font->CharMap[0xFF], 3);

    font->SetCharacters("");
    EXPECT_EQ(font->Characters(), TZarvoBitmapFont::DefaultCharacters);
    EXPECT_EQ(font->Characters().size(), 95u);
    EXPECT_EQ(font->CharMap[' '], 0);
    EXPECT_EQ(font->CharMap['~'], 94);
    EXPECT_EQ(font->CharMap[127], -1);
}

TEST(BitmapFontTexel, CoverageBecomesWhiteWithSixteenStepsOfAlpha) {
    const struct {
        uint32_t pixel;
        uint16_t texel;
    } cases[] = {
        {0x00000000, 0x0000}, {0x0000000F, 0x0000}, {0x00000010, 0x1FFF}, {0x00000080, 0x8FFF},
        {0x000000FF, 0xFFFF}, {0x00FFFF0F, 0x0000}, // only the blue byte counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(TZarvoBitmapFont::CoverageToTexel(c.pixel), c.texel) << std::hex << c.pixel;
}

// The device-init pass gives a font without image list the default atlas.
TEST_F(FontScene, DeviceInitBuildsTheDefaultAtlas) {
    Start(false);
    Initialize();
    EXPECT_EQ(font->Device.Get(), screen->Device());
    EXPECT_EQ(font->Renderer->Screen, screen);
    EXPECT_TRUE(font->OwnTexture);
    ASSERT_TRUE(font->Texture);
    EXPECT_EQ(font->FontName(), "Arial");
    EXPECT_EQ(font->TextureWidth, 256);
    EXPECT_EQ(font->TextureScale, 1.0f);
    EXPECT_EQ(font->Characters(), TZarvoBitmapFont::DefaultCharacters);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(font->CharMap[k], k);
    // 12 points at 96 pixels per inch: a 16-pixel em, bold.
    const gdi::SIZE bold = [] {
        gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
        gdi::HFONT f =
            gdi::CreateFontA(-16, 0, 0, 0, gdi::FW_BOLD, 0, 0, 0, 1, 0, 0, 4, 2, "Arial");
        gdi::HGDIOBJ old = gdi::SelectObject(dc, f);
        gdi::SIZE s;
        gdi::GetTextExtentPoint32A(dc, "M", 1, &s);
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(f);
        gdi::DeleteDC(dc);
        return s;
    }();
    EXPECT_EQ(font->CharSizes['M'].Width, bold.cx);
    EXPECT_EQ(font->CharSizes['M'].Height, bold.cy);

    // A reset runs the passes again: the atlas is rebuilt on the restored device.
    font->CreateFromFont("Courier New", "", 10, 0);
    EXPECT_EQ(font->FontName(), "Courier New");
    ASSERT_EQ(screen->RestoreDevice(), 0);
    EXPECT_EQ(font->FontName(), "Arial");
    EXPECT_TRUE(font->Texture);
}

// The game's call: Courier New, the printable ASCII set, 10 points, no style.
TEST_F(FontScene, GameAtlas) {
    Start(false);
    Initialize();
    GameFont();
    EXPECT_EQ(font->FontName(), "Courier New");
    EXPECT_TRUE(font->OwnTexture);
    EXPECT_EQ(font->TextureScale, 1.0f);
    EXPECT_EQ(font->TextureWidth, 256);
    EXPECT_EQ(font->TextureHeight, 256);
    D3DSURFACE_DESC desc{};
    font->Texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);

    // Font height -13 (10 points at 96 pixels per inch): the reference cell is the "a" of that
    // font, 8 x 15 with the stand-in face.
    const gdi::SIZE a = Extent(-13, "Courier New", "a");
    EXPECT_EQ(font->CharWidth, a.cx);
    EXPECT_EQ(font->CharHeight, a.cy);
    EXPECT_EQ(font->CharWidth, 8);
    EXPECT_EQ(font->CharHeight, 15);

    const std::string& set = TZarvoBitmapFont::DefaultCharacters;
    // The first glyph sits at the origin; its texture box reaches one texel past the cell.
    EXPECT_FLOAT_EQ(font->TexCoords[' '].U2, 9.0f / 256);
    EXPECT_FLOAT_EQ(font->TexCoords[' '].V2, 16.0f / 256);
    EXPECT_FLOAT_EQ(font->TexCoords['!'].U1, 10.0f / 256);
    for (const char ch : set) {
        const auto k = static_cast<unsigned char>(ch);
        EXPECT_EQ(font->CharSizes[k].Width, 8) << ch;
        EXPECT_EQ(font->CharSizes[k].Height, 15) << ch;
    }
    // Codes outside the set keep their empty glyph but map to themselves.
    EXPECT_EQ(font->CharSizes[13].Width, 0);
    EXPECT_EQ(font->CharMap[13], 13);
    EXPECT_EQ(font->CharMap[200], 200);

    // No box overlaps another and all lie inside the atlas.
    std::vector<Box> boxes;
    for (const char ch : set) boxes.push_back(BoxOf(*font, static_cast<unsigned char>(ch)));
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        EXPECT_EQ(b.right - b.left, 9);
        EXPECT_EQ(b.bottom - b.top, 16);
        EXPECT_GE(b.left, 0);
        EXPECT_LE(b.right, 256);
        EXPECT_LE(b.bottom, 256);
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& o = boxes[j];
            const bool apart =
                b.right <= o.left || o.right <= b.left || b.bottom <= o.top || o.bottom <= b.top;
            EXPECT_TRUE(apart) << set[i] << " overlaps " << set[j];
        }
    }

    // The texture holds white texels with coverage alpha; every visible character left some ink
    // inside its box, and nothing lies outside the boxes.
    const std::vector<uint16_t> texels = Texels(*font);
    ASSERT_EQ(texels.size(), 256u * 256u);
    std::vector<int> owner(texels.size(), -1);
    for (size_t i = 0; i < boxes.size(); ++i)
        for (int y = boxes[i].top; y < boxes[i].bottom; ++y)
            for (int x = boxes[i].left; x < boxes[i].right; ++x)
                owner[size_t(y) * 256 + size_t(x)] = int(i);
    std::vector<int> ink(boxes.size(), 0);
    int stray = 0;
    for (size_t p = 0; p < texels.size(); ++p) {
        if (texels[p] == 0) continue;
        EXPECT_EQ(texels[p] & 0x0FFF, 0x0FFF);
        if (owner[p] < 0)
            ++stray;
        else
            ++ink[size_t(owner[p])];
    }
    EXPECT_EQ(stray, 0);
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (set[i] != ' ') {
            EXPECT_GT(ink[i], 0) << set[i];
        }
    }
    EXPECT_EQ(ink[0], 0); // the space
}

struct SideCase {
    uint32_t size;
    uint8_t style;
    int32_t side;
};

class AtlasSide : public FontScene, public ::testing::WithParamInterface<SideCase> {};

TEST_P(AtlasSide, FollowsSizeAndMode) {
    const SideCase& c = GetParam();
    EXPECT_EQ(TZarvoBitmapFont::AtlasSide(95, c.size, c.style & TZarvoBitmapFont::fsFixedCell),
              c.side);
    Start(false);
    Initialize();
    font->CreateFromFont("Arial", TZarvoBitmapFont::DefaultCharacters, c.size, c.style);
    EXPECT_EQ(font->TextureWidth, c.side);
    EXPECT_EQ(font->TextureHeight, c.side);
    EXPECT_EQ(font->TextureScale, 1.0f);
    D3DSURFACE_DESC desc{};
    font->Texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(int32_t(desc.Width), c.side);
    EXPECT_EQ(int32_t(desc.Height), c.side);
}

// Measured mode by point size; fixed-cell mode by 95 x 2 x (size + 1)^2 (r = 152 and 427).
INSTANTIATE_TEST_SUITE_P(Sizes, AtlasSide,
                         ::testing::Values(SideCase{20, 0, 256}, SideCase{21, 0, 512},
                                           SideCase{40, 0, 512}, SideCase{41, 0, 1024},
                                           SideCase{10, 32, 256}, SideCase{30, 32, 512}),
                         [](const ::testing::TestParamInfo<SideCase>& test) {
                             return std::string(test.param.style ? "Fixed" : "Measured") +
                                    std::to_string(test.param.size);
                         });

// r rounded from the square root; the smallest power of two not below it, 1 for r <= 1.
TEST(BitmapFontAtlasSide, FixedCellEdges) {
    const struct {
        size_t count;
        int32_t side;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {5, 4}}; // n = 2 x count: r 0, 1, 2, 2, 3
    for (const auto& c : cases) EXPECT_EQ(TZarvoBitmapFont::AtlasSide(c.count, 0, true), c.side);
}

TEST_F(FontScene, SmallDeviceScalesTheAtlasDown) {
    SetMaxTextureSizeForTests(128);
    Start(false);
    Initialize();
    GameFont();
    EXPECT_EQ(font->TextureWidth, 128);
    EXPECT_EQ(font->TextureHeight, 128);
    EXPECT_EQ(font->TextureScale, 0.5f);
    D3DSURFACE_DESC desc{};
    font->Texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 128u);
    // Half the pixel density: MulDiv(10, 48, 72) = 7.
    const gdi::SIZE a = Extent(-7, "Courier New", "a");
    EXPECT_EQ(font->CharWidth, a.cx);
    EXPECT_EQ(font->CharHeight, a.cy);
}

TEST_F(FontScene, StylesChangeTheMeasuredBoxes) {
    Start(false);
    Initialize();
    // Italic: boxes one wider and two taller, the texture edge one texel short on the right.
    font->CreateFromFont("Courier New", "ab", 10, TZarvoBitmapFont::fsItalic);
    EXPECT_EQ(font->CharSizes['a'].Width, 9);
    EXPECT_EQ(font->CharSizes['a'].Height, 17);
    EXPECT_FLOAT_EQ(font->TexCoords['a'].U2, 8.0f / 256);
    EXPECT_FLOAT_EQ(font->TexCoords['a'].V2, 18.0f / 256);
    EXPECT_FLOAT_EQ(font->TexCoords['b'].U1, 11.0f / 256);

    // Fixed cell: every box is the "W" cell, measured or not.
    font->CreateFromFont("Arial", "iW", 10, TZarvoBitmapFont::fsFixedCell);
    const gdi::SIZE w = Extent(-13, "Arial", "W");
    EXPECT_EQ(font->CharWidth, w.cx);
    EXPECT_EQ(font->CharSizes['i'].Width, w.cx);
    EXPECT_EQ(font->CharSizes['i'].Height, w.cy);
    EXPECT_EQ(font->TextureWidth, 32); // 2 x 2 x 121 = 484, r = 22
}

// Every character of a long string is laid out: all 256 codes, each once.
TEST_F(FontScene, AllTwoHundredFiftySixCodesAreLaidOut) {
    Start(false);
    Initialize();
    std::string all;
    for (int k = 0; k < 256; ++k) all += static_cast<char>(k);
    font->CreateFromFont("Courier New", all, 10, 0);
    EXPECT_EQ(font->Characters(), all);
    int rows = 0;
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(font->CharSizes[k].Height, 15) << k;
        EXPECT_GT(font->TexCoords[k].V2, 0.0f) << k;
        if (k > 0 && font->TexCoords[k].V1 > font->TexCoords[k - 1].V1) ++rows;
    }
    EXPECT_GT(rows, 0);
    EXPECT_LE(font->TexCoords[255].V2, 1.0f); // still inside the 256 x 256 atlas
    // Characters above 127 were rasterised too.
    const Box e = BoxOf(*font, 0xE9);
    const std::vector<uint16_t> texels = Texels(*font);
    int ink = 0;
    for (int y = e.top; y < e.bottom; ++y)
        for (int x = e.left; x < e.right; ++x) ink += texels[size_t(y) * 256 + size_t(x)] != 0;
    EXPECT_GT(ink, 0);
}

TEST_F(FontScene, CreateFromFontWithoutDeviceDoesNothing) {
    Start(false);
    GameFont();
    EXPECT_FALSE(font->OwnTexture);
    EXPECT_FALSE(font->Texture);
    EXPECT_EQ(font->FontName(), "");
    EXPECT_EQ(font->TextureScale, 0.0f);
}

TEST_F(FontScene, CellsBecomeGlyphsByPosition) {
    Start(false);
    TZarvoImageList* list = MakeCellList();
    font->SetZarvoImageList(list);
    EXPECT_EQ(font->FontName(), "cells");
    EXPECT_FALSE(font->OwnTexture);
    EXPECT_EQ(font->TextureScale, 1.0f);
    EXPECT_EQ(font->CharWidth, 16);
    EXPECT_EQ(font->CharHeight, 16);
    const struct {
        int index;
        float u1, v1, u2, v2;
    } cells[] = {
        {0, 0, 0, 0.25f, 0.5f},   {5, 0.25f, 0.5f, 0.5f, 1},
        {7, 0.75f, 0.5f, 1, 1},   {8, 0.75f, 0.5f, 1, 1}, // beyond the last cell: the last cell
        {255, 0.75f, 0.5f, 1, 1},
    };
    for (const auto& c : cells) {
        const TBitmapFontTexCoord& t = font->TexCoords[c.index];
        EXPECT_FLOAT_EQ(t.U1, c.u1) << c.index;
        EXPECT_FLOAT_EQ(t.V1, c.v1) << c.index;
        EXPECT_FLOAT_EQ(t.U2, c.u2) << c.index;
        EXPECT_FLOAT_EQ(t.V2, c.v2) << c.index;
        EXPECT_EQ(font->CharSizes[c.index].Width, 16);
    }

    // A negative index is ignored; one past the items is stored and changes nothing else.
    font->SetZarvoImageIndex(-1);
    EXPECT_EQ(font->ZarvoImageIndex(), 0);
    list->ImageList->Items(0)->Name = "renamed";
    font->SetZarvoImageIndex(1);
    EXPECT_EQ(font->ZarvoImageIndex(), 1);
    EXPECT_EQ(font->FontName(), "cells");

    // With the device, the pass keeps the image source and builds no atlas.
    font->SetZarvoImageIndex(0);
    Initialize();
    EXPECT_FALSE(font->OwnTexture);
    EXPECT_FALSE(font->Texture);
    EXPECT_EQ(font->FontName(), "renamed");
    EXPECT_EQ(font->Characters(), TZarvoBitmapFont::DefaultCharacters);
    EXPECT_EQ(font->CharMap['!'], 1);
    EXPECT_EQ(font->CharMap[200], -1);
}

TEST_F(FontScene, ItemWithoutWholeCellsUsesCellZero) {
    Start(false);
    auto* list = Create<TZarvoImageList>(form);
    TImageListItem* item = list->ImageList->Add();
    item->PictureWidth = 10;
    item->PictureHeight = 10;
    item->TileWidth = 0; // no setter: a tile size that makes no cell at all
    item->TileHeight = 16;
    font->SetZarvoImageList(list);
    EXPECT_EQ(font->CharWidth, 0);
    for (int i : {0, 1, 255}) {
        EXPECT_EQ(font->TexCoords[i].U1, 0.0f);
        EXPECT_EQ(font->TexCoords[i].V1, 0.0f);
        EXPECT_FLOAT_EQ(font->TexCoords[i].V2, 1.0f); // 16 / 16
    }
}

// The game's stored font settings: read into a form, and written back the same.
TEST_F(FontScene, StoredSettings) {
    const std::string block = "object ZarvoBitmapFont: TZarvoBitmapFont\n"
                              "  ZarvoScreen = ZarvoScreen\n"
                              "  ZarvoImageIndex = 0\n"
                              "  Red = 255\n"
                              "  Green = 255\n"
                              "  Blue = 255\n"
                              "  Alpha = 255\n"
                              "  LineSpace = 10\n"
                              "  ScaleX = 1.0\n"
                              "  ScaleY = 1.0\n"
                              "  Spacing = 0\n"
                              "  PositionMode = pmTopLeft\n"
                              "end\n";
    ReadFormFromText(*form, "object TestForm: TForm\n"
                            "object ZarvoScreen: TZarvoScreen\n"
                            "end\n" +
                                block + "end\n");
    ASSERT_EQ(form->ComponentCount(), 2);
    font = dynamic_cast<TZarvoBitmapFont*>(form->Components(1));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->ZarvoScreen, form->Components(0));
    EXPECT_EQ(font->PositionMode, pmTopLeft);
    EXPECT_EQ(font->LineSpace, 10);
    for (uint32_t c : font->Colors) EXPECT_EQ(c, 0xFFFFFFFFu);

    // Empty strings, floats at 0 and empty links are not stored; FontName is read-only.
    TMemoryStream out;
    WriteComponent(out, *font);
    EXPECT_EQ(ObjectBinaryToText(out.Bytes()), block);

    font->SetCharacters("abc");
    font->CharRotation = 45;
    font->PositionMode = pmCenter;
    TMemoryStream again;
    WriteComponent(again, *font);
    const std::string rewritten = ObjectBinaryToText(again.Bytes());
    EXPECT_NE(rewritten.find("Characters = 'abc'"), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("CharRotation = 45.0"), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("PositionMode = pmCenter"), std::string::npos) << rewritten;
}

} // namespace
