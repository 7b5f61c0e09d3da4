// Measured text: TextWidth and TextHeight against the box of the glyph quads TextOut draws, and
// TextOutCentered's lines centred on the point by that box.
#include "FontScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

using namespace vcl;
using namespace d3d8;
using fonttest::FontScene;
using fonttest::Quad;

namespace {

// The box the quads cover. A quad's right and bottom vertices sit half a pixel further out before
// the text is scaled: (scaleX / 2, scaleY / 2) after.
struct Box {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    float scaleX = 1, scaleY = 1;
    void Add(const Quad& q) {
        for (const TScreenVertex& v : q.v) {
            left = std::min(left, v.X);
            top = std::min(top, v.Y);
            right = std::max(right, v.X - scaleX / 2);
            bottom = std::max(bottom, v.Y - scaleY / 2);
        }
    }
    float CenterX() const { return (left + right) / 2; }
};

class TextMeasure : public FontScene {
protected:
    void SetUp() override {
        FontScene::SetUp();
        Start(true);
        Initialize();
        GameFont(); // Courier New: every glyph 8 x 15
        screen->BeginScene();
        log.Clear();
    }
    void TearDown() override {
        screen->EndScene();
        FontScene::TearDown();
    }
    Box Drawn(const std::string& text, int32_t x, int32_t y) {
        log.Clear();
        font->TextOut(x, y, text, 0);
        Box b{.scaleX = font->ScaleX, .scaleY = font->ScaleY};
        for (const Quad& q : log.quads) b.Add(q);
        return b;
    }
};

TEST_F(TextMeasure, WidthAndHeightAreTheBoxOfTheDrawnGlyphs) {
    const struct {
        const char* text;
        float scaleX, scaleY;
        int32_t spacing;
        int32_t width, height; // as the game's font gives them
    } cases[] = {
        {"Game over.", 1, 1, 0, 80, 15},
        {"abc", 1, 1, 3, 30, 15},         // spacing between glyphs, not after the last
        {"abc", 1, 1, -2, 20, 15},        // overlapping glyphs
        {"ab\rcdef\rg", 1, 1, 0, 32, 65}, // the widest line; 3 lines of 15, 10 between them
        {"ab\rcdef\rg", 2, 3, 0, 64, 195},
        {"score", 1.5f, 0.5f, 0, 60, 8}, // 15 x 0.5 = 7.5 rounds away from zero
    };
    for (const auto& c : cases) {
        font->ScaleX = c.scaleX;
        font->ScaleY = c.scaleY;
        font->Spacing = c.spacing;
        const Box b = Drawn(c.text, 100, 50);
        EXPECT_EQ(font->TextWidth(c.text), c.width) << c.text;
        EXPECT_EQ(font->TextHeight(c.text), c.height) << c.text;
        EXPECT_FLOAT_EQ(b.left, 100) << c.text;
        EXPECT_FLOAT_EQ(b.top, 50) << c.text;
        EXPECT_NEAR(b.right - b.left, float(c.width), 0.5f) << c.text;
        EXPECT_NEAR(b.bottom - b.top, float(c.height), 0.5f) << c.text;
    }
    EXPECT_EQ(font->TextWidth(""), 0);
    EXPECT_EQ(font->TextHeight(""), 0);
}

// A space has a box as well: it is measured, though not drawn. A text ending in a carriage return
// has an empty last line, which still takes a line's height.
TEST_F(TextMeasure, SpacesAndEmptyLinesCount) {
    EXPECT_EQ(font->TextWidth("ab "), 24);
    EXPECT_EQ(font->TextWidth("  "), 16);
    EXPECT_EQ(font->TextHeight("ab\r"), 40);
    EXPECT_EQ(font->TextHeight("\r\r"), 65);
}

TEST_F(FontScene, MeasuresAtTheTextureScaleOfASmallDevice) {
    SetMaxTextureSizeForTests(128);
    Start(true);
    Initialize();
    GameFont();
    ASSERT_EQ(font->TextureScale, 0.5f);
    screen->BeginScene();
    log.Clear();
    font->TextOut(0, 0, "abcd\ref", 0);
    screen->EndScene();
    Box b{.scaleX = 0.5f, .scaleY = 0.5f};
    for (const Quad& q : log.quads) b.Add(q);
    EXPECT_NEAR(b.right - b.left, float(font->TextWidth("abcd\ref")), 0.5f);
    EXPECT_NEAR(b.bottom - b.top, float(font->TextHeight("abcd\ref")), 0.5f);
    EXPECT_EQ(font->TextWidth("abcd"), std::lround(4 * font->CharSizes['a'].Width * 0.5));
}

// Each line centred on X by its own width, the lines together centred on Y, whatever the
// position mode, the scale and the centre offset of scaling.
TEST_F(TextMeasure, CenteredTextIsCentredByItsMeasuredSize) {
    const struct {
        const char* text;
        TBitmapFontPositionMode mode;
        float scale, centerX;
    } cases[] = {
        {"Game over.", pmTopLeft, 1, 0},
        {"Game over.", pmCenter, 1, 0},
        {"GAME\rover, press Enter", pmTopLeft, 1, 0},
        {"GAME\rover, press Enter", pmTopLeft, 2, 0},
        {"GAME\rover", pmCenter, 2, 10},
    };
    for (const auto& c : cases) {
        font->PositionMode = c.mode;
        font->ScaleX = font->ScaleY = c.scale;
        font->CenterX = font->CenterY = c.centerX;
        log.Clear();
        font->TextOutCentered(400, 300, c.text, 0);
        // The lines, by the top of their quads.
        const Box scaled{.scaleX = c.scale, .scaleY = c.scale};
        std::map<float, Box> lines;
        Box all = scaled;
        for (const Quad& q : log.quads) {
            lines.emplace(q.v[0].Y, scaled).first->second.Add(q);
            all.Add(q);
        }
        ASSERT_EQ(lines.size(), size_t(std::count(c.text, c.text + strlen(c.text), '\r') + 1))
            << c.text;
        for (const auto& [top, line] : lines) EXPECT_NEAR(line.CenterX(), 400, 0.5f) << c.text;
        EXPECT_NEAR((all.top + all.bottom) / 2, 300, 0.5f) << c.text;
        EXPECT_NEAR(all.bottom - all.top, float(font->TextHeight(c.text)), 0.5f) << c.text;
    }
}

} // namespace
