#include "GameFixture.h"

#include "vcl/Streaming.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vcl;
using namespace d3d8;

namespace {

using zt::Game;

TEST_F(Game, FormComesFromItsStoredSettings) {
    EXPECT_EQ(Application->MainForm, Form1);
    EXPECT_EQ(Form1->Caption(), "Form1");
    EXPECT_EQ(Form1->Left, 363);
    EXPECT_EQ(Form1->Color, clBtnFace);
    // The eight of the stored settings, in their order, then the sound made in code.
    const std::vector<std::string> order = {"ZarvoScreen",   "ZarvoSprite", "ZarvoBitmapFont",
                                            "ZarvoTimer",    "ZarvoInput",  "MonsterImageList",
                                            "TileImageList", "UIImageList", "ZarvoSound"};
    ASSERT_EQ(Form1->ComponentCount(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Form1->Components(i)->Name(), order[size_t(i)]);
    EXPECT_EQ(Form1->ZarvoTimer->TargetFPS(), 2000);
    EXPECT_TRUE(Form1->ZarvoTimer->Enabled());
    EXPECT_TRUE(Form1->ZarvoScreen->FullScreen);
    EXPECT_EQ(Form1->ZarvoScreen->bpp(), 32);
    EXPECT_FALSE(Form1->ZarvoScreen->ShowMouseCursor);
    EXPECT_TRUE(Form1->ZarvoScreen->Active());
    EXPECT_EQ(Form1->ZarvoScreen->Width, 800);
    EXPECT_EQ(Form1->MonsterImageList->ZarvoScreen, Form1->ZarvoScreen);
    EXPECT_TRUE(Form1->ZarvoInput->Keyboard()->Enabled());
    EXPECT_FALSE(Form1->ZarvoInput->Mouse()->Enabled());
    EXPECT_TRUE(recorder.boxes.empty());
    // The stage-0 colour operation is four-fold modulation.
    DWORD op = 0;
    Form1->ZarvoScreen->Device()->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, D3DTOP_MODULATE4X);
    // Every texture was built.
    for (TZarvoImageList* l : {Form1->MonsterImageList, Form1->TileImageList, Form1->UIImageList})
        for (int i = 0; i < l->ImageList->Count(); ++i)
            EXPECT_TRUE(l->ImageList->Items(i)->Texture);
}

TEST_F(Game, WritesBackTheSettingsItWasMadeFrom) {
    TMemoryStream out;
    WriteComponent(out, *Form1);
    const std::string text = ObjectBinaryToText(out.Bytes());
    for (const char* fragment :
         {"object Form1: TForm1", "OnKeyUp = FormKeyUp", "OnTimer = ZarvoTimerTimer",
          "OnInit = ZarvoScreenInit", "Keyboard.Assigns = {", "Joystick.RangeZ = 1000",
          "PositionMode = pmTopLeft", "ZarvoScreen = ZarvoScreen"})
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\n" << text;
}

TEST_F(Game, FloorLayout) {
    ASSERT_EQ(Tiles.size(), 100u);
    ASSERT_EQ(Tiles[0].size(), 100u);
    const struct {
        size_t i, j;
        float x, y;
    } at[] = {
        {0, 0, -3000, -3000}, {0, 1, -2920, -2960}, {1, 0, -3000, -2920}, {99, 99, 4920, 4960}};
    for (auto a : at) {
        EXPECT_EQ(Tiles[a.i][a.j]->X, a.x);
        EXPECT_EQ(Tiles[a.i][a.j]->Y, a.y);
    }
    for (auto& row : Tiles)
        for (TTile* t : row) {
            ASSERT_GE(t->Cell, 0);
            ASSERT_LE(t->Cell, 29);
        }
    // At the start offset exactly 114 tiles are drawn: columns 36 to 47, rows 36 to 44 in even
    // columns and 35 to 44 in odd ones; the boundary tiles are not.
    EXPECT_EQ(DrawsDuring(&TForm1::DrawTiles), 114);
    TZarvoSprite* engine = Form1->ZarvoSprite;
    for (size_t i = 0; i < 100; ++i)
        for (size_t j = 0; j < 100; ++j) {
            const bool rows = (j % 2 == 0) ? (i >= 36 && i <= 44) : (i >= 35 && i <= 44);
            EXPECT_EQ(InView(engine, Tiles[i][j]->X, Tiles[i][j]->Y), j >= 36 && j <= 47 && rows)
                << i << "," << j;
        }
    EXPECT_EQ(Tiles[36][35]->X, -200.0f);
    engine->WorldX = -3800;
    EXPECT_EQ(DrawsDuring(&TForm1::DrawTiles), 0);
}

TEST_F(Game, TheSameSeedGivesTheSameScene) {
    std::vector<int> cells;
    for (auto& row : Tiles)
        for (TTile* t : row) cells.push_back(t->Cell);
    std::vector<std::string> kinds;
    for (auto& row : Monsters)
        for (TMonster* m : row) kinds.push_back(m->KindName + std::to_string(m->X));
    delete Form1;
    Application->Reset();
    Application->CreateForm(Form1);
    std::vector<int> cells2;
    for (auto& row : Tiles)
        for (TTile* t : row) cells2.push_back(t->Cell);
    std::vector<std::string> kinds2;
    for (auto& row : Monsters)
        for (TMonster* m : row) kinds2.push_back(m->KindName + std::to_string(m->X));
    EXPECT_EQ(cells, cells2);
    EXPECT_EQ(kinds, kinds2);
}

TEST_F(Game, MonstersAndShadowsAtCreation) {
    ASSERT_EQ(Monsters.size(), 50u);
    int ko = 0;
    for (auto& row : Monsters)
        for (TMonster* m : row) {
            ASSERT_NE(m->Shadow, nullptr);
            EXPECT_GE(m->X, -2000);
            EXPECT_LE(m->X, 2999);
            EXPECT_TRUE(m->Collidable && m->PixelCheck);
            EXPECT_EQ(m->Speed, 0.45f);
            EXPECT_EQ(m->Shadow->Direction, m->Direction);
            if (m->KindName != "Ko") continue;
            ++ko;
            // Cell 70 x 86: the corners lie at (-35, 43), (35, 43), (75, 74), (5, 74) from it.
            const TShadowSprite* s = m->Shadow;
            EXPECT_EQ(s->X - m->X, -35);
            EXPECT_EQ(s->Y - m->Y, 43);
            EXPECT_EQ(s->Quad1.X - m->X, 35);
            EXPECT_EQ(s->Quad2.X - m->X, 75);
            EXPECT_EQ(s->Quad2.Y - m->Y, 74);
            EXPECT_EQ(s->Quad3.X - m->X, 5);
            EXPECT_EQ(s->Quad3.Y - m->Y, 74);
        }
    EXPECT_GT(ko, 0);
}

TEST_F(Game, WalkingFacingAndTurning) {
    TMonster* m = Monsters[0][0];
    m->Direction = 3;
    m->SetX(100);
    m->SetY(100);
    m->Walk();
    EXPECT_EQ(m->X, 100.0f + 0.45f);
    EXPECT_EQ(m->Y, 100.0f + 0.45f);

    m->FramesPerRow = 14; // an "Lh" sheet
    m->Direction = 4;
    m->FaceDirection();
    EXPECT_EQ(m->AnimStart, 56);
    EXPECT_FALSE(m->MirrorX);
    m->Direction = 1;
    m->FaceDirection();
    m->AnimPos = 17.5f;
    m->Direction = 7; // the same row mirrored: the animation runs on
    m->FaceDirection();
    EXPECT_EQ(m->AnimStart, 14);
    EXPECT_EQ(m->AnimPos, 17.5f);
    EXPECT_TRUE(m->MirrorX);
    m->Direction = 2; // another row: restarts
    m->FaceDirection();
    EXPECT_EQ(m->AnimStart, 28);
    EXPECT_EQ(m->AnimPos, 28.0f);
    m->Direction = 9; // outside 0..7: nothing
    m->FaceDirection();
    m->Walk();
    EXPECT_EQ(m->AnimStart, 28);
}

TEST_F(Game, OutOfViewMonstersWalkButDoNotAnimate) {
    TMonster* m = Monsters[0][0];
    m->SetX(-5000);
    m->SetY(-5000);
    m->Direction = 2;
    m->FaceDirection();
    m->SetCell(3);
    const float pos = m->AnimPos;
    m->Move(0.0005f);
    EXPECT_EQ(m->AnimPos, pos);
    EXPECT_EQ(m->Cell, 3);
    EXPECT_NE(m->X, -5000.0f);
}

TEST_F(Game, ShadowsStepInTheOldDirectionAfterATurn) {
    TMonster* m = Monsters[3][4];
    TShadowSprite* s = m->Shadow;
    m->Direction = s->Direction = 2;
    const float sx = s->X, sy = s->Y;
    // The shadow walks in the direction its monster had at the end of the previous frame.
    m->Direction = 4;
    s->Move(0.0005f);
    EXPECT_EQ(s->X, sx + 0.45f);
    EXPECT_EQ(s->Y, sy);
    s->Direction = m->Direction;
    s->Move(0.0005f);
    EXPECT_EQ(s->Y, sy + 0.45f);
}

TEST_F(Game, FirstTwoFramesDrawCellZero) {
    TMonster* inView = nullptr;
    for (auto& row : Monsters)
        for (TMonster* m : row)
            if (!inView && InView(Form1->ZarvoSprite, m->X, m->Y) && m->Direction != 0) inView = m;
    ASSERT_NE(inView, nullptr);
    Frame();
    EXPECT_EQ(inView->Cell, 0);
    Frame();
    const int rowStart = inView->AnimStart;
    EXPECT_GE(inView->Cell, rowStart);
    EXPECT_LT(inView->Cell, rowStart + inView->FramesPerRow);
}

TEST_F(Game, KeysScrollTheWorld) {
    TZarvoSprite* e = Form1->ZarvoSprite;
    Frame();
    EXPECT_EQ(e->WorldX, 0.0f);
    input.SetKey(dinput8::DIK_LEFT, true);
    input.SetKey(dinput8::DIK_RIGHT, true);
    Frame();
    EXPECT_EQ(e->WorldX, 0.0f);
    input.SetKey(dinput8::DIK_RIGHT, false);
    input.SetKey(dinput8::DIK_UP, true);
    Frame();
    Frame();
    EXPECT_EQ(e->WorldX, -3.0f);
    EXPECT_EQ(e->WorldY, -3.0f);
    // Other keys released do nothing; Escape released closes.
    uint16_t key = 'Q';
    Form1->FormKeyUp(Form1, key, 0);
    EXPECT_FALSE(Application->Terminated());
    key = 27;
    Form1->FormKeyUp(Form1, key, 0);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(Form1->ZarvoTimer->Enabled());
}

TEST_F(Game, ThePointerBrightensAndNamesTheMonsterItTouches) {
    // Find a monster in view whose middle pixel is opaque, and put the pointer's fingertip there.
    Frame();
    TMonster* target = nullptr;
    for (auto& row : Monsters)
        for (TMonster* m : row)
            if (!target && InView(Form1->ZarvoSprite, m->X + 100, m->Y + 100) &&
                InView(Form1->ZarvoSprite, m->X, m->Y))
                target = m;
    ASSERT_NE(target, nullptr);
    // Put the finger over the monster's middle third and keep the monster still.
    target->Speed = 0;
    const int w = target->Image->TileWidth, h = target->Image->TileHeight;
    bool touched = false;
    for (int dy = h / 3; dy < 2 * h / 3 && !touched; dy += 3)
        for (int dx = w / 3; dx < 2 * w / 3 && !touched; dx += 3) {
            Finger->SetX(target->X + float(dx));
            Finger->SetY(target->Y + float(dy));
            Form1->DrawMonsters();
            touched = target->Colors[0] == 0xFFFFFFFFu;
        }
    ASSERT_TRUE(touched);
    // The next pass puts its colour back to 65 before it tests again.
    Finger->SetX(-10000);
    Finger->SetY(-10000);
    Form1->DrawMonsters();
    EXPECT_EQ(target->Colors[0], RGBAToARGB(65, 65, 65, 255));
}

// At half-pixel world offsets the tiles left of or above the screen's origin round one pixel
// further out than their neighbours (positions round half away from zero). The floor pictures
// must close over such shifts: scrolled in half-pixel steps over one period of the tile lattice
// on each axis, no pixel inside a drawn tile's cell keeps the clear colour. Where four tiles meet
// and both the left and the upper one moved out, one pixel lies outside all four cells: no
// picture can reach it, and it is the only kind of gap left.
TEST_F(Game, TheFloorHasNoSeamsAtHalfPixelOffsets) {
    TZarvoScreen* s = Form1->ZarvoScreen;
    TZarvoSprite* e = Form1->ZarvoSprite;
    int frames = 0, withSeams = 0, seams = 0, outside = 0;
    std::string first;
    auto check = [&](float wx, float wy) {
        e->WorldX = wx;
        e->WorldY = wy;
        s->Clear(255, 0, 255, 255); // magenta: no colour of the floor
        s->BeginScene();
        std::vector<uint8_t> inCell(800 * 600, 0);
        for (auto& row : Tiles)
            for (TTile* t : row) {
                t->Draw();
                if (!InView(e, t->X, t->Y)) continue;
                const int x0 = SafeRound(static_cast<long double>(t->X) - wx);
                const int y0 = SafeRound(static_cast<long double>(t->Y) - wy);
                for (int y = std::max(0, y0); y < std::min(600, y0 + 80); ++y)
                    for (int x = std::max(0, x0); x < std::min(800, x0 + 160); ++x)
                        inCell[size_t(y) * 800 + size_t(x)] = 1;
            }
        s->EndScene();
        const zt::Image img = BackBuffer();
        int n = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                if ((img.At(x, y) & 0xFFFFFF) != 0xFF00FF) continue;
                if (!inCell[size_t(y) * 800 + size_t(x)]) {
                    ++outside;
                    // Alone: its neighbours on the screen are covered.
                    auto clear = [&](int nx, int ny) {
                        return nx >= 0 && ny >= 0 && nx < 800 && ny < 600 &&
                               (img.At(nx, ny) & 0xFFFFFF) == 0xFF00FF;
                    };
                    EXPECT_FALSE(clear(x - 1, y) || clear(x + 1, y) || clear(x, y - 1) ||
                                 clear(x, y + 1))
                        << x << "," << y << " at world offset " << wx << ", " << wy;
                    continue;
                }
                ++n;
            }
        ++frames;
        if (n == 0) return;
        if (withSeams++ == 0) first = std::to_string(wx) + ", " + std::to_string(wy);
        seams += n;
    };
    for (int k = 0; k <= 320; ++k) check(0.5f * float(k), 0.5f);
    for (int k = 0; k <= 160; ++k) check(0.5f, 0.5f * float(k));
    EXPECT_EQ(withSeams, 0) << seams << " seam pixels in " << withSeams << " of " << frames
                            << " frames, the first at world offset " << first;
    std::printf("%d pixels outside every cell in %d frames\n", outside, frames);
}

TEST_F(Game, FirstFramesMatchTheirGoldens) {
    Frame();
    EXPECT_TRUE(
        zt::MatchesGolden(BackBuffer(), std::string(ZARVO_GOLDEN_DIR) + "/game/frame1.png"));
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_TRUE(
        zt::MatchesGolden(BackBuffer(), std::string(ZARVO_GOLDEN_DIR) + "/game/frame21.png"));
}

} // namespace
