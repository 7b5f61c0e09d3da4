/*
 * Runs a scrolling field of floor tiles and wandering monsters with slanted shadows, where a
 * finger sprite lights up, names and sounds the monster it touches. FormCreate loads pictures and
 * sounds, starts the screen and builds the sprite grids; after that each timer tick draws, moves
 * and tests everything in one pass. Sprites live in world coordinates, and the engine's WorldX and
 * WorldY, changed by the arrow keys, decide which part shows. Touches travel from
 * Finger->CheckCollision through TFinger::DoCollision to the form, which compares them with the
 * previous frame's. The global grids, Finger and Form1 are shared by these steps and must be set
 * before the first tick uses them.
 */
#include "Unit1.h"

#include "vcl/SysUtils.h"
#include "vcl/TypInfo.h"
#include "win/Windows.h"

#include <cmath>

using namespace vcl;
using namespace d3d8;

// The form description, embedded at build time from Unit1.form.
extern const char* const kUnit1Form;

TForm1* Form1 = nullptr;
// Both grids are indexed [row][column] and hold plain pointers: clearing them deletes no sprite.
// The indexes record creation order only for Monsters, whose positions are random.
std::vector<std::vector<TTile*>> Tiles;
std::vector<std::vector<TMonster*>> Monsters;
TFinger* Finger = nullptr;

// Each entry gives picture width, picture height, cell width and name. The name is at once the
// file name of the bitmap and of the sound, the key for finding both, and the label drawn on
// touch, so changing it means renaming the files too. Widths must be whole multiples of the cell
// width (840 / 70 = 12 frames) and heights of 5, for the five rows of a sheet.
const TImageInfo MonsterInfo[7] = {
    {840, 430, 70, "Ko"}, {784, 385, 98, "Salt Viper"}, {1368, 765, 171, "Rn"},
    {540, 320, 54, "Vy"}, {1722, 555, 123, "Lh"},       {368, 375, 46, "Pw"},
    {432, 395, 54, "Xe"},
};

namespace {
// The characters of the game's text: the printable ASCII range.
std::string PrintableAscii() {
    std::string s;
    // Both ends are included, from the space to the tilde, which makes 95 characters.
    for (int c = 32; c <= 126; ++c) s += static_cast<char>(c);
    return s;
}

// The nearest integer, ties to even.
int32_t Round(double v) {
    // nearbyint obeys the current floating-point rounding mode, so ties go to even only under the
    // default mode: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(v));
}
} // namespace

// Tests a sprite's top left corner against an 800 by 600 view, with 200 more on the left and top.
// The margin keeps a sprite whose corner has left the view but whose body still reaches in; the
// largest monster cell is 171 by 153. With the world at (0, 0), x = -150 passes and x = 800 does
// not, as the bounds are strict. The view size is fixed here and must follow the client size set
// in FormCreate.
bool InView(const TZarvoSprite* Engine, float X, float Y) {
    const auto wx = double(Engine->WorldX), wy = double(Engine->WorldY);
    const auto x = double(X), y = double(Y);
    return wx - 200 < x && x < wx + 800 && wy - 200 < y && y < wy + 600;
}

// ---- Sprites -------------------------------------------------------------------------------

void TTile::Move(float Delta) {
    TSimpleAnimSprite::Move(Delta);
}

void TTile::Draw() {
    // With 10,000 tiles in the grid, this test spares the drawing of nearly all of them.
    if (InView(Engine, X, Y)) TSprite::Draw();
}

TCharacter::TCharacter(TZarvoSprite* AEngine) : TSimpleAnimSprite(AEngine) {
    Speed = 0.45f;
}

// Only the animation stops out of view. The derived classes call Walk themselves, so characters
// keep wandering while unseen.
void TCharacter::Move(float Delta) {
    if (InView(Engine, X, Y)) TSimpleAnimSprite::Move(Delta);
}

void TCharacter::Draw() {
    if (InView(Engine, X, Y)) TSprite::Draw();
}

// Turns a direction into a sheet row. Directions run clockwise from 0 (up), and the sheet has rows
// only for 0 to 4, so 5 to 7 reuse rows 3 to 1 mirrored. Direction 6 (left) with 12 frames per row
// starts at cell 2 * 12 = 24 with MirrorX set. A direction outside 0 to 7 changes nothing.
void TCharacter::FaceDirection() {
    static const int32_t rows[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    if (Direction < 0 || Direction > 7) return;
    const int32_t start = rows[Direction] * FramesPerRow;
    // This runs on every move, so the start cell is set only when the row really changes.
    if (start != AnimStart) SetAnimStart(start);
    MirrorX = Direction >= 5;
}

namespace {
// Steps for the eight directions, in the same clockwise order that FaceDirection uses; y grows
// downwards.
const int8_t kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
const int8_t kStepY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
} // namespace

// Takes one step per call, not scaled by elapsed time, so walking speed follows the frame rate. A
// diagonal moves by the full Speed on both axes: direction 3 adds 0.45 to X and to Y.
void TCharacter::Walk() {
    if (Direction < 0 || Direction > 7) return;
    if (kStepX[Direction] != 0) SetX(X + Speed * kStepX[Direction]);
    if (kStepY[Direction] != 0) SetY(Y + Speed * kStepY[Direction]);
}

void TMonster::Move(float Delta) {
    TCharacter::Move(Delta);
    // One call in a hundred, on average, picks a new direction, which may be the old one again.
    // This comes before FaceDirection and Walk so that the row shown matches the step taken.
    if (Random(100) == 50) Direction = Random(8);
    FaceDirection();
    Walk();
}

void TShadowSprite::Move(float Delta) {
    TCharacter::Move(Delta);
    Walk();
    FaceDirection();
}

// The shadow is a free quad with four corners in world coordinates: (X, Y) and the three Quad
// points. All four must shift by the same step, or the shape would stretch away from its start.
void TShadowSprite::Walk() {
    if (Direction < 0 || Direction > 7) return;
    const float dx = Speed * kStepX[Direction], dy = Speed * kStepY[Direction];
    X += dx;
    Y += dy;
    for (TSpritePoint* p : {&Quad1, &Quad2, &Quad3}) {
        p->X += dx;
        p->Y += dy;
    }
}

void TShadowSprite::Draw() {
    if (!Image || !InView(Engine, X, Y)) return;
    const auto wx = static_cast<vcl::Extended>(Engine->WorldX);
    const auto wy = static_cast<vcl::Extended>(Engine->WorldY);
    // World to screen for one coordinate: the draw offset is added, the world position taken away,
    // and the result rounded once at the end.
    const auto sx = [&](float v) {
        return SafeRound(static_cast<vcl::Extended>(v) + static_cast<vcl::Extended>(DrawOffsetX) -
                         wx);
    };
    const auto sy = [&](float v) {
        return SafeRound(static_cast<vcl::Extended>(v) + static_cast<vcl::Extended>(DrawOffsetY) -
                         wy);
    };
    // Black at alpha 125 of 255, about half transparent, on all four corners: the monster's own
    // picture becomes its silhouette.
    const uint32_t c = RGBAToARGB(0, 0, 0, 125);
    Image->DrawQuad(sx(X), sy(Y), sx(Quad1.X), sy(Quad1.Y), sx(Quad2.X), sy(Quad2.Y), sx(Quad3.X),
                    sy(Quad3.Y), Angle, PivotX, PivotY, ScaleX, ScaleY, c, c, c, c, MirrorY,
                    MirrorX, Cell, BlendMode);
}

// Reached from Finger->CheckCollision in DrawMonsters, between BeginScene and EndScene, which is
// why it can draw the name at once. The full colour set here shows when the monster is next drawn,
// one frame later.
void TFinger::DoCollision(TSprite* Other, int32_t, int32_t) {
    auto* monster = dynamic_cast<TMonster*>(Other);
    if (!monster) return;
    monster->SetRed(255);
    monster->SetGreen(255);
    monster->SetBlue(255);
    Form1->MonsterTouched(monster);
    const auto wx = double(Engine->WorldX), wy = double(Engine->WorldY);
    Form1->ZarvoBitmapFont->TextOut(Round(double(monster->X) - wx) + 50,
                                    Round(double(monster->Y) - wy), monster->KindName, 0);
}

// ---- The form ------------------------------------------------------------------------------

const TClassInfo& TForm1::StaticClass() {
    // Built once, on the first call. The strings are the names by which the stored form finds
    // fields and event methods, so a renamed member needs its string and the description kept in
    // step.
    static const TClassInfo info = ClassBuilder<TForm1, TForm>("TForm1")
                                       .Field("ZarvoScreen", &TForm1::ZarvoScreen)
                                       .Field("ZarvoSprite", &TForm1::ZarvoSprite)
                                       .Field("ZarvoBitmapFont", &TForm1::ZarvoBitmapFont)
                                       .Field("ZarvoTimer", &TForm1::ZarvoTimer)
                                       .Field("ZarvoInput", &TForm1::ZarvoInput)
                                       .Field("MonsterImageList", &TForm1::MonsterImageList)
                                       .Field("TileImageList", &TForm1::TileImageList)
                                       .Field("UIImageList", &TForm1::UIImageList)
                                       .Method("FormCreate", &TForm1::FormCreate)
                                       .Method("FormClose", &TForm1::FormClose)
                                       .Method("FormKeyUp", &TForm1::FormKeyUp)
                                       .Method("ZarvoScreenInit", &TForm1::ZarvoScreenInit)
                                       .Method("ZarvoTimerTimer", &TForm1::ZarvoTimerTimer)
                                       .Build();
    return info;
}

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {}

std::string TForm1::FormDescription() const {
    return kUnit1Form;
}

void TForm1::LoadPicture() {
    const std::string folder = ExtractFilePath(Application->ExeName());
    for (const TImageInfo& info : MonsterInfo) {
        TImageListItem* item = MonsterImageList->ImageList->Add();
        item->Picture->Bitmap()->LoadFromFile(folder + "/monster/" + info.Name + ".bmp");
        item->PictureWidth = info.Width;
        item->PictureHeight = info.Height;
        item->Name = info.Name;
        item->SetTileWidth(info.TileWidth);
        // Reads the PictureHeight set just above, so that assignment has to come first. The five
        // rows match the row numbers 0 to 4 in FaceDirection.
        item->SetTileHeight(item->PictureHeight / 5);
        item->Transparent = true;
        item->TransparentColor = clLime;
    }
    TImageListItem* tile = TileImageList->ImageList->Add();
    tile->Picture->Bitmap()->LoadFromFile(folder + "/tile/" + "floor.bmp");
    tile->Name = "tile";
    tile->PictureWidth = 800;
    tile->PictureHeight = 480;
    // 800 / 160 by 480 / 80 gives 5 * 6 = 30 cells, the range CreateTiles draws from.
    tile->SetTileWidth(160);
    tile->SetTileHeight(80);
    tile->Transparent = true;
    tile->TransparentColor = clLime;
    TImageListItem* finger = UIImageList->ImageList->Add();
    finger->Picture->Bitmap()->LoadFromFile(folder + "/ui/" + "finger.bmp");
    finger->Name = "finger";
    finger->PictureWidth = 31;
    finger->PictureHeight = 26;
    finger->SetTileWidth(31);
    finger->SetTileHeight(26);
    finger->Transparent = true;
    finger->TransparentColor = clLime;
}

// The sounds are added under the monsters' names before Initialize reads their files, so
// MonsterTouched can play one by KindName. The music then repeats, fading in over two seconds.
void TForm1::CreateSound() {
    ZarvoSound = vcl::Create<TZarvoSound>(this);
    ZarvoSound->SetName("ZarvoSound");
    for (const TImageInfo& info : MonsterInfo) {
        TSoundItem* call = ZarvoSound->Sounds->Add();
        call->Name = info.Name;
        call->SetFilepath("sound/" + info.Name + ".wav");
        call->SetVolume(0.8f);
    }
    ZarvoSound->SetMusicFile("sound/meadow.wav");
    ZarvoSound->SetMusicVolume(0.5f);
    ZarvoSound->Initialize();
    ZarvoSound->PlayMusic(TZarvoSound::LoopForever, 2000);
}

// Sounds a monster only on the frame the finger first reaches it. The touch is recorded before the
// early return, since a held touch has to be seen again next frame to stay silent. The pan comes
// from the middle of the monster's cell on the screen.
void TForm1::MonsterTouched(const TMonster* Monster) {
    FTouched.insert(Monster);
    if (FTouchedBefore.count(Monster) || !ZarvoSound) return;
    const float width = Monster->Image ? static_cast<float>(Monster->Image->TileWidth) : 0.0f;
    const float x = Monster->X - ZarvoSprite->WorldX + width / 2;
    ZarvoSound->Play(Monster->KindName, 1, ZarvoSound->ScreenPan(x));
}

void TForm1::FormCreate(TObject*) {
    Randomize();
    // The pictures must be in their lists before the screen is initialised, which builds their
    // textures, and before the sprites below look them up by name.
    LoadPicture();
    CreateSound();
    SetClientWidth(800);
    SetClientHeight(600);
    ZarvoScreen->Width = ClientWidth();
    ZarvoScreen->Height = ClientHeight();
    ZarvoScreen->Initialize();
    ZarvoTimer->SetEnabled(true);
    CreateTiles(100, 100, -3000, -3000);
    CreateMonsters(50, 50);
    Finger = static_cast<TFinger*>(TFinger::Create(ZarvoSprite));
    Finger->SetImage(UIImageList->ImageList->Find("finger"));
    Finger->SetX(200);
    Finger->SetY(200);
    Finger->Collidable = true;
    Finger->PixelCheck = true;
    // The stage multiplies texture by sprite colour and then by four. The resting tint of 65 thus
    // comes out near the picture's own brightness (65 * 4 = 260 against 255), while the 255 set on
    // touch overbrightens it.
    if (ZarvoScreen->Device())
        ZarvoScreen->Device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
}

void TForm1::FormClose(TObject*, TCloseAction&) {
    ZarvoTimer->SetEnabled(false);
}

void TForm1::FormKeyUp(TObject*, uint16_t& Key, TShiftState) {
    if (Key == vkEscape) Close();
}

void TForm1::ZarvoScreenInit(TObject*) {
    // The glyph texture needs the device, so it is made in the screen's init event and not in
    // FormCreate.
    ZarvoBitmapFont->CreateFromFont("Courier New", PrintableAscii(), 10, 0);
}

void TForm1::CreateTiles(int32_t Rows, int32_t Columns, int32_t StartX, int32_t StartY) {
    // Negative counts become zero here and skip the loops below, leaving an empty grid.
    Tiles.assign(static_cast<size_t>(std::max(Rows, 0)),
                 std::vector<TTile*>(static_cast<size_t>(std::max(Columns, 0)), nullptr));
    TImageListItem* image = TileImageList->ImageList->Find("tile");
    for (int32_t i = 0; i < Rows; ++i) {
        for (int32_t j = 0; j < Columns; ++j) {
            auto* t = static_cast<TTile*>(TTile::Create(ZarvoSprite));
            Tiles[size_t(i)][size_t(j)] = t;
            t->SetImage(image);
            t->SetX(static_cast<float>(StartX + 80 * j));
            // Odd columns sit half a tile lower, so that diamonds 160 wide interlock at a column
            // step of 80. From (-3000, -3000), row 1 column 1 lands at (-2920, -2880).
            t->SetY(static_cast<float>(StartY + 80 * i + (j % 2 != 0 ? 40 : 0)));
            t->SetCell(Random(30));
            t->SetRed(65);
            t->SetGreen(65);
            t->SetBlue(65);
        }
    }
}

// Makes a monster and its shadow for each grid place, so 50 by 50 gives 2,500 of each. LoadPicture
// must have run, because the image found by name is used without a null test.
void TForm1::CreateMonsters(int32_t Rows, int32_t Columns) {
    Monsters.assign(static_cast<size_t>(std::max(Rows, 0)),
                    std::vector<TMonster*>(static_cast<size_t>(std::max(Columns, 0)), nullptr));
    for (int32_t i = 0; i < Rows; ++i) {
        for (int32_t j = 0; j < Columns; ++j) {
            auto* m = static_cast<TMonster*>(TMonster::Create(ZarvoSprite));
            Monsters[size_t(i)][size_t(j)] = m;
            m->KindName = MonsterInfo[Random(7)].Name;
            TImageListItem* image = MonsterImageList->ImageList->Find(m->KindName);
            m->SetImage(image);
            m->FramesPerRow = image->PictureWidth / image->TileWidth;
            // Random excludes its upper bound, so positions run from -2000 to 2999 on both axes.
            m->SetX(static_cast<float>(Random(5000) - 2000));
            m->SetY(static_cast<float>(Random(5000) - 2000));
            m->Direction = Random(8);
            m->AnimCount = m->FramesPerRow;
            m->AnimSpeed = 300;
            m->Animating = true;
            m->AnimLoop = true;
            m->SetRed(65);
            m->SetGreen(65);
            m->SetBlue(65);
            m->Collidable = true;
            m->PixelCheck = true;

            auto* s = static_cast<TShadowSprite*>(TShadowSprite::Create(ZarvoSprite));
            m->Shadow = s;
            s->SetImage(image);
            s->FramesPerRow = m->FramesPerRow;
            s->AnimCount = m->FramesPerRow;
            s->AnimSpeed = 250;
            s->AnimLoop = true;
            s->Animating = true;
            s->Direction = m->Direction;
            const int32_t w = image->TileWidth, h = image->TileHeight;
            const float mx = m->X, my = m->Y;
            // The corners form a slanted shadow: the top edge at half the monster's height, the
            // bottom edge near its feet and further right. For a 70 by 86 cell at (0, 0) they are
            // (-35, 43), (35, 43), (75, 74) and (5, 74). Both edges are 70 wide.
            s->X = mx - float(w / 2);
            s->Y = my + float(h / 2);
            s->Quad1 = {mx + float(w / 2), my + float(h / 2)};
            s->Quad2 = {mx + float(w + 5), my + float(h - 12)};
            s->Quad3 = {mx + 5, my + float(h - 12)};
        }
    }
}

void TForm1::DrawTiles() {
    const float elapsed = ZarvoTimer->ElapsedSeconds();
    for (auto& row : Tiles)
        for (TTile* t : row) {
            t->Draw();
            t->Move(elapsed);
        }
}

void TForm1::DrawMonsters() {
    const float elapsed = ZarvoTimer->ElapsedSeconds();
    for (auto& row : Monsters)
        for (TMonster* m : row) {
            TShadowSprite* s = m->Shadow;
            // The shadow is drawn first so that its monster covers it.
            s->Draw();
            s->Move(elapsed);
            m->Draw();
            m->Move(elapsed);
            // Copied after both have moved, so the shadow takes each new direction one frame late.
            // It repeats the same steps, so the lag does not add up over time.
            s->Direction = m->Direction;
            // The tint is reset before the touch test, which brightens it again if the finger is
            // still there; the other way round, no touch would ever show.
            m->SetRed(65);
            m->SetGreen(65);
            m->SetBlue(65);
            Finger->CheckCollision(m);
        }
    // This frame's touches become the previous ones, and the older set is emptied for reuse. It
    // must wait until every monster has been tested.
    std::swap(FTouched, FTouchedBefore);
    FTouched.clear();
}

void TForm1::ZarvoTimerTimer(TObject*) {
    // Without an active screen the whole tick is skipped, movement and input included.
    if (!ZarvoScreen->Active()) return;
    ZarvoInput->Update();
    ZarvoScreen->Clear(0, 0, 0, 0);
    ZarvoScreen->BeginScene();
    DrawTiles();
    DrawMonsters();
    Finger->Move(0);
    Finger->Draw();
    const win::TPoint cursor = Mouse.CursorPos();
    // The world offset puts the finger in the same coordinates as the monsters. It was already
    // tested and drawn this frame, so the new position counts from the next one.
    Finger->SetX(static_cast<float>(cursor.X) + ZarvoSprite->WorldX);
    Finger->SetY(static_cast<float>(cursor.Y) + ZarvoSprite->WorldY);
    const TInputStates keys = ZarvoInput->Keyboard()->States();
    if (keys.Contains(isLeft)) ZarvoSprite->WorldX = ZarvoSprite->WorldX - 1.5f;
    if (keys.Contains(isRight)) ZarvoSprite->WorldX = ZarvoSprite->WorldX + 1.5f;
    if (keys.Contains(isUp)) ZarvoSprite->WorldY = ZarvoSprite->WorldY - 1.5f;
    if (keys.Contains(isDown)) ZarvoSprite->WorldY = ZarvoSprite->WorldY + 1.5f;
    ZarvoBitmapFont->TextOut(40, 40, "FPS: " + IntToStr(ZarvoTimer->FPS()), 0);
    ZarvoBitmapFont->TextOut(240, 540, "Press Up,Down,Left,Right to Move World", 0);
    ZarvoScreen->EndScene();
}

// The form goes first, and the globals are then emptied so that none keeps a pointer into the
// finished game. Deleting a null Form1 does nothing. The application is reset last, after the form
// is gone.
void TearDownGame() {
    delete Form1;
    Form1 = nullptr;
    Tiles.clear();
    Monsters.clear();
    Finger = nullptr;
    SetRandomizeSeed(false);
    win::SetCursorPosHandler(nullptr);
    Application->Reset();
}
