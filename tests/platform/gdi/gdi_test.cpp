/*
 * Draws text through a GDI-style API into a memory bitmap and judges the result by reading the
 * pixels back. The fixture builds a fresh context and bitmap for its tests, which select a font,
 * draw, and then scan the surface in one of two ways. After a sentinel fill, the scan finds which
 * pixels were touched at all; on a black surface, it finds where white ink lies and how much there
 * is. Font, colours, alignment and background mode stay set in the context, so a later step in a
 * test works with what an earlier one left there. Rounding arithmetic and object lifetime are
 * checked without the fixture.
 */
#include "gdi/Gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace gdi;

namespace {

// Lets a unique_ptr own a font handle. The pointers are locals of a test, so they usually go while
// the font is still selected in the context; this relies on DeleteObject accepting a selected
// object and leaving it usable until the context lets go, which the last test checks.
struct FontDeleter {
    void operator()(GdiFont* font) const { DeleteObject(font); }
};
using FontPtr = std::unique_ptr<GdiFont, FontDeleter>;

struct FontRequest {
    const char* face = "Courier New";
    // A negative height asks for the character height without internal leading, a positive one for
    // the whole cell. With the default face, -13 gives a cell 15 pixels high.
    int height = -13;
    int weight = FW_NORMAL;
    DWORD italic = 0;
    DWORD underline = 0;
    DWORD strikeOut = 0;
    // Smoothing is requested explicitly because the default quality draws this face in two levels
    // at 13 pixels, which would leave the blending test without partly covered pixels.
    DWORD quality = ANTIALIASED_QUALITY;
    DWORD pitchAndFamily = VARIABLE_PITCH;
    int width = 0;
};

FontPtr MakeFont(const FontRequest& r) {
    // CreateFontA takes the height before the width; the two zeros after them are escapement and
    // orientation, so text runs horizontally.
    return FontPtr(CreateFontA(r.height, r.width, 0, 0, r.weight, r.italic, r.underline,
                               r.strikeOut, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, r.quality, r.pitchAndFamily, r.face));
}

// The fourth byte matters too: drawing writes 0 there, so a drawn pixel differs from the sentinel
// whatever its colour.
constexpr uint8_t kSentinel[4] = {0x10, 0x20, 0x30, 0x40}; // B, G, R, X nobody else writes

// Ink bounds of the pixels whose blue byte is not 0 (white text on black).
struct Ink {
    // The inverted start values let the first ink pixel win every min and max. Without ink they
    // stay inverted, so a loop from top to bottom runs zero times, but a subtraction such as
    // bottom - top would overflow; check Empty() before calculating with the bounds.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN; // inclusive
    // Total of the blue bytes, used as a measure of how heavy the text is. A fully white surface
    // gives 65536 * 255 = 16711680, which fits a 32-bit long.
    long sum = 0;
    bool Empty() const { return sum == 0; }
};

// A memory context holding a 256 x 256 top-down DIB, white text on black, as the atlas uses it.
class Surface : public ::testing::Test {
protected:
    static constexpr int kSide = 256;

    // A failed ASSERT here ends SetUp and keeps the test body from running, so the tests may use
    // dc and bits without checking them.
    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        ASSERT_NE(dc, nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kSide;
        // A negative height makes the section top-down, so row 0 comes first in memory and Pixel()
        // can index rows from the top.
        info.bmiHeader.biHeight = -kSide;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* memory = nullptr;
        dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
        ASSERT_NE(dib, nullptr);
        bits = static_cast<uint8_t*>(memory);
        // SelectObject returns the object it replaces, so a non-null result shows that the bitmap
        // was accepted.
        ASSERT_NE(SelectObject(dc, dib), nullptr);
        // SetMapMode returns the previous mode, so this also checks that a new context starts in
        // MM_TEXT, where one unit is one pixel and y grows downwards.
        EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetTextAlign(dc, TA_LEFT | TA_TOP);
    }
    void TearDown() override {
        // The context goes first, so that the bitmap is no longer selected when it is deleted.
        EXPECT_EQ(DeleteDC(dc), TRUE);
        EXPECT_EQ(DeleteObject(dib), TRUE);
    }

    // The context borrows the font and the FontPtr keeps owning it. A failed ASSERT leaves this
    // helper but not the calling test, which would go on with the font selected before.
    void Use(const FontPtr& font) {
        ASSERT_NE(font, nullptr);
        SelectObject(dc, font.get());
    }
    // A pixel takes 4 bytes and rows have no padding, so (10, 20) lies at (20 * 256 + 10) * 4 =
    // 20520. Nothing is checked here; callers must keep x and y within 0 to 255.
    const uint8_t* Pixel(int x, int y) const { return bits + (y * kSide + x) * 4; }
    void FillSentinel() {
        for (int i = 0; i < kSide * kSide; ++i) std::memcpy(bits + i * 4, kSentinel, 4);
    }
    void Clear() { std::memset(bits, 0, kSide * kSide * 4); }
    bool IsSentinel(int x, int y) const { return std::memcmp(Pixel(x, y), kSentinel, 4) == 0; }
    // The smallest rectangle (right and bottom exclusive) holding every pixel that changed.
    RECT Changed() const {
        // When nothing changed, the rectangle stays inverted and so equals no real cell, which
        // makes a comparison with an expected cell fail.
        RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (!IsSentinel(x, y)) {
                    r.Left = std::min(r.Left, x);
                    r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x + 1);
                    r.Bottom = std::max(r.Bottom, y + 1);
                }
        return r;
    }
    // The rectangle is cut to the surface first, so one that reaches beyond the edges is allowed.
    Ink InkIn(const RECT& r) const {
        Ink ink;
        for (int y = std::max(0, int{r.Top}); y < std::min(kSide, int{r.Bottom}); ++y)
            for (int x = std::max(0, int{r.Left}); x < std::min(kSide, int{r.Right}); ++x) {
                // One channel is enough for white on black, where blue, green and red are equal.
                // With other colours this would measure the blue part of text and background
                // instead of coverage.
                const uint8_t v = Pixel(x, y)[0];
                if (v == 0) continue;
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::max(ink.bottom, y);
                ink.sum += v;
            }
        return ink;
    }
    Ink AllInk() const { return InkIn(RECT{0, 0, kSide, kSide}); }
    // Draws text at (x, y) on a cleared surface and returns its ink.
    Ink Draw(const std::string& text, int x = 10, int y = 10) {
        // The counting of ink relies on the black background and white text from SetUp: the opaque
        // cell then adds only zeros. With the default alignment, (x, y) is the top left corner of
        // the cell.
        Clear();
        EXPECT_EQ(ExtTextOutA(dc, x, y, ETO_OPAQUE, nullptr, text.data(),
                              static_cast<UINT>(text.size()), nullptr),
                  TRUE);
        return AllInk();
    }
    // How far the top of the drawn text leans right of its foot, in pixels: the difference of the
    // ink centres of its first and last rows.
    double Lean(const std::string& text) {
        // Draw leaves the text on the surface, so the rows can be read again below.
        const Ink ink = Draw(text);
        std::vector<double> centres;
        for (int y = ink.top; y <= ink.bottom; ++y) {
            double sum = 0, weighted = 0;
            for (int x = ink.left; x <= ink.right; ++x) {
                sum += Pixel(x, y)[0];
                weighted += x * static_cast<double>(Pixel(x, y)[0]);
            }
            // Rows without ink, such as the gap under the dot of an i, have no centre and are
            // skipped, which also avoids dividing by zero.
            if (sum > 0) centres.push_back(weighted / sum);
        }
        // With a centre of 24 in the top row and 18 in the bottom row the result is 6, a lean to
        // the right. Upright text gives about 0, and so does text without ink.
        return centres.empty() ? 0 : centres.front() - centres.back();
    }
    SIZE Extent(const std::string& text) {
        // No extent can be negative, so -1 in a result shows that the call did not write it.
        SIZE size{-1, -1};
        EXPECT_EQ(GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size),
                  TRUE);
        return size;
    }
    TEXTMETRICA Metrics() {
        TEXTMETRICA tm;
        EXPECT_EQ(GetTextMetricsA(dc, &tm), TRUE);
        return tm;
    }
    std::string Face() {
        // The name read back is that of the face actually chosen, which can differ from the one
        // requested. That makes substitution visible.
        char name[64] = {};
        GetTextFaceA(dc, sizeof name, name);
        return name;
    }

    HDC dc = nullptr;
    HBITMAP dib = nullptr;
    uint8_t* bits = nullptr;
};

TEST(MulDivTest, RoundsHalfAwayFromZeroAndFailsWithMinusOne) {
    struct Case {
        int number, numerator, denominator, expected;
    };
    // The product needs more than 32 bits before the division: INT_MAX * 2 / 3 is 1431655764.67
    // and rounds to 1431655765. Halves go away from zero, so 7 / -2 = -3.5 becomes -4. A result
    // beyond int or a zero denominator gives -1, which a caller cannot tell from a true -1 such as
    // -1 * 1 / 2.
    const Case cases[] = {
        {10, 96, 72, 13}, // a 10-point font at 96 pixels per inch
        {12, 96, 72, 16},    {9, 96, 72, 12},
        {1, 1, 2, 1},        {-1, 1, 2, -1},
        {1, -1, 2, -1},      {-1, -1, 2, 1},
        {3, 1, 2, 2},        {-3, 1, 2, -2},
        {7, 1, -2, -4},      {-7, 1, -2, 4},
        {5, 1, 3, 2},        {4, 1, 3, 1},
        {-5, 1, 3, -2},      {0, 5, 7, 0},
        {5, 7, 0, -1},       {0, 0, 0, -1},
        {INT_MAX, 2, 1, -1}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MAX, 3, 2, -1}, {INT_MAX, 2, 3, 1431655765},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
    HDC dc = CreateCompatibleDC(nullptr);
    // This is the resolution used in the first cases above, where point sizes become pixel heights
    // as points * 96 / 72.
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    DeleteDC(dc);
}

TEST_F(Surface, FaceNamesMatchStandInsAndUnknownNamesFallBackByPitchAndFamily) {
    struct Case {
        const char* face;
        DWORD pitchAndFamily;
        const char* expected;
    };
    // A known name wins over the pitch: Liberation Serif stays itself even with FIXED_PITCH. Names
    // match without regard to case. For an unknown name the pitch decides, fixed giving the mono
    // face and variable the sans one.
    const Case cases[] = {
        {"Courier New", VARIABLE_PITCH, "Liberation Mono"},
        {"courier new", VARIABLE_PITCH, "Liberation Mono"},
        {"Arial", VARIABLE_PITCH, "Liberation Sans"},
        {"Times New Roman", VARIABLE_PITCH, "Liberation Serif"},
        {"Liberation Serif", FIXED_PITCH, "Liberation Serif"},
        {"No Such Face", VARIABLE_PITCH, "Liberation Sans"},
        {"No Such Face", FIXED_PITCH, "Liberation Mono"},
        {"", VARIABLE_PITCH | FF_MODERN, "Liberation Mono"},
        {"", VARIABLE_PITCH | FF_ROMAN, "Liberation Serif"},
        {nullptr, DEFAULT_PITCH, "Liberation Sans"},
    };
    for (const Case& c : cases) {
        FontRequest r;
        r.face = c.face;
        r.pitchAndFamily = c.pitchAndFamily;
        FontPtr font = MakeFont(r);
        Use(font);
        EXPECT_EQ(Face(), c.expected) << (c.face ? c.face : "(null)");
    }
}

TEST_F(Surface, CourierNewMeasuresAsAMonospacedCell) {
    FontPtr font = MakeFont({});
    Use(font);
    const TEXTMETRICA tm = Metrics();
    EXPECT_EQ(tm.tmAscent, 11);
    EXPECT_EQ(tm.tmDescent, 4);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // The leading is what the cell has beyond the requested character height, here 15 - 13 = 2.
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 13);

    const SIZE a = Extent("a");
    EXPECT_EQ(a, (SIZE{8, 15}));
    // Covers the printable ASCII range, 0x20 to 0x7E; a single glyph with another advance would
    // break the fixed cell.
    for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(Extent(std::string(1, char(c))), a) << c;
    EXPECT_EQ(Extent("Hello, world"), (SIZE{12 * 8, 15}));
    // Text without characters has no width but still reports the line height.
    EXPECT_EQ(Extent(""), (SIZE{0, 15}));
    // Windows-1252 letters are as wide as the rest.
    EXPECT_EQ(Extent("\xE9\x80\xDF\xFF"), (SIZE{4 * 8, 15}));

    FontRequest narrow;
    // A non-zero width sets the average character width and squeezes the glyphs horizontally; the
    // height of the cell stays at 15.
    narrow.width = 4;
    FontPtr narrowFont = MakeFont(narrow);
    Use(narrowFont);
    EXPECT_EQ(Extent("a").cx, 4);
    EXPECT_EQ(Metrics().tmHeight, 15);
}

TEST_F(Surface, PositiveHeightIsTheCellHeight) {
    for (const char* face : {"Arial", "Courier New", "Times New Roman"}) {
        // The cell height must come out exactly, even at 1 pixel, so rounding of ascent and
        // descent may not make their sum drift from the request.
        for (int height : {1, 10, 15, 20, 37}) {
            FontRequest r;
            r.face = face;
            r.height = height;
            FontPtr font = MakeFont(r);
            Use(font);
            EXPECT_EQ(Metrics().tmHeight, height) << face;
            EXPECT_EQ(Extent("x").cy, height) << face;
        }
    }
}

TEST_F(Surface, OpaqueTextFillsItsCellAndDrawsTheGlyphOnTheBaseline) {
    FontPtr font = MakeFont({});
    Use(font);
    // The baseline lies one ascent, 11 rows, below the top of the cell. Row 31 is therefore the
    // first row under a capital, and the capital's last row is 30.
    const int x = 10, y = 20, baseline = y + 11;
    FillSentinel();
    ASSERT_EQ(ExtTextOutA(dc, x, y, ETO_OPAQUE, nullptr, "W", 1, nullptr), TRUE);
    EXPECT_EQ(Changed(), (RECT{x, y, x + 8, y + 15}));
    const Ink w = InkIn(RECT{x, y, x + 8, y + 15});
    ASSERT_FALSE(w.Empty());
    // Inside the cell only grey levels of white over black, and the unused byte is 0.
    for (int py = y; py < y + 15; ++py)
        for (int px = x; px < x + 8; ++px) {
            // The fourth byte held 0x40 from the sentinel, so a 0 here shows that drawing writes
            // all four bytes.
            const uint8_t* p = Pixel(px, py);
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2] && p[3] == 0) << px << "," << py;
        }
    // A capital stands on the baseline and is about 9 pixels tall at this size.
    EXPECT_EQ(w.bottom, baseline - 1);
    EXPECT_NEAR(baseline - w.top, 9, 1);
    EXPECT_GE(w.left, x);
    EXPECT_LE(w.right, x + 7);
    // The bounds are inclusive, so a difference of 5 means at least 6 columns of the 8-pixel cell.
    EXPECT_GE(w.right - w.left, 5);

    const Ink g = Draw("g", x, y);
    EXPECT_GT(g.bottom, baseline) << "descender below the baseline";
    EXPECT_LT(g.bottom, y + 15);

    // The second character starts one advance further.
    const Ink ww = Draw("WW", x, y);
    EXPECT_EQ(ww.left, w.left);
    // One advance is 8 pixels, so the right edge of the pair lies 8 columns further while the left
    // edge stays.
    EXPECT_EQ(ww.right, w.right + 8);
}

TEST_F(Surface, AlignmentMovesTheCell) {
    FontPtr font = MakeFont({});
    Use(font);
    const int x = 100, y = 100, width = 3 * 8, height = 15, ascent = 11;
    struct Case {
        UINT align;
        RECT cell;
    };
    // With three characters of 8 pixels, TA_RIGHT covers columns 76 to 99 and TA_CENTER 88 to 111.
    // TA_BOTTOM ends the cell just above row 100, and TA_BASELINE starts it at 100 - 11 = 89, so
    // that the baseline falls on the given y.
    const Case cases[] = {
        {TA_LEFT | TA_TOP, {x, y, x + width, y + height}},
        {TA_RIGHT | TA_TOP, {x - width, y, x, y + height}},
        {TA_CENTER | TA_TOP, {x - width / 2, y, x - width / 2 + width, y + height}},
        {TA_LEFT | TA_BOTTOM, {x, y - height, x + width, y}},
        {TA_LEFT | TA_BASELINE, {x, y - ascent, x + width, y - ascent + height}},
    };
    for (const Case& c : cases) {
        SetTextAlign(dc, c.align);
        FillSentinel();
        ExtTextOutA(dc, x, y, ETO_OPAQUE, nullptr, "abc", 3, nullptr);
        EXPECT_EQ(Changed(), c.cell) << c.align;
    }
}

TEST_F(Surface, BackgroundModesRectanglesAndClipping) {
    FontPtr font = MakeFont({});
    Use(font);

    // Transparent mode without ETO_OPAQUE leaves the background and draws only ink.
    SetBkMode(dc, TRANSPARENT);
    FillSentinel();
    ExtTextOutA(dc, 10, 10, 0, nullptr, "W", 1, nullptr);
    const RECT changed = Changed();
    EXPECT_GE(changed.Left, 10);
    EXPECT_LE(changed.Right, 18);
    EXPECT_GT(changed.Top, 10) << "the cell above the capital stays untouched";

    // ETO_OPAQUE with a rectangle fills exactly that rectangle.
    FillSentinel();
    // The mode is still TRANSPARENT here, so the fill comes from the flag alone. The box encloses
    // the character cell, so a background painted by cell instead of by box would give a smaller
    // rectangle.
    const RECT box{5, 6, 60, 40};
    ExtTextOutA(dc, 10, 10, ETO_OPAQUE, &box, "W", 1, nullptr);
    EXPECT_EQ(Changed(), box);

    // ETO_CLIPPED keeps the ink inside the rectangle.
    SetBkMode(dc, OPAQUE);
    FillSentinel();
    // The three cells span columns 10 to 33 and rows 10 to 24. Cut by the clip this leaves columns
    // 12 to 19 and the same rows. Without ETO_OPAQUE the rectangle limits the drawing but is not
    // filled itself.
    const RECT clip{12, 5, 20, 40};
    ExtTextOutA(dc, 10, 10, ETO_CLIPPED, &clip, "WWW", 3, nullptr);
    EXPECT_EQ(Changed(), (RECT{12, 10, 20, 25})) << "the cell, cut by the rectangle";

    // An advance array replaces the font's advances.
    const int dx[] = {20, 20};
    // The comma operator runs the three steps in order. Draw() cannot be used because it passes no
    // advance array.
    const Ink spread = (Clear(), ExtTextOutA(dc, 10, 10, 0, nullptr, "WW", 2, dx), AllInk());
    const Ink single = Draw("W");
    // The second W starts at 10 + 20 = 30, so its right edge is 20 columns beyond that of a single
    // W, instead of the usual 8.
    EXPECT_EQ(spread.right, single.right + 20);
}

TEST_F(Surface, ColoursBlendByCoverageInBlueGreenRedOrder) {
    FontPtr font = MakeFont({});
    Use(font);
    // Red text on blue puts the text in the third byte and the background in the first, so swapped
    // channels would show up.
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(0, 0, 255));
    // Straight strokes of small text cover whole pixels, round ones partly.
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, nullptr, "HO", 2, nullptr);
    EXPECT_EQ(Pixel(0, 0)[0], 255) << "background blue in the first byte";
    bool fullInk = false, partialInk = false;
    for (int py = 0; py < 15; ++py)
        for (int px = 0; px < 16; ++px) {
            const uint8_t* p = Pixel(px, py);
            EXPECT_EQ(p[1], 0);
            // With coverage a, red is a and blue is 255 - a, so their sum stays at 255; the
            // tolerance of 1 allows for rounding each channel separately.
            EXPECT_NEAR(p[0] + p[2], 255, 1) << px << "," << py;
            fullInk |= p[2] == 255 && p[0] == 0;
            partialInk |= p[2] > 0 && p[2] < 255;
        }
    EXPECT_TRUE(fullInk);
    EXPECT_TRUE(partialInk);
}

TEST_F(Surface, AntialiasedGlyphsHaveGreyLevelsAndNonAntialiasedOnlyTwo) {
    struct Case {
        const char* face;
        int height;
        DWORD quality;
        bool grey;
    };
    const Case cases[] = {
        {"Courier New", -13, ANTIALIASED_QUALITY, true},
        {"Arial", -16, ANTIALIASED_QUALITY, true},
        {"Arial", -16, CLEARTYPE_QUALITY, true},
        {"Courier New", -13, NONANTIALIASED_QUALITY, false},
        {"Arial", -40, NONANTIALIASED_QUALITY, false},
        // Default quality follows the face's size table; the stand-in for Courier New asks for
        // two levels at 13 pixels and for grey at 40.
        {"Courier New", -13, DEFAULT_QUALITY, false},
        {"Courier New", -40, DEFAULT_QUALITY, true},
    };
    for (const Case& c : cases) {
        FontRequest r;
        r.face = c.face;
        r.height = c.height;
        r.quality = c.quality;
        FontPtr font = MakeFont(r);
        Use(font);
        // Blank output would also have no grey pixels and would pass the two-level cases, so ink
        // is required first.
        ASSERT_FALSE(Draw("Hello, World! @%&").Empty());
        int greys = 0;
        // Counts blue bytes from 1 to 254, the levels that partial coverage produces.
        for (int i = 0; i < kSide * kSide; ++i) greys += bits[i * 4] != 0 && bits[i * 4] != 255;
        EXPECT_EQ(greys > 0, c.grey) << c.face << " " << c.height << " quality " << c.quality;
    }
}

// Small smoothed text is grid-fitted in both directions: an upright stem is a column of fully
// covered pixels, not two columns of partial coverage, and a bar a fully covered row.
TEST_F(Surface, SmallSmoothedTextHasStemsAndBarsOnWholePixels) {
    struct Case {
        const char* face;
        int height;
        int weight;
    };
    const Case cases[] = {{"Courier New", -13, FW_NORMAL}, // the game's text
                          {"Arial", -16, FW_BOLD},         // the default atlas
                          {"Arial", -11, FW_NORMAL}};
    for (const Case& c : cases) {
        FontRequest r;
        r.face = c.face;
        r.height = c.height;
        r.weight = c.weight;
        FontPtr font = MakeFont(r);
        Use(font);
        for (const char* glyph : {"F", "E", "L", "P"}) {
            SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height) + " " + glyph);
            const Ink ink = Draw(glyph);
            ASSERT_FALSE(ink.Empty());
            int fullInStem = 0;
            // The leftmost ink column is the stem. If the stem straddled two columns, this one
            // would be partly covered and hardly any of its pixels would reach 255.
            for (int y = ink.top; y <= ink.bottom; ++y) fullInStem += Pixel(ink.left, y)[0] == 255;
            // Integer arithmetic: a letter 9 rows high needs 9 * 8 / 10 = 7 fully covered pixels.
            EXPECT_GE(fullInStem, (ink.bottom - ink.top + 1) * 8 / 10);
            // The bar on top (F, E, P) or at the foot (L).
            int fullInBar = 0;
            // Both outer rows are measured and the better one counts, so the same check serves
            // letters with the bar at either end.
            for (const int y : {ink.top, ink.bottom}) {
                int full = 0;
                for (int x = ink.left; x <= ink.right; ++x) full += Pixel(x, y)[0] == 255;
                fullInBar = std::max(fullInBar, full);
            }
            EXPECT_GE(fullInBar, (ink.right - ink.left + 1) / 2);
        }
    }
}

TEST_F(Surface, BoldIsDarkerAndProportionalBoldIsWider) {
    FontRequest regular;
    FontRequest bold;
    bold.weight = FW_BOLD;
    for (const char* face : {"Courier New", "Arial"}) {
        regular.face = bold.face = face;
        FontPtr regularFont = MakeFont(regular);
        FontPtr boldFont = MakeFont(bold);
        Use(regularFont);
        const std::string text = "Hello, World";
        const SIZE regularSize = Extent(text);
        const Ink regularInk = Draw(text);
        Use(boldFont);
        const SIZE boldSize = Extent(text);
        // Asks for more than 10 percent extra ink; with a regular sum of 10000 the bold text must
        // exceed 11000.
        EXPECT_GT(Draw(text).sum, regularInk.sum * 11 / 10) << face;
        // Bold keeps the fixed cell of a monospaced face, so columns still line up, while a
        // proportional face gets wider advances.
        if (std::string(face) == "Courier New")
            EXPECT_EQ(boldSize.cx, regularSize.cx);
        else
            EXPECT_GT(boldSize.cx, regularSize.cx);
        EXPECT_EQ(Metrics().tmWeight, FW_BOLD);
    }
}

TEST_F(Surface, ItalicLeansUnderlineAndStrikeOutSpanTheAdvance) {
    FontRequest r;
    r.height = -40;
    FontPtr upright = MakeFont(r);
    r.italic = 1;
    FontPtr italic = MakeFont(r);
    Use(upright);
    EXPECT_NEAR(Lean("H"), 0, 1);
    Use(italic);
    EXPECT_EQ(Metrics().tmItalic, 1);
    EXPECT_GT(Lean("H"), 4);

    FontPtr plain = MakeFont({});
    FontRequest lined;
    lined.underline = 1;
    FontPtr underlined = MakeFont(lined);
    // The request is read when MakeFont is called, so it can be changed and reused without
    // affecting the font already made.
    lined.underline = 0;
    lined.strikeOut = 1;
    FontPtr struck = MakeFont(lined);
    const int x = 10, y = 10, baseline = y + 11;
    Use(plain);
    const Ink plainInk = Draw("..", x, y);
    // Collects the rows that are fully white across both advances, 2 * 8 = 16 columns. Full stops
    // leave gaps in their own rows, so a full row can only come from a line. Rows are added from
    // top to bottom, so front() is the highest and back() the lowest.
    auto extraRows = [&](const FontPtr& font) {
        Use(font);
        Draw("..", x, y);
        std::vector<int> rows;
        for (int py = y; py < y + 15; ++py) {
            bool full = true;
            for (int px = x; px < x + 16; ++px) full &= Pixel(px, py)[0] == 255;
            if (full) rows.push_back(py);
        }
        return rows;
    };
    ASSERT_FALSE(plainInk.Empty());
    const std::vector<int> under = extraRows(underlined);
    ASSERT_FALSE(under.empty());
    EXPECT_GE(under.front(), baseline) << "the underline lies below the baseline";
    const std::vector<int> strike = extraRows(struck);
    ASSERT_FALSE(strike.empty());
    // Together with the check below, this keeps the strike-out within rows 13 to 19, in the middle
    // of the cell that starts at row 10.
    EXPECT_LT(strike.back(), baseline - 1) << "the strike-out lies above the baseline";
    EXPECT_GT(strike.front(), y + 2);
}

TEST_F(Surface, MissingBoldAndItalicAreSynthesised) {
    // Needs a face installed without bold and italic styles.
    FontRequest r;
    r.face = "Noto Mono";
    r.height = -40;
    FontPtr regular = MakeFont(r);
    Use(regular);
    // When the face is not installed, another one is substituted that may have real bold and
    // italic styles, and nothing would be synthesised.
    if (Face() != "Noto Mono") GTEST_SKIP() << "no single-style face installed";
    const SIZE regularSize = Extent("a");
    const Ink regularInk = Draw("l");
    r.weight = FW_BOLD;
    FontPtr bold = MakeFont(r);
    Use(bold);
    EXPECT_GT(Extent("a").cx, regularSize.cx);
    EXPECT_GT(Draw("l").sum, regularInk.sum * 11 / 10);
    EXPECT_EQ(Draw("l").left, regularInk.left) << "emboldening keeps the left edge";
    // The weight is reset so that the slant is tested alone; slanting must leave the extent
    // unchanged.
    r.weight = FW_NORMAL;
    r.italic = 1;
    FontPtr italic = MakeFont(r);
    Use(italic);
    EXPECT_EQ(Extent("a"), regularSize);
    EXPECT_GT(Lean("H"), 4);
}

TEST_F(Surface, EveryByteDrawsAsWindows1252) {
    FontPtr font = MakeFont({});
    Use(font);
    // The text contains a zero byte, so it is passed as pointer and length and never as a
    // terminated string.
    std::string all(256, '\0');
    for (int c = 0; c < 256; ++c) all[c] = static_cast<char>(c);
    // Sixteen rows of 15 pixels take 240 rows, and sixteen characters of 8 pixels take 128
    // columns, so the whole table fits the surface.
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(
            ExtTextOutA(dc, 0, row * 15, ETO_OPAQUE, nullptr, all.data() + row * 16, 16, nullptr),
            TRUE);
    EXPECT_GT(Extent(all).cx, 0);

    auto glyph = [this](unsigned char c) {
        const char text[1] = {static_cast<char>(c)};
        Clear();
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, nullptr, text, 1, nullptr);
        // Copies the first 16 rows, enough for the 15-pixel cell at the top. It must be a copy
        // because the next call clears the surface.
        return std::vector<uint8_t>(bits, bits + kSide * 16 * 4);
    };
    // The euro sign and Latin-1 letters have glyphs of their own, not the missing-glyph box.
    const auto missing = glyph(0x81);
    for (unsigned char c : {0x80, 0x8A, 0xC4, 0xDF, 0xE9, 0xFF}) {
        const auto drawn = glyph(c);
        EXPECT_NE(drawn, missing) << int{c};
        // Differing from the missing-glyph picture is not enough, since an empty cell would differ
        // as well.
        EXPECT_NE(drawn, std::vector<uint8_t>(drawn.size(), 0)) << int{c};
    }
    // An accented letter is its base letter plus ink above it.
    EXPECT_LT(Draw("\xE9").top, Draw("e").top);
}

TEST_F(Surface, BottomUpSectionsStoreTheLastRowFirst) {
    BITMAPINFO info{};
    // The positive height of 16 makes this section bottom-up, unlike the one in the fixture.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, 16, 1, 32, BI_RGB};
    void* memory = nullptr;
    HBITMAP bottomUp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    ASSERT_NE(bottomUp, nullptr);
    SelectObject(dc, bottomUp);
    SetBkColor(dc, RGB(1, 2, 3));
    // Only the top row is filled; with a text length of 0, the call paints the rectangle and no
    // glyphs.
    const RECT top{0, 0, 16, 1};
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &top, "", 0, nullptr);
    const auto* p = static_cast<const uint8_t*>(memory);
    EXPECT_EQ(p[0], 0);
    // The top row is the last of 16 in memory, at byte 15 * 16 * 4 = 960. RGB(1, 2, 3) has three
    // different values, so blue 3 at offset 0 and red 1 at offset 2 also confirm the byte order.
    EXPECT_EQ(p[15 * 16 * 4 + 0], 3);
    EXPECT_EQ(p[15 * 16 * 4 + 2], 1);
    // Selecting the fixture's bitmap again releases this one from the context before it is
    // deleted.
    SelectObject(dc, dib);
    EXPECT_EQ(DeleteObject(bottomUp), TRUE);
}

TEST_F(Surface, OddSizesAndPositionsNeitherCrashNorEscapeTheSurface) {
    const int heights[] = {0, 1, -1, 2, 300, -2048, 100000, -100000, INT_MAX, INT_MIN};
    for (int height : heights) {
        // INT_MIN has no positive counterpart in int, so code that negates a width or height must
        // handle it separately.
        for (int width : {0, 1, -7, INT_MIN}) {
            FontRequest r;
            r.face = "Arial";
            r.height = height;
            r.width = width;
            // Odd heights get a weight far above the usual range and even ones a negative weight,
            // so both extremes are covered without another loop.
            r.weight = height & 1 ? 5000 : -5;
            r.italic = r.underline = r.strikeOut = 1;
            FontPtr font = MakeFont(r);
            ASSERT_NE(font, nullptr) << height;
            Use(font);
            const TEXTMETRICA tm = Metrics();
            EXPECT_GT(tm.tmHeight, 0) << height;
            EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
            // Exact cell heights are required for moderate sizes such as 300; for 100000 and
            // INT_MAX a positive height is enough.
            if (height > 0 && height < 1000) {
                EXPECT_EQ(tm.tmHeight, height);
            }
            // The height is widened first because the absolute value of INT_MIN does not fit an
            // int.
            if (std::llabs(int64_t{height}) > 4000 || width == INT_MIN)
                continue; // drawn at the largest size
            // The points cover a cell inside the surface, one cut at the far corner, one starting
            // above and to the left, and coordinates where adding an advance or an extent would
            // overflow an int.
            for (const win::TPoint at :
                 {win::TPoint{0, 0}, win::TPoint{250, 250}, win::TPoint{-30, -30},
                  win::TPoint{INT_MAX - 5, 0}, win::TPoint{INT_MIN, INT_MIN}})
                EXPECT_EQ(ExtTextOutA(dc, at.X, at.Y, ETO_OPAQUE, nullptr, "Wg\xE9", 3, nullptr),
                          TRUE);
        }
    }
    FontRequest huge;
    huge.height = INT_MIN;
    FontPtr font = MakeFont(huge);
    Use(font);
    // With baseline alignment the glyph rises from row 200, and x = -100 starts it left of the
    // surface, so part of a very large W falls on visible pixels.
    SetTextAlign(dc, TA_BASELINE);
    EXPECT_EQ(ExtTextOutA(dc, -100, 200, ETO_OPAQUE, nullptr, "W", 1, nullptr), TRUE);
    EXPECT_FALSE(AllInk().Empty());
}

TEST_F(Surface, BadHandlesAndArgumentsFailQuietly) {
    FontPtr font = MakeFont({});
    Use(font);
    SIZE size;
    TEXTMETRICA tm;
    EXPECT_EQ(GetTextExtentPoint32A(nullptr, "a", 1, &size), FALSE);
    EXPECT_EQ(GetTextExtentPoint32A(dc, "a", -1, &size), FALSE);
    EXPECT_EQ(GetTextExtentPoint32A(dc, nullptr, 1, &size), FALSE);
    EXPECT_EQ(GetTextExtentPoint32A(dc, "a", 1, nullptr), FALSE);
    EXPECT_EQ(GetTextMetricsA(nullptr, &tm), FALSE);
    EXPECT_EQ(ExtTextOutA(nullptr, 0, 0, ETO_OPAQUE, nullptr, "a", 1, nullptr), FALSE);
    EXPECT_EQ(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, nullptr, nullptr, 1, nullptr), FALSE);
    // A null text pointer is accepted when the length is 0; with a length of 1, as above, it is an
    // error.
    EXPECT_EQ(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, nullptr, nullptr, 0, nullptr), TRUE);
    EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
    EXPECT_EQ(SelectObject(nullptr, font.get()), nullptr);
    EXPECT_EQ(SetMapMode(dc, 2), 0);
    // The normal result is the previous colour, and 0 is a valid one, black, so failure needs a
    // value of its own.
    EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
    EXPECT_EQ(DeleteObject(nullptr), FALSE);
    EXPECT_EQ(DeleteDC(nullptr), FALSE);

    struct BadHeader {
        const char* what;
        BITMAPINFOHEADER header;
    };
    // The fields are size, width, height, planes, bits per pixel and compression, and each entry
    // breaks the rule its label names. The large one would need 100000 * 100000 * 4 bytes, 40
    // billion, which no longer fits 32 bits. INT_MIN cannot be negated to get a row count.
    const BadHeader bad[] = {
        {"24 bits", {40, 16, -16, 1, 24, BI_RGB}},
        {"no width", {40, 0, -16, 1, 32, BI_RGB}},
        {"no height", {40, 16, 0, 1, 32, BI_RGB}},
        {"negative width", {40, -16, -16, 1, 32, BI_RGB}},
        {"two planes", {40, 16, -16, 2, 32, BI_RGB}},
        {"bit fields", {40, 16, -16, 1, 32, 3}},
        {"short header", {12, 16, -16, 1, 32, BI_RGB}},
        {"too large", {40, 100000, -100000, 1, 32, BI_RGB}},
        {"most negative height", {40, 16, INT_MIN, 1, 32, BI_RGB}},
    };
    for (const BadHeader& b : bad) {
        BITMAPINFO info{};
        info.bmiHeader = b.header;
        // The pointer starts non-null, so finding null afterwards shows that the failing call
        // reset it.
        void* memory = &info;
        EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0), nullptr)
            << b.what;
        EXPECT_EQ(memory, nullptr) << b.what;
    }
    void* memory = &size;
    EXPECT_EQ(CreateDIBSection(dc, nullptr, DIB_RGB_COLORS, &memory, nullptr, 0), nullptr);

    // A bitmap belongs to one context at a time.
    HDC other = CreateCompatibleDC(dc);
    // The bitmap is still selected in the fixture's context, so the second context is refused.
    EXPECT_EQ(SelectObject(other, dib), nullptr);
    EXPECT_EQ(DeleteDC(other), TRUE);
    EXPECT_EQ(DeleteDC(other), FALSE);
}

TEST(GdiObjectsTest, ObjectsDeletedWhileSelectedGoWithTheirContext) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -8, 1, 32, BI_RGB};
    void* memory = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "Arial");
    // The objects returned are the defaults the context started with; they are kept for the
    // deletion check at the end.
    HGDIOBJ firstBitmap = SelectObject(dc, bitmap);
    HGDIOBJ firstFont = SelectObject(dc, font);
    ASSERT_NE(firstBitmap, nullptr);
    ASSERT_NE(firstFont, nullptr);

    // Deleted while selected: still usable by the context, freed when the context goes.
    EXPECT_EQ(DeleteObject(bitmap), TRUE);
    EXPECT_EQ(DeleteObject(font), TRUE);
    EXPECT_EQ(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, nullptr, "W", 1, nullptr), TRUE);
    EXPECT_EQ(SelectObject(dc, font), nullptr) << "a deleted object cannot be selected again";
    EXPECT_EQ(DeleteDC(dc), TRUE);
    // The handles were already deleted above and their objects went with the context, so a second
    // deletion reports failure.
    EXPECT_EQ(DeleteObject(bitmap), FALSE);
    EXPECT_EQ(DeleteObject(font), FALSE);

    // The default objects a context starts with are stock objects: deleting them does nothing.
    EXPECT_EQ(DeleteObject(firstBitmap), TRUE);
    EXPECT_EQ(DeleteObject(firstFont), TRUE);
    HDC again = CreateCompatibleDC(nullptr);
    SIZE size;
    // The new context measures text with its default font, which would fail if the deletions above
    // had really removed it.
    EXPECT_EQ(GetTextExtentPoint32A(again, "W", 1, &size), TRUE);
    EXPECT_GT(size.cx, 0);
    EXPECT_EQ(DeleteDC(again), TRUE);
}

} // namespace
