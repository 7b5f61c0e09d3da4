// The sprite work of one game frame, without drawing: 10,000 floor tiles tested against the view
// window, 2,500 monsters and 2,500 shadows moved and animated, 2,500 rectangle tests of the
// pointer against the monsters (a pixel test where the rectangles overlap). Also the parts one by
// one, and the pixel test on its own.
//
// "ns/sprite" is the time per sprite handled (per tile, monster, shadow or pointer test).
#include "images/ZarvoImageList.h"
#include "sprites/ZarvoSprite.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace d3d8;

namespace {

// The game's generator: a 32-bit linear congruence, Random(n) = high half of seed * n.
struct TRandom {
    // The fixed start value gives each Scene the same layout and the same walks, so runs can be
    // compared.
    uint32_t Seed = 12345;
    int32_t operator()(int32_t n) {
        Seed = Seed * 0x08088405u + 1;
        // The product is taken in 64 bits and its high half lies in 0 to n - 1 without a division.
        // From the seed 12345 the first step gives 1655067934, so Random(30) returns 11, the cell
        // of the first floor tile.
        return static_cast<int32_t>((uint64_t(Seed) * uint32_t(n)) >> 32);
    }
};

// A level-0 A1R5G5B5 texture in memory: an ellipse filling each cell, transparent around it.
class CellTexture : public IDirect3DTexture8 {
public:
    // The sides double from 2 until the picture fits, so an 840 x 430 picture lies in a 1024 x 512
    // texture. Texels outside the picture stay 0, which is transparent.
    CellTexture(int pictureW, int pictureH, int tileW, int tileH) {
        while (w < pictureW) w *= 2;
        while (h < pictureH) h *= 2;
        texels.assign(size_t(w) * size_t(h), 0);
        for (int y = 0; y < pictureH; ++y)
            for (int x = 0; x < pictureW; ++x) {
                // The pixel's centre within its cell, scaled to -1 to 1 on both axes, so the
                // ellipse follows the cell's proportions and leaves the corners clear.
                const float dx = (float(x % tileW) + 0.5f) / float(tileW) * 2 - 1;
                const float dy = (float(y % tileH) + 0.5f) / float(tileH) * 2 - 1;
                if (dx * dx + dy * dy < 0.8f)
                    texels[size_t(y) * size_t(w) + size_t(x)] = 0x8000 | 0x1234;
            }
    }
    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC* d) override {
        *d = {};
        d->Format = D3DFMT_A1R5G5B5;
        d->Width = UINT(w);
        d->Height = UINT(h);
        return D3D_OK;
    }
    HRESULT LockRect(UINT, D3DLOCKED_RECT* r, const RECT*, DWORD) override {
        // The pitch is in bytes and a texel takes two. The level and the rectangle asked for are
        // ignored: the caller gets the whole picture, and the pointer is into the vector itself,
        // not a copy.
        r->Pitch = w * 2;
        r->pBits = texels.data();
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT) override { return D3D_OK; }

private:
    int w = 2, h = 2;
    std::vector<uint16_t> texels;
};

// A monster's picture: five rows of cells, one for each drawn direction, so the cell height is
// height / 5. The first kind has 840 / 70 = 12 frames in a row and cells 86 high.
struct MonsterKind {
    const char* name;
    int width, height, tileWidth;
};
const MonsterKind kKinds[7] = {{"Ko", 840, 430, 70},   {"Salt Viper", 784, 385, 98},
                               {"Rn", 1368, 765, 171}, {"Vy", 540, 320, 54},
                               {"Lh", 1722, 555, 123}, {"Pw", 368, 375, 46},
                               {"Xe", 432, 395, 54}};

// Tests the sprite's position alone, not its extent. The margin of 200 on the left and top lets in
// sprites that start outside the 800 x 600 screen and may reach into it. The bounds are strict:
// with WorldX 0, an X of -200 is out and -199 is in.
bool InView(const TSprite& s) {
    const TZarvoSprite& e = *s.Engine;
    return e.WorldX - 200 < s.X && s.X < e.WorldX + 800 && e.WorldY - 200 < s.Y &&
           s.Y < e.WorldY + 600;
}

class TTile : public TSimpleAnimSprite {
public:
    using TSimpleAnimSprite::TSimpleAnimSprite;
    // Drawing without the draw: the view-window test alone.
    bool Visit() { return InView(*this); }
};

class TCharacter : public TSimpleAnimSprite {
public:
    using TSimpleAnimSprite::TSimpleAnimSprite;
    float Speed = 0.45f;
    int32_t Direction = 0;
    int32_t FramesPerRow = 1;

    // Outside the view window the animation stands still. Walking is a separate call in the
    // derived classes, so such sprites still change place.
    void Move(float Delta) override {
        if (InView(*this)) TSimpleAnimSprite::Move(Delta);
    }
    // Eight directions share five rows: 5, 6 and 7 use rows 3, 2 and 1 mirrored. With 12 frames in
    // a row, direction 6 starts at frame 24 with MirrorX set. A direction outside 0 to 7 leaves
    // the row and the mirroring as they were.
    void FaceDirection() {
        static const int32_t row[8] = {0, 1, 2, 3, 4, 3, 2, 1};
        if (Direction < 0 || Direction > 7) return;
        const int32_t start = row[Direction] * FramesPerRow;
        if (start != AnimStart) SetAnimStart(start);
        MirrorX = Direction >= 5;
    }
    // Direction 0 lowers Y, and the rest follow in turn, with 2 raising X. Diagonals move by the
    // full s on both axes, and a direction out of range gives no movement. The step is per call
    // and does not depend on Delta.
    static void Step(int32_t direction, float s, float& dx, float& dy) {
        static const int8_t sx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
        static const int8_t sy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
        dx = direction >= 0 && direction < 8 ? sx[direction] * s : 0;
        dy = direction >= 0 && direction < 8 ? sy[direction] * s : 0;
    }
    virtual void Walk() {
        float dx, dy;
        Step(Direction, Speed, dx, dy);
        SetX(X + dx);
        SetY(Y + dy);
    }
};

// A monster draws from the scene's shared generator on every move, so the order in which monsters
// move decides which of them turn. It keeps only a pointer to the generator, which must exist for
// as long as monsters are moved.
class TMonster : public TCharacter {
public:
    TMonster(TZarvoSprite* AEngine, TRandom* Random) : TCharacter(AEngine), random(Random) {}
    void Move(float Delta) override {
        TCharacter::Move(Delta);
        // A chance of 1 in 100 per move. The turn comes before FaceDirection and Walk, so the new
        // row and the new step apply in the same frame.
        if ((*random)(100) == 50) Direction = (*random)(8);
        FaceDirection();
        Walk();
    }
    TCharacter* Shadow = nullptr;
    TRandom* random;
};

// A shadow is a free quadrilateral: X and Y hold one corner and Quad1 to Quad3 the others. Its
// Walk must shift all four by the same amount, or the shape would distort as it moves.
class TShadowSprite : public TCharacter {
public:
    using TCharacter::TCharacter;
    void Move(float Delta) override {
        TCharacter::Move(Delta);
        Walk();
        FaceDirection();
    }
    void Walk() override {
        float dx, dy;
        Step(Direction, Speed, dx, dy);
        X += dx;
        Y += dy;
        for (TSpritePoint* p : {&Quad1, &Quad2, &Quad3}) {
            p->X += dx;
            p->Y += dy;
        }
    }
};

// The pointer: its collision handler only counts, so the benchmarks can report touches per
// iteration.
class TFinger : public TSprite {
public:
    using TSprite::TSprite;
    int Touches = 0;
    void DoCollision(TSprite*, int32_t, int32_t) override { ++Touches; }
};

// The game's scene: floor, monsters with shadows, pointer; `crowded` puts every monster and
// shadow inside the view window, so that all of them animate.
class Scene {
public:
    explicit Scene(bool crowded) {
        engine = vcl::Create<TZarvoSprite>(nullptr);
        list = vcl::Create<TZarvoImageList>(nullptr);
        TImageListItem* floor = Item("tile", 800, 480, 160, 80);
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 100; ++j) {
                auto* t = new TTile(engine);
                t->SetImage(floor);
                t->SetX(float(-3000 + 80 * j));
                // Odd columns sit 40 lower, half a cell's height, so the 160 x 80 cells interlock
                // at a column spacing of 80.
                t->SetY(float(-3000 + 80 * i + (j % 2 ? 40 : 0)));
                t->SetCell(random(30));
                t->SetRed(65);
                t->SetGreen(65);
                t->SetBlue(65);
                tiles.push_back(t);
            }
        TImageListItem* kinds[7];
        for (int k = 0; k < 7; ++k)
            kinds[k] = Item(kKinds[k].name, kKinds[k].width, kKinds[k].height, kKinds[k].tileWidth,
                            kKinds[k].height / 5);
        for (int n = 0; n < 2500; ++n) {
            auto* m = new TMonster(engine, &random);
            TImageListItem* image = kinds[random(7)];
            m->SetImage(image);
            m->FramesPerRow = image->PictureWidth / image->TileWidth;
            if (crowded) {
                // Crowded monsters start at X -150 to 749 and Y -150 to 549, within the window of
                // a view at the origin. The other layout spreads them over 5000 x 5000, where
                // about 80 of the 2,500 start in that window.
                m->SetX(float(random(900) - 150));
                m->SetY(float(random(700) - 150));
            } else {
                m->SetX(float(random(5000) - 2000));
                m->SetY(float(random(5000) - 2000));
            }
            m->Direction = random(8);
            // One row of frames is one animation cycle; FaceDirection selects the row through
            // AnimStart.
            m->AnimCount = m->FramesPerRow;
            m->AnimSpeed = 300;
            m->Animating = m->AnimLoop = true;
            m->Collidable = m->PixelCheck = true;
            auto* s = new TShadowSprite(engine);
            m->Shadow = s;
            s->SetImage(image);
            s->FramesPerRow = s->AnimCount = m->FramesPerRow;
            s->AnimSpeed = 250;
            s->AnimLoop = s->Animating = true;
            s->Direction = m->Direction;
            const int w = image->TileWidth, h = image->TileHeight;
            // The shadow is a slanted shape at the monster's feet. For a 70 x 86 cell at (100,
            // 100) its corners are (65, 143), (135, 143), (175, 174) and (105, 174).
            s->X = m->X - float(w / 2);
            s->Y = m->Y + float(h / 2);
            s->Quad1 = {m->X + float(w / 2), m->Y + float(h / 2)};
            s->Quad2 = {m->X + float(w + 5), m->Y + float(h - 12)};
            s->Quad3 = {m->X + 5, m->Y + float(h - 12)};
            monsters.push_back(m);
        }
        finger = new TFinger(engine);
        finger->SetImage(Item("finger", 31, 26, 31, 26));
        finger->Collidable = finger->PixelCheck = true;
        finger->SetX(400);
        finger->SetY(300);
    }
    ~Scene() {
        // The engine goes before the image list, because its sprites were given images from that
        // list.
        delete engine;
        delete list;
    }

    int Tiles() {
        // The count gives the view tests a result that the caller can keep alive, so the compiler
        // cannot drop them.
        int inView = 0;
        for (TTile* t : tiles) {
            inView += t->Visit();
            t->Move(kElapsed);
        }
        return inView;
    }
    // The shadow moves first and takes over the direction last, so it follows a turn one frame
    // after its monster. With `touch` false the pointer tests are left out, which lets movement be
    // timed alone.
    void Monsters(bool touch) {
        for (TMonster* m : monsters) {
            TCharacter* s = m->Shadow;
            s->Move(kElapsed);
            m->Move(kElapsed);
            s->Direction = m->Direction;
            m->SetRed(65);
            m->SetGreen(65);
            m->SetBlue(65);
            if (touch) finger->CheckCollision(m);
        }
    }
    void Touches() {
        for (TMonster* m : monsters) finger->CheckCollision(m);
    }

    static constexpr float kElapsed = 0.0005f;
    TRandom random;
    TZarvoSprite* engine = nullptr;
    TZarvoImageList* list = nullptr;
    std::vector<TTile*> tiles;
    std::vector<TMonster*> monsters;
    TFinger* finger = nullptr;

private:
    TImageListItem* Item(const char* name, int pw, int ph, int tw, int th) {
        TImageListItem* item = list->ImageList->Add();
        item->Name = name;
        item->PictureWidth = pw;
        item->PictureHeight = ph;
        item->SetTileWidth(tw);
        item->SetTileHeight(th);
        item->Texture.Attach(new CellTexture(pw, ph, tw, th));
        return item;
    }
};

// The counter multiplies sprites by iterations, divides by the time and inverts the result, giving
// seconds per sprite. An iteration of 175 us over 17,500 sprites comes out as 10 ns. `sprites`
// must therefore match what one iteration handles.
void PerSprite(benchmark::State& state, double sprites) {
    state.counters["ns/sprite"] = benchmark::Counter(
        sprites, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sprites));
}

void BM_Frame(benchmark::State& state) {
    // Built before the timed loop, so setup is not measured. The scene carries on from one
    // iteration to the next, and monsters keep walking from where they were.
    Scene scene(state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.Tiles());
        scene.Monsters(true);
    }
    PerSprite(state, 10000 + 2500 + 2500 + 2500);
    state.counters["touches"] = double(scene.finger->Touches) / double(state.iterations());
}
BENCHMARK(BM_Frame)->ArgName("crowded")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TilesAgainstView(benchmark::State& state) {
    Scene scene(false);
    for (auto _ : state) benchmark::DoNotOptimize(scene.Tiles());
    PerSprite(state, 10000);
}
BENCHMARK(BM_TilesAgainstView)->Unit(benchmark::kMicrosecond);

void BM_MonstersAndShadowsMoved(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    for (auto _ : state) scene.Monsters(false);
    PerSprite(state, 5000);
}
BENCHMARK(BM_MonstersAndShadowsMoved)
    ->ArgName("crowded")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// Nothing moves here, so each iteration repeats the same 2,500 tests on the starting layout.
void BM_PointerAgainstMonsters(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    for (auto _ : state) scene.Touches();
    PerSprite(state, 2500);
    state.counters["touches"] = double(scene.finger->Touches) / double(state.iterations());
}
BENCHMARK(BM_PointerAgainstMonsters)
    ->ArgName("crowded")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// One pixel test of a pointer against the transparent 12 x 12 corner of a monster's cell: the
// scan reads all 11 x 11 pairs and finds nothing.
void BM_PixelTestMiss(benchmark::State& state) {
    TZarvoSprite* engine = vcl::Create<TZarvoSprite>(nullptr);
    TZarvoImageList* list = vcl::Create<TZarvoImageList>(nullptr);
    TImageListItem* item = list->ImageList->Add();
    item->PictureWidth = 840;
    item->PictureHeight = 430;
    item->SetTileWidth(70);
    item->SetTileHeight(86);
    item->Texture.Attach(new CellTexture(840, 430, 70, 86));
    TImageListItem* pointer = list->ImageList->Add();
    pointer->PictureWidth = pointer->PictureHeight = 64;
    pointer->SetTileWidth(31);
    pointer->SetTileHeight(26);
    pointer->Texture.Attach(new CellTexture(64, 64, 64, 64)); // a different texture
    auto* a = new TFinger(engine);
    auto* b = new TFinger(engine);
    a->SetImage(item);
    // The 12 x 12 size keeps the test in the clear corner of the 70 x 86 cell. Even its innermost
    // pixel (11, 11) gives about 0.45 + 0.54 = 0.99, above the ellipse's limit of 0.8.
    a->SetWidth(12);
    a->SetHeight(12);
    b->SetImage(pointer);
    for (TSprite* s : {static_cast<TSprite*>(a), static_cast<TSprite*>(b)}) {
        s->Collidable = s->PixelCheck = true;
        s->SetX(0);
        s->SetY(0);
    }
    for (auto _ : state) a->CheckCollision(b);
    // A touch would mean that the scan met solid pixels, and the time would not be that of a full
    // miss.
    if (a->Touches) state.SkipWithError("the pixel test was expected to miss");
    PerSprite(state, 1);
    delete engine;
    delete list;
}
BENCHMARK(BM_PixelTestMiss);

} // namespace

BENCHMARK_MAIN();
