// Text drawing: the quads the font hands to the screen, and the game's text on the reference
// device against its golden picture.
#include "FontScene.h"

#include "d3d8/D3D8Extras.h"
#include "support/Image.h"

#include <cmath>

using namespace vcl;
using namespace d3d8;
using fonttest::FontScene;
using fonttest::Quad;

namespace {

// A colour as the white screen passes it on: every byte times 255, shifted right by 8.
uint32_t ThroughScreen(uint32_t c) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) out |= (((c >> shift) & 0xFF) * 255 >> 8) << shift;
    return out;
}

// The courier glyphs of the game's atlas are 8 x 15; a quad's right and bottom edges sit half a
// pixel further out.
void ExpectGlyphAt(const Quad& q, float x, float y, float w = 8, float h = 15) {
    EXPECT_FLOAT_EQ(q.v[0].X, x);
    EXPECT_FLOAT_EQ(q.v[0].Y, y);
    EXPECT_FLOAT_EQ(q.v[1].X, x + w + 0.5f);
    EXPECT_FLOAT_EQ(q.v[1].Y, y);
    EXPECT_FLOAT_EQ(q.v[2].X, x + w + 0.5f);
    EXPECT_FLOAT_EQ(q.v[2].Y, y + h + 0.5f);
    EXPECT_FLOAT_EQ(q.v[3].X, x);
    EXPECT_FLOAT_EQ(q.v[3].Y, y + h + 0.5f);
}

class TextDrawing : public FontScene {
protected:
    void SetUp() override {
        FontScene::SetUp();
        Start(true);
        Initialize();
        GameFont();
        screen->BeginScene();
        log.Clear();
    }
    void TearDown() override {
        screen->EndScene();
        FontScene::TearDown();
    }
};

TEST_F(TextDrawing, EmptyTextBindsTheAtlasAndSetsTheBlendMode) {
    screen->SetBlendMode(1);
    log.Clear();
    font->TextOut(10, 10, "", 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"SetTexture", "Blend 19 5", "Blend 20 6"}));
    log.Clear();
    font->TextOut(10, 10, "", -1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"SetTexture"}));

    // -1 keeps whatever the previous drawing left.
    screen->SetBlendMode(2);
    log.Clear();
    font->TextOut(10, 10, "a", -1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"SetTexture", "Draw"}));
    EXPECT_EQ(screen->BlendMode(), 2);
}

TEST_F(TextDrawing, OneQuadPerGlyph) {
    font->TextOutEx(40, 40, 0, 1, 1, 0xFF102030, 0x80FFFFFF, 0xFF00FF00, 0x00000000, "A", 0);
    ASSERT_EQ(log.quads.size(), 1u);
    const Quad& q = log.quads[0];
    EXPECT_EQ(q.texture, font->Texture.Get());
    ExpectGlyphAt(q, 40, 40);
    const TBitmapFontTexCoord& t = font->TexCoords['A'];
    const float uv[4][2] = {{t.U1, t.V1}, {t.U2, t.V1}, {t.U2, t.V2}, {t.U1, t.V2}};
    const uint32_t colors[4] = {0xFF102030, 0x80FFFFFF, 0xFF00FF00, 0x00000000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.v[i].U, uv[i][0]) << i;
        EXPECT_EQ(q.v[i].V, uv[i][1]) << i;
        EXPECT_EQ(q.v[i].Color, ThroughScreen(colors[i])) << i;
    }

    // TextOut takes the font's own colours.
    font->SetGreen(0);
    log.Clear();
    font->TextOut(0, 0, "A", 0);
    ASSERT_EQ(log.quads.size(), 1u);
    EXPECT_EQ(log.quads[0].v[2].Color, ThroughScreen(0xFFFF00FF));
}

TEST_F(TextDrawing, PenAdvance) {
    const struct {
        const char* text;
        int32_t spacing;
        std::vector<float> lefts; // of the drawn glyphs
    } cases[] = {
        {"abc", 0, {100, 108, 116}},
        {"ab c", -2, {100, 106, 118}}, // glyphs overlap by 2, the space shrinks by 2 as well
        {"a  b", 0, {100, 124}},       // two spaces advance two space widths
        {"a  b", 3, {100, 133}},       // ... plus twice the spacing
    };
    for (const auto& c : cases) {
        log.Clear();
        font->Spacing = c.spacing;
        font->TextOut(100, 50, c.text, 0);
        ASSERT_EQ(log.quads.size(), c.lefts.size()) << c.text;
        for (size_t i = 0; i < c.lefts.size(); ++i) ExpectGlyphAt(log.quads[i], c.lefts[i], 50);
    }
}

TEST_F(TextDrawing, CenteredStartRoundsHalfToEven) {
    font->PositionMode = pmCenter;
    const struct {
        const char* text;
        int32_t charWidth, charHeight;
        float dx, dy;
    } cases[] = {
        {"abc", 5, 14, 8, 4}, // 7.5 -> 8, 3.5 -> 4
        {"a", 5, 10, 2, 2},   // 2.5 -> 2, 2.5 -> 2
    };
    for (const auto& c : cases) {
        font->CharWidth = c.charWidth;
        font->CharHeight = c.charHeight;
        log.Clear();
        font->TextOut(100, 100, c.text, 0);
        ASSERT_FALSE(log.quads.empty());
        ExpectGlyphAt(log.quads[0], 100 - c.dx, 100 - c.dy);
    }
}

TEST_F(TextDrawing, CarriageReturnStartsALineAtX) {
    // The own atlas maps code 13 too: after the break an empty quad of its (zero) size is drawn.
    font->TextOut(10, 20, "ab\rcd", 0);
    ASSERT_EQ(log.quads.size(), 5u);
    ExpectGlyphAt(log.quads[0], 10, 20);
    ExpectGlyphAt(log.quads[1], 18, 20);
    ExpectGlyphAt(log.quads[2], 10, 45, 0, 0); // 20 + 15 + the stored LineSpace 10
    ExpectGlyphAt(log.quads[3], 10, 45);
    ExpectGlyphAt(log.quads[4], 18, 45);

    // Centred: only the first line is shifted (by 5 x 0.5 x 8 = 20 and 15 / 4 -> 4).
    font->PositionMode = pmCenter;
    log.Clear();
    font->TextOut(100, 100, "ab\rcd", 0);
    ASSERT_EQ(log.quads.size(), 5u);
    ExpectGlyphAt(log.quads[0], 80, 96);
    ExpectGlyphAt(log.quads[3], 100, 121);
}

TEST_F(TextDrawing, ScaleAndRotation) {
    // ScaleX 2 spreads the text away from X: the first glyph's left edge stays there.
    font->ScaleX = 2;
    font->TextOut(40, 40, "ab", 0);
    ASSERT_EQ(log.quads.size(), 2u);
    ExpectGlyphAt(log.quads[0], 40, 40, 16.5f, 15); // 2 x 8.5 - 0.5
    ExpectGlyphAt(log.quads[1], 56, 40, 16.5f, 15);

    // The centre offset moves the point scaled about.
    font->CenterX = 10;
    log.Clear();
    font->TextOut(40, 40, "a", 0);
    ASSERT_EQ(log.quads.size(), 1u);
    EXPECT_FLOAT_EQ(log.quads[0].v[0].X, 30); // 50 + 2 x (40 - 50)
    font->CenterX = 0;
    font->ScaleX = 1;

    // Rotation turns the line about (X, Y): the second glyph goes below the first.
    log.Clear();
    font->TextOutEx(100, 100, 90, 1, 1, ~0u, ~0u, ~0u, ~0u, "ab", 0);
    ASSERT_EQ(log.quads.size(), 2u);
    EXPECT_NEAR(log.quads[1].v[0].X, 100, 1e-3);
    EXPECT_NEAR(log.quads[1].v[0].Y, 108, 1e-3);

    // CharRotation turns each glyph about its own centre (104, 107.5), the line stays level.
    font->CharRotation = 90;
    log.Clear();
    font->TextOut(100, 100, "ab", 0);
    ASSERT_EQ(log.quads.size(), 2u);
    EXPECT_NEAR(log.quads[0].v[0].X, 111.5, 1e-3);
    EXPECT_NEAR(log.quads[0].v[0].Y, 103.5, 1e-3);
    EXPECT_NEAR(log.quads[1].v[0].X, 119.5, 1e-3);
    EXPECT_NEAR(log.quads[1].v[0].Y, 103.5, 1e-3);
}

TEST_F(TextDrawing, CodesAboveOneHundredTwentySeven) {
    std::string all;
    for (int k = 1; k < 256; ++k) all += static_cast<char>(k);
    font->CreateFromFont("Courier New", all, 10, 0);
    log.Clear();
    font->TextOut(0, 0, "\xE9\xFF", 0);
    ASSERT_EQ(log.quads.size(), 2u);
    ExpectGlyphAt(log.quads[0], 0, 0);
    ExpectGlyphAt(log.quads[1], 8, 0);
    const TBitmapFontTexCoord& t = font->TexCoords[0xFF];
    EXPECT_EQ(log.quads[1].v[0].U, t.U1);
    EXPECT_EQ(log.quads[1].v[0].V, t.V1);
}

TEST_F(FontScene, ImageListGlyphsByPosition) {
    Start(true);
    TZarvoImageList* list = MakeCellList();
    font->SetZarvoImageList(list);
    Initialize();
    TImageListItem* item = list->ImageList->Items(0);
    ASSERT_TRUE(item->Texture);
    font->SetCharacters("ABC");
    screen->BeginScene();
    log.Clear();
    // A space without a glyph of its own advances by glyph 0; a character outside the set is
    // skipped without advancing.
    font->TextOut(10, 10, "CA\xE9 B", 0);
    screen->EndScene();
    ASSERT_EQ(log.quads.size(), 3u);
    for (const Quad& q : log.quads) EXPECT_EQ(q.texture, item->Texture.Get());
    ExpectGlyphAt(log.quads[0], 10, 10, 16, 16);
    ExpectGlyphAt(log.quads[1], 26, 10, 16, 16);
    ExpectGlyphAt(log.quads[2], 58, 10, 16, 16);
    EXPECT_FLOAT_EQ(log.quads[0].v[0].U, 0.5f); // cell 2
    EXPECT_FLOAT_EQ(log.quads[0].v[2].V, 0.5f);
    EXPECT_FLOAT_EQ(log.quads[1].v[0].U, 0.0f);  // cell 0
    EXPECT_FLOAT_EQ(log.quads[2].v[0].U, 0.25f); // cell 1

    // A long set whose first "z" lies beyond the 256 glyphs: no glyph, no crash.
    font->SetCharacters(std::string(300, 'a') + "z");
    EXPECT_EQ(font->CharMap['z'], 300);
    screen->BeginScene();
    log.Clear();
    font->TextOut(0, 0, "za", 0);
    screen->EndScene();
    ASSERT_EQ(log.quads.size(), 1u);
    ExpectGlyphAt(log.quads[0], 0, 0, 16, 16);
}

TEST_F(FontScene, SmallDeviceDrawsAtTheTextureScale) {
    SetMaxTextureSizeForTests(128);
    Start(true);
    Initialize();
    GameFont();
    ASSERT_EQ(font->TextureScale, 0.5f);
    const int32_t w = font->CharSizes['a'].Width;
    screen->BeginScene();
    log.Clear();
    font->TextOut(0, 0, "ab", 0);
    screen->EndScene();
    ASSERT_EQ(log.quads.size(), 2u);
    EXPECT_FLOAT_EQ(log.quads[1].v[0].X, 0.5f * float(w));
}

TEST_F(FontScene, NothingIsDrawnWithoutDeviceOrGlyphs) {
    Start(true);
    font->TextOut(0, 0, "abc", 0); // no device yet
    EXPECT_TRUE(log.calls.empty());
    auto* loose = Create<TZarvoBitmapFont>(nullptr); // no screen at all
    loose->TextOut(0, 0, "abc", 0);
    delete loose;
    EXPECT_TRUE(log.quads.empty());
}

// The game's read-out and help line at its positions, with its font and its four-fold
// modulation, on the reference device. Rewrite the golden picture with
//   ZARVO_UPDATE_GOLDEN=1 ctest -R GameTextMatchesItsGolden
TEST_F(FontScene, GameTextMatchesItsGolden) {
    Start(false);
    screen->OnInit = [this](TObject*) { GameFont(); };
    Initialize();
    screen->Device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
    screen->Clear(0, 0, 0, 0);
    screen->BeginScene();
    font->TextOut(40, 40, "FPS: 2000", 0);
    font->TextOut(240, 540, "Press Up,Down,Left,Right to Move World", 0);
    screen->EndScene();
    zt::Image img;
    ASSERT_EQ(ReadBackBuffer(screen->Device(), img.argb, img.width, img.height), 0);
    ASSERT_EQ(img.width, 800);
    ASSERT_EQ(img.height, 600);
    EXPECT_TRUE(zt::MatchesGolden(img, std::string(ZARVO_GOLDEN_DIR) + "/text/game_text.png"));
}

} // namespace
