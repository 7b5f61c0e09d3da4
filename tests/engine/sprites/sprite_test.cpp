// The sprite object: rounding, geometry kept by the setters, cells, colours, copying and drawing.
#include "SpriteScene.h"

#include "support/Support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace spritetest;

namespace {

// Checks a single sprite, from the rounding helper up to the quad it draws. The position setters
// derive corners, centre and whole-pixel bounds from position and size; SetImage feeds the tile
// size into the same geometry, and the cell methods turn a cell number into pixel offsets within
// the picture. Assign runs setters and plain copies in a fixed order, so later steps override
// earlier ones. The drawing tests share a fixture that marks a vertex before Draw and looks at it
// afterwards, while a recorder collects message boxes.
TEST(SafeRound, SnapsToFourDecimalsThenRoundsHalfAwayFromZero) {
    struct Case {
        long double value;
        int32_t expected;
    };
    // 0.49996 snaps to 0.5 and so rounds to 1, while 0.4999 already has four decimals and rounds
    // to 0. In the last two cases 4294967301 is 2^32 + 5, which leaves 5, and -2147483649 is one
    // below the 32-bit minimum, which wraps to the maximum.
    const Case cases[] = {
        {0.5L, 1},
        {1.5L, 2},
        {2.5L, 3},
        {-0.5L, -1},
        {-1.5L, -2},
        {0.49996L, 1},
        {0.4999L, 0},
        {0.0L, 0},
        {2.49996L, 3},
        {2.4999L, 2},
        {-2.49996L, -3},
        {-0.4999L, 0},
        {130.4L, 130},
        {-0.4L, 0},
        {1e9L, 1000000000},
        // The 64-bit result keeps its low 32 bits.
        {4294967301.0L, 5},
        {-2147483649.0L, 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeRound(c.value), c.expected) << double(c.value);
}

TEST(SafeRound, NonFiniteValuesDoNotTrap) {
    // Out of the 64-bit range: whatever the FPU gives, but no undefined behaviour or crash.
    SafeRound(std::numeric_limits<long double>::infinity());
    SafeRound(std::numeric_limits<long double>::quiet_NaN());
    SafeRound(1e30L);
}

TEST(Sprite, ValuesAfterConstruction) {
    Scene scene;
    TSprite* s = TSprite::Create(scene.engine);
    EXPECT_EQ(s->Engine, scene.engine);
    EXPECT_EQ(s->Name, "");
    EXPECT_EQ(s->X, 0);
    EXPECT_EQ(s->Y, 0);
    // The three stored corners run clockwise from the top right: top right, bottom right, bottom
    // left. The top left corner is X, Y itself.
    EXPECT_EQ(s->Quad1.X, 10);
    EXPECT_EQ(s->Quad1.Y, 0);
    EXPECT_EQ(s->Quad2.X, 10);
    EXPECT_EQ(s->Quad2.Y, 10);
    EXPECT_EQ(s->Quad3.X, 0);
    EXPECT_EQ(s->Quad3.Y, 10);
    EXPECT_EQ(s->CellLeft, 0);
    EXPECT_EQ(s->CellTop, 0);
    EXPECT_EQ(s->Cell, 0);
    EXPECT_TRUE(s->Visible);
    EXPECT_EQ(s->ScrollMode, 0);
    // The centre also waits for the first position setter: it is 0 here although the middle of a
    // 10 by 10 sprite at 0 is 5.
    EXPECT_EQ(s->CenterX, 0);
    EXPECT_EQ(s->CenterY, 0);
    EXPECT_EQ(s->BlendMode, 0);
    EXPECT_EQ(s->Z, 0);
    EXPECT_FALSE(s->MirrorX);
    EXPECT_FALSE(s->MirrorY);
    EXPECT_EQ(s->PivotX, 0);
    EXPECT_EQ(s->PivotY, 0);
    for (uint32_t c : s->Colors) EXPECT_EQ(c, 0xFFFFFFFFu);
    EXPECT_EQ(s->Red, 255);
    EXPECT_EQ(s->Green, 255);
    EXPECT_EQ(s->Blue, 255);
    EXPECT_EQ(s->Alpha, 255);
    EXPECT_FALSE(s->Collidable);
    EXPECT_FALSE(s->PixelCheck);
    EXPECT_FALSE(s->PixelOnly);
    EXPECT_EQ(s->Angle, 0);
    EXPECT_EQ(s->Image, nullptr);
    EXPECT_EQ(s->ScaleX, 1);
    EXPECT_EQ(s->ScaleY, 1);
    EXPECT_EQ(s->DrawOffsetX, 0);
    EXPECT_EQ(s->DrawOffsetY, 0);
    EXPECT_EQ(s->Width, 10);
    EXPECT_EQ(s->Height, 10);
    // The rectangle stays empty until the first SetX / SetY.
    EXPECT_EQ(s->BoundsRect, win::Rect(0, 0, 0, 0));
    EXPECT_FALSE(s->Dead);
    // Setting the value X already has still recomputes the geometry, unlike SetZ, which does
    // nothing for an unchanged key.
    s->SetX(0);
    s->SetY(0);
    EXPECT_EQ(s->BoundsRect, win::Rect(0, 0, 10, 10));
}

TEST(Sprite, PositionSettersKeepQuadCentreAndBounds) {
    Scene scene;
    TSprite* s = TSprite::Create(scene.engine);
    // The height comes before the position because a size setter leaves the corners and the centre
    // as they are.
    s->SetHeight(20);
    s->SetX(130.4f);
    s->SetY(-0.5f);
    // Only the near edge is rounded and the size is then added: -0.5 becomes -1, and -1 + 20 gives
    // a bottom of 19. Rounding the far edge 19.5 by itself would give 20 and stretch the rectangle
    // by a pixel.
    EXPECT_EQ(s->BoundsRect, win::Rect(130, -1, 140, 19));
    EXPECT_EQ(s->Quad1.X, 140.4f);
    EXPECT_EQ(s->Quad1.Y, -0.5f);
    EXPECT_EQ(s->Quad2.X, 140.4f);
    EXPECT_EQ(s->Quad2.Y, 19.5f);
    EXPECT_EQ(s->Quad3.X, 130.4f);
    EXPECT_EQ(s->Quad3.Y, 19.5f);
    // Corners and centre keep the fraction that the bounds lose: 130.4 plus half the width of 10.
    EXPECT_EQ(s->CenterX, 135.4f);
    EXPECT_EQ(s->CenterY, 9.5f);
}

TEST(Sprite, SizeSettersMoveOnlyTheBoundsUntilTheNextPosition) {
    Scene scene;
    TSprite* s = TSprite::Create(scene.engine);
    s->SetX(5);
    s->SetY(7);
    s->SetWidth(30);
    s->SetHeight(40);
    EXPECT_EQ(s->BoundsRect, win::Rect(5, 7, 35, 47));
    // Still 5 + 10 from the old width, while the bounds above already use 5 + 30.
    EXPECT_EQ(s->Quad1.X, 15);
    EXPECT_EQ(s->Quad2.Y, 17);
    EXPECT_EQ(s->CenterX, 10);
    EXPECT_EQ(s->CenterY, 12);
    // Repeating the same X brings the corners and centre up to date with the new width: 5 + 30 =
    // 35 and 5 + 15 = 20.
    s->SetX(5);
    EXPECT_EQ(s->Quad1.X, 35);
    EXPECT_EQ(s->CenterX, 20);
}

TEST(Sprite, SetImageTakesTheTileSizeAndKeepsTheCellOffsets) {
    Scene scene;
    TImageListItem* item = scene.Item(100, 60, 20, 10);
    TSprite* s = TSprite::Create(scene.engine);
    s->SetX(1.5f);
    s->SetY(2);
    // An arbitrary mark: SetImage must leave the offsets alone, which Assign depends on when it
    // sets the cell before the image.
    s->CellLeft = 7;
    s->SetImage(item);
    EXPECT_EQ(s->Image, item);
    EXPECT_EQ(s->Width, 20);
    EXPECT_EQ(s->Height, 10);
    // SetImage refreshes the geometry without another position call. The left edge 1.5 rounds to 2
    // and the right is 2 + 20 = 22, while the corner below stays at 1.5 + 20 = 21.5.
    EXPECT_EQ(s->BoundsRect, win::Rect(2, 2, 22, 12));
    EXPECT_EQ(s->Quad2.X, 21.5f);
    EXPECT_EQ(s->Quad2.Y, 12);
    EXPECT_EQ(s->CenterX, 11.5f);
    EXPECT_EQ(s->CellLeft, 7);
    // No image: the sprite keeps its size.
    s->SetImage(nullptr);
    EXPECT_EQ(s->Image, nullptr);
    EXPECT_EQ(s->Width, 20);
}

TEST(Sprite, SetCellClampsAndPlacesTheCell) {
    struct Case {
        int pictureW, pictureH, tileW, tileH;
        int32_t value, cell, left, top;
    };
    // 105 / 20 gives 5 columns and 65 / 10 gives 6 rows, so the last cell is 29. Cell 7 is column
    // 2 of row 1, at 40, 10; a value of 40 is cut to 29, at 80, 50. Negative values are stored
    // unchanged with offsets of 0. Without cells the upper limit is 0 - 1, so 3 becomes -1.
    const Case cases[] = {
        // 5 columns, 6 rows of 20 x 10 (the 5 extra pixels on each side belong to no cell).
        {105, 65, 20, 10, 7, 7, 40, 10},
        {105, 65, 20, 10, 29, 29, 80, 50},
        {105, 65, 20, 10, 40, 29, 80, 50},
        {105, 65, 20, 10, 0, 0, 0, 0},
        {105, 65, 20, 10, -1, -1, 0, 0},
        {105, 65, 20, 10, -7, -7, 0, 0},
        // No cells: a tile larger than the picture, or a tile size of 0 on an empty picture.
        {100, 60, 200, 10, 3, -1, 0, 0},
        {100, 60, 20, 80, -1, -1, 0, 0},
        {0, 0, 0, 0, 5, -1, 0, 0},
    };
    for (const Case& c : cases) {
        Scene scene;
        TSprite* s = TSprite::Create(scene.engine);
        s->SetImage(scene.Item(c.pictureW, c.pictureH, c.tileW, c.tileH));
        // Both offsets start at 99 so that the expected zeros prove that SetCell wrote them, even
        // for a negative cell.
        s->CellLeft = s->CellTop = 99;
        s->SetCell(c.value);
        EXPECT_EQ(s->Cell, c.cell) << c.value << " in " << c.pictureW << "/" << c.tileW;
        EXPECT_EQ(s->CellLeft, c.left) << c.value;
        EXPECT_EQ(s->CellTop, c.top) << c.value;
    }
}

TEST(Sprite, SetCellWithoutImageOnlyStoresTheValue) {
    Scene scene;
    TSprite* s = TSprite::Create(scene.engine);
    s->CellLeft = 3;
    s->CellTop = 4;
    // Without an image there is no cell count to clamp to, so 70 is kept and the offsets stay
    // untouched.
    s->SetCell(70);
    EXPECT_EQ(s->Cell, 70);
    EXPECT_EQ(s->CellLeft, 3);
    EXPECT_EQ(s->CellTop, 4);
}

TEST(Sprite, GetCellRectClampsTheCellAndWritesItBack) {
    struct Case {
        int pictureW, tileW;
        int32_t cell, clamped;
        win::TRect rect;
    };
    // Unlike SetCell, this also raises a negative cell to 0. The upper limit wins when the picture
    // has no cells, which is why 3 ends as -1 and not 0.
    const Case cases[] = {
        {100, 20, -1, 0, {0, 0, 20, 10}},
        {100, 20, 7, 7, {40, 10, 60, 20}},
        {100, 20, 40, 29, {80, 50, 100, 60}},
        {100, 200, 3, -1, {0, 0, 0, 0}}, // no cells: no rectangle, no division
    };
    for (const Case& c : cases) {
        Scene scene;
        TSprite* s = TSprite::Create(scene.engine);
        s->SetImage(scene.Item(c.pictureW, 60, c.tileW, 10));
        // Written to the field directly, since SetCell would already have clamped the value.
        s->Cell = c.cell;
        // Starting from ones shows that the rectangle is overwritten even where the result is all
        // zeros.
        win::TRect r{1, 1, 1, 1};
        s->GetCellRect(r);
        EXPECT_EQ(s->Cell, c.clamped) << c.cell;
        EXPECT_EQ(r, c.rect) << c.cell;
    }
    Scene scene;
    TSprite* s = TSprite::Create(scene.engine);
    s->Cell = 5;
    win::TRect r{1, 1, 1, 1};
    // Without an image the rectangle is still cleared, but the cell is not clamped.
    s->GetCellRect(r);
    EXPECT_EQ(r, win::Rect(0, 0, 0, 0));
    EXPECT_EQ(s->Cell, 5);
}

TEST(Sprite, ColourSettersPackTheLowBytesIntoEveryCorner) {
    Scene scene;
    TSprite* s = TSprite::Create(scene.engine);
    // One corner is made different first, to show that a channel setter rebuilds all four corners
    // from the channel fields and keeps nothing of their old colours.
    s->Colors[2] = 0x12345678u;
    s->SetRed(300);
    EXPECT_EQ(s->Red, 300);
    // 300 is 0x12C, so only 0x2C reaches the packed colour, although Red itself keeps 300. The
    // bytes run alpha, red, green, blue from the top.
    for (uint32_t c : s->Colors) EXPECT_EQ(c, 0xFF2CFFFFu);
    s->SetGreen(65);
    s->SetBlue(-1);
    s->SetAlpha(125);
    // 125 is 0x7D and 65 is 0x41; -1 has a low byte of 0xFF.
    for (uint32_t c : s->Colors) EXPECT_EQ(c, 0x7D2C41FFu);
    s->SetColor(0x01020304u);
    for (uint32_t c : s->Colors) EXPECT_EQ(c, 0x01020304u);
    // SetColor changes the corners but not the channel fields, so the next channel setter packs
    // the old fields over the colour set here.
    EXPECT_EQ(s->Blue, -1);
}

TEST(Sprite, AssignCopiesInOrderSoThatSettersAndLaterStepsWin) {
    Scene scene;
    TImageListItem* mine = scene.Item(100, 60, 20, 10);  // 5 x 6 cells
    TImageListItem* theirs = scene.Item(31, 26, 31, 26); // one cell
    TSprite* source = TSprite::Create(scene.engine);
    TSprite* other = TSprite::Create(scene.engine);
    TSprite* target = TSprite::Create(scene.engine);
    source->SetName("source");
    source->SetImage(theirs);
    source->SetX(3.25f);
    source->SetY(4);
    // A corner pulled out of place by hand, to see whether the distortion survives the copy.
    source->Quad1 = {50, 60};
    source->SetZ(5);
    source->SetRed(1);
    source->SetGreen(2);
    source->SetBlue(3);
    source->SetAlpha(4);
    source->Colors[1] = 0xAABBCCDDu;
    // Set directly because the source's picture has a single cell, and SetCell would cut 7 down to
    // 0.
    source->Cell = 7;
    source->Collidable = source->PixelCheck = source->PixelOnly = true;
    source->Angle = 45;
    source->ScaleX = 2;
    source->DrawOffsetX = 1.5f;
    source->PivotY = 0.5f;
    source->MirrorX = true;
    source->BlendMode = 3;
    source->Visible = false;
    source->ScrollMode = 1;
    // Death must not be copied: the target is expected to stay alive at the end.
    source->Kill();
    // The target needs an image of its own with enough cells, or the copied cell 7 would be
    // clamped or placed differently.
    target->SetImage(mine);
    other->SetZ(5);

    target->Assign(source);
    EXPECT_EQ(target->Name, "source");
    EXPECT_EQ(target->Z, 5);
    // Re-keyed after `other`, so it stands before it; the source was keyed before both.
    const auto& list = scene.engine->SpriteList;
    // The list runs target, other, source: all three have key 5, and the one keyed last stands
    // first.
    EXPECT_EQ(std::find(list.begin(), list.end(), target) + 1,
              std::find(list.begin(), list.end(), other));
    EXPECT_EQ(target->Red, 1);
    EXPECT_EQ(target->Alpha, 4);
    // Packed from the copied channels: alpha 4, red 1, green 2, blue 3.
    EXPECT_EQ(target->Colors[0], 0x04010203u);
    EXPECT_EQ(target->Colors[1], 0xAABBCCDDu); // the copied corners win over the setters
    // SetCell ran with the old image (5 columns of 20 x 10), then the image changed.
    EXPECT_EQ(target->Cell, 7);
    // Cell 7 in 5 columns is column 2, row 1. These offsets come from the old picture and remain
    // after the image is replaced.
    EXPECT_EQ(target->CellLeft, 40);
    EXPECT_EQ(target->CellTop, 10);
    EXPECT_EQ(target->Image, theirs);
    EXPECT_EQ(target->Width, 31);
    EXPECT_EQ(target->Height, 26);
    // SetImage recomputed the quad from the copied position: the distorted corner is gone.
    EXPECT_EQ(target->X, 3.25f);
    // The copied X plus the new tile width, 3.25 + 31, instead of the 50 that was set by hand.
    EXPECT_EQ(target->Quad1.X, 34.25f);
    EXPECT_EQ(target->Quad1.Y, 4);
    EXPECT_EQ(target->BoundsRect, win::Rect(3, 4, 34, 30));
    EXPECT_TRUE(target->Collidable && target->PixelCheck && target->PixelOnly);
    EXPECT_EQ(target->Angle, 45);
    EXPECT_EQ(target->ScaleX, 2);
    EXPECT_EQ(target->DrawOffsetX, 1.5f);
    EXPECT_EQ(target->PivotY, 0.5f);
    EXPECT_TRUE(target->MirrorX);
    EXPECT_EQ(target->BlendMode, 3);
    EXPECT_FALSE(target->Visible);
    EXPECT_EQ(target->ScrollMode, 1);
    EXPECT_FALSE(target->Dead);
    EXPECT_EQ(target->Engine, scene.engine);
}

TEST(Sprite, AssignFromASpriteWithoutImageKeepsTheCopiedCorners) {
    Scene scene;
    TSprite* source = TSprite::Create(scene.engine);
    TSprite* target = TSprite::Create(scene.engine);
    source->SetX(1);
    source->Quad2 = {-5, -6};
    target->Assign(source);
    // With no image to take a size from, nothing recomputes the corners after they are copied, so
    // the distorted one stays, in contrast to the test above.
    EXPECT_EQ(target->Quad2.X, -5);
    EXPECT_EQ(target->Quad2.Y, -6);
    // A null source is accepted; getting past this call is the whole check.
    target->Assign(nullptr);
}

// Drawing: the list's renderer has no device, so the quad an item would draw stays readable in
// the renderer's vertices.
class SpriteDraw : public ::testing::Test {
protected:
    void SetUp() override {
        item = scene.Item(100, 60, 20, 10, true, 128, 64);
        sprite = TSprite::Create(scene.engine);
        sprite->SetImage(item);
        Forget();
    }
    // Marks the first vertex. A draw overwrites the mark, so this has to run before each draw
    // whose outcome is tested.
    void Forget() { scene.list->Renderer->Vertices[0].X = kUnset; }
    bool Drawn() const { return scene.list->Renderer->Vertices[0].X != kUnset; }
    // The top-left corner of the drawn cell (the item moves it up-left by half a pixel).
    float DrawnX() const { return scene.list->Renderer->Vertices[0].X + 0.5f; }
    float DrawnY() const { return scene.list->Renderer->Vertices[0].Y + 0.5f; }

    // Must differ from every vertex position the tests can produce, or a real draw would look like
    // none.
    static constexpr float kUnset = -12345;
    // Members are built in this order and destroyed in reverse, so the recorder is in place before
    // the scene exists and outlives it.
    zt::PlatformRecorder recorder;
    Scene scene;
    TImageListItem* item = nullptr;
    TSprite* sprite = nullptr;
};

TEST_F(SpriteDraw, ScrollModesPlaceTheSpriteOnTheScreen) {
    struct Case {
        uint8_t mode;
        float x, y, offsetX;
        bool drawn;
        float px, py;
    };
    // Mode 0 subtracts the world position: 130.4 - 100 gives 30. The draw offset is added before
    // rounding, so 30.4 + 0.2 gives 31. Mode 1 ignores the world: 130.4 - 0.5 gives 130. In mode
    // 0, 49.5 - 100 is -50.5, which rounds away from zero to -51. Modes 2 and 255 draw nothing.
    const Case cases[] = {
        {0, 130.4f, 60, 0, true, 30, 10},    {1, 130.4f, 60, 0, true, 130, 60},
        {0, 130.4f, 60, 0.2f, true, 31, 10}, {1, 130.4f, 60, -0.5f, true, 130, 60},
        {0, 49.5f, 0, 0, true, -51, -50},    {2, 130.4f, 60, 0, false, 0, 0},
        {255, 0, 0, 0, false, 0, 0},
    };
    scene.engine->WorldX = 100;
    scene.engine->WorldY = 50;
    for (const Case& c : cases) {
        Forget();
        sprite->ScrollMode = c.mode;
        sprite->SetX(c.x);
        sprite->SetY(c.y);
        sprite->DrawOffsetX = c.offsetX;
        sprite->Draw();
        ASSERT_EQ(Drawn(), c.drawn) << int(c.mode) << " " << c.x;
        // The expected position of an undrawn case is only a filler, and the vertex still holds
        // the mark.
        if (!c.drawn) continue;
        EXPECT_EQ(DrawnX(), c.px) << int(c.mode) << " " << c.x;
        EXPECT_EQ(DrawnY(), c.py) << int(c.mode) << " " << c.x;
    }
    // An unknown scroll mode is skipped silently as long as the image has its texture.
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(SpriteDraw, HandsItsSettingsToTheImage) {
    sprite->SetX(10);
    sprite->SetY(20);
    sprite->Colors[0] = 0x11111111u;
    sprite->Colors[3] = 0x44444444u;
    sprite->MirrorX = true;
    sprite->SetCell(7);
    // Changes the field without touching the geometry. The far vertex checked below still lies at
    // 10 + 20 and 20 + 10, so the size comes from the tile.
    sprite->Width = 1; // the item draws its own tile size
    sprite->Draw();
    const TZarvoRenderer& r = *scene.list->Renderer;
    EXPECT_EQ(r.Vertices[0].Color, 0x11111111u);
    EXPECT_EQ(r.Vertices[3].Color, 0x44444444u);
    EXPECT_TRUE(r.MirrorX);
    EXPECT_FALSE(r.MirrorY);
    // The texture coordinates start at the cell's offsets in the picture, 40 and 10, scaled to the
    // texture.
    EXPECT_EQ(r.TexCoords[0], 40 * (1.0f / 127.5f)); // cell 7 starts at column 40
    EXPECT_EQ(r.TexCoords[1], 10 * (1.0f / 63.5f));
    EXPECT_EQ(r.Vertices[2].X, 30.0f);
    EXPECT_EQ(r.Vertices[2].Y, 30.0f);
}

TEST_F(SpriteDraw, InvisibleOrImagelessSpritesDrawNothingAndSayNothing) {
    sprite->Visible = false;
    // On a visible sprite this state raises a message box, so silence here proves that visibility
    // is checked first.
    item->Renderer = nullptr;
    sprite->Draw();
    sprite->Visible = true;
    sprite->SetImage(nullptr);
    sprite->Draw();
    EXPECT_FALSE(Drawn());
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(SpriteDraw, ImageWithoutTextureShowsTheMessageAtEveryCall) {
    item->Renderer = nullptr;
    // This mode would draw nothing anyway, so the message shows that the texture is checked before
    // the scroll mode.
    sprite->ScrollMode = 2;
    sprite->Draw();
    sprite->Draw();
    EXPECT_FALSE(Drawn());
    // One box for each Draw: the sprite does not remember that it has already complained.
    ASSERT_EQ(recorder.boxes.size(), 2u);
    for (const zt::RecordedBox& box : recorder.boxes) {
        EXPECT_EQ(box.text, "No ZarvoImageList assigned to sprite!");
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.type, win::MB_OKCANCEL);
    }
}

// The draw area bounds the screen position the sprite is drawn at, bounds included.
TEST_F(SpriteDraw, DrawAreaTestsTheScreenPositionOfTheTopLeftCorner) {
    struct Case {
        int32_t x1, y1, x2, y2;
        float worldX;
        uint8_t mode;
        float x, y;
        bool drawn;
    };
    // The position is rounded before it is compared: -0.5 becomes -1 and 100.5 becomes 101, both
    // outside 0 to 100. With the world at 50, x 150 lands on 100 and is drawn, while x 20 lands on
    // -30 and is not. In the last case the area is 0 to 0 across, so x 1 falls outside.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 5000, -5000, true}, // no area
        {0, 0, 100, 100, 0, 0, 100, 100, true},
        {0, 0, 100, 100, 0, 0, 0, 0, true},
        {0, 0, 100, 100, 0, 0, -0.4f, 0, true}, // rounds to 0
        {0, 0, 100, 100, 0, 0, -0.5f, 0, false},
        {0, 0, 100, 100, 0, 0, 100.5f, 0, false},
        {0, 0, 100, 100, 0, 0, 50, 101, false},
        {0, 0, 100, 100, 50, 0, 150, 0, true}, // scrolled onto the area
        {0, 0, 100, 100, 50, 0, 20, 0, false},
        {0, 0, 100, 100, 50, 1, 150, 0, false}, // fixed to the screen: the world does not count
        {-200, -200, 800, 600, 0, 0, 90, 2000, false},
        {0, 0, 0, 1, 0, 0, 1, 0, false}, // one non-zero bound makes an area
    };
    for (const Case& c : cases) {
        // An earlier case may have drawn, and its vertex would make this one look drawn as well.
        Forget();
        scene.engine->DrawAreaX1 = c.x1;
        scene.engine->DrawAreaY1 = c.y1;
        scene.engine->DrawAreaX2 = c.x2;
        scene.engine->DrawAreaY2 = c.y2;
        scene.engine->WorldX = c.worldX;
        sprite->ScrollMode = c.mode;
        sprite->SetX(c.x);
        sprite->SetY(c.y);
        sprite->Draw();
        EXPECT_EQ(Drawn(), c.drawn) << c.x << "," << c.y << " world " << c.worldX;
    }
}

TEST_F(SpriteDraw, ImageWithoutCellsDividesByNothing) {
    // The tile is 200 wide and the picture only 100, which leaves no columns and a cell count of
    // 0.
    TImageListItem* empty = scene.Item(100, 60, 200, 10);
    sprite->SetImage(empty);
    sprite->SetCell(3); // clamped to -1: the whole picture
    EXPECT_EQ(sprite->Cell, -1);
    sprite->Draw();
    EXPECT_TRUE(Drawn());
    Forget();
    // The direct write gets round the clamp in SetCell. A cell of -1 draws the whole picture, but
    // 5 in a picture without cells must draw nothing and must not divide by the zero column count.
    sprite->Cell = 5; // a cell the image does not have: nothing to draw
    sprite->Draw();
    EXPECT_FALSE(Drawn());
}

} // namespace
