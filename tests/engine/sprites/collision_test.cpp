// Sprite collision: the flags, the rectangle test, the pixel-exact scan (start texels, mirrors,
// ranges, formats, locks, contact points), reads kept inside the texture, and a cross-check of
// the scan against the pictures' masks on real textures of the reference device.
#include "SpriteScene.h"

#include "d3d8/D3D8Extras.h"
#include "d3d8/D3DX8.h"
#include "support/Image.h"

#include <gtest/gtest.h>

#include <random>

using namespace spritetest;

namespace {

int BytesOf(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R3G3B2:
        return 1;
    default:
        return 2;
    }
}

class Collision : public ::testing::Test {
protected:
    // A w x h texture, every texel set to `fill`.
    MemoryTexture* Texture(int w, int h, uint32_t fill = 0, D3DFORMAT f = D3DFMT_A1R5G5B5,
                           int frame = 0, uint8_t frameByte = 0) {
        auto* t = new MemoryTexture(w, h, f, BytesOf(f), frame, frameByte);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) t->Put(x, y, fill);
        return t;
    }
    Probe* Sprite(TImageListItem* item, float x, float y, bool pixelCheck = true) {
        auto* s = new Probe(scene.engine, &log);
        if (item) s->SetImage(item);
        s->SetX(x);
        s->SetY(y);
        s->Collidable = true;
        s->PixelCheck = pixelCheck;
        return s;
    }
    std::vector<Hit> Both(TSprite* a, TSprite* b, int ax, int ay, int bx, int by) {
        return {{a, b, ax, ay}, {b, a, bx, by}};
    }

    Scene scene;
    std::vector<Hit> log;
};

enum Outcome { kNone, kRectangle, kPixels };

struct FlagCase {
    const char* name;
    bool aCollidable, bCollidable, aDead, bDead, aPixel, bPixel, aOnly, bOnly;
    int bx, by;
    Outcome outcome;
};

// A at (0, 0) and B at (bx, by), both 4 x 4 and solid everywhere.
TEST_F(Collision, FlagsDecideBetweenNoCallRectangleAndPixelHits) {
    const FlagCase cases[] = {
        {"rectangles", 1, 1, 0, 0, 0, 0, 0, 0, 2, 1, kRectangle},
        {"A not collidable", 0, 1, 0, 0, 0, 0, 0, 0, 2, 1, kNone},
        {"B not collidable", 1, 0, 0, 0, 0, 0, 0, 0, 2, 1, kNone},
        {"A dead", 1, 1, 1, 0, 0, 0, 0, 0, 2, 1, kNone},
        {"B dead", 1, 1, 0, 1, 1, 1, 0, 0, 2, 1, kNone},
        {"touching right", 1, 1, 0, 0, 0, 0, 0, 0, 4, 0, kNone},
        {"touching below", 1, 1, 0, 0, 0, 0, 0, 0, 0, 4, kNone},
        {"one column rectangle", 1, 1, 0, 0, 0, 0, 0, 0, 3, 0, kRectangle},
        {"pixel check on A only", 1, 1, 0, 0, 1, 0, 0, 0, 2, 1, kRectangle},
        {"pixel check on B only", 1, 1, 0, 0, 0, 1, 0, 0, 2, 1, kRectangle},
        {"pixel only without both checks", 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, kNone},
        {"pixel only on B, no checks", 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, kNone},
        {"both pixel checks", 1, 1, 0, 0, 1, 1, 0, 0, 2, 1, kPixels},
        {"checks and pixel only", 1, 1, 0, 0, 1, 1, 1, 1, 2, 1, kPixels},
        {"pixels one column wide", 1, 1, 0, 0, 1, 1, 0, 0, 3, 0, kNone},
        {"pixels one row high", 1, 1, 0, 0, 1, 1, 0, 0, 0, 3, kNone},
    };
    TImageListItem* solid = scene.TextureItem(Texture(4, 4, 0x8000));
    for (const FlagCase& c : cases) {
        Probe* a = Sprite(solid, 0, 0, c.aPixel);
        Probe* b = Sprite(solid, float(c.bx), float(c.by), c.bPixel);
        a->Collidable = c.aCollidable;
        b->Collidable = c.bCollidable;
        if (c.aDead) a->Kill();
        if (c.bDead) b->Kill();
        a->PixelOnly = c.aOnly;
        b->PixelOnly = c.bOnly;
        log.clear();
        a->CheckCollision(b);
        std::vector<Hit> expected;
        if (c.outcome == kRectangle) expected = Both(a, b, 0, 0, 0, 0);
        // The first pair scanned: overlap pixel (bx, by) of A, (0, 0) of B.
        if (c.outcome == kPixels) expected = Both(a, b, c.bx, c.by, 0, 0);
        EXPECT_EQ(log, expected) << c.name;
        delete a;
        delete b;
    }
}

// The yes-or-no question: the same rules as CheckCollision, without a DoCollision call. A is 8 x 8
// and solid everywhere; B's texture is solid only at texel (3, 4), which the scan reaches at
// overlap pixel (bx + 2, by + 3).
TEST_F(Collision, CollidesWithAnswersYesOrNoAndWhere) {
    const struct {
        const char* name;
        bool pixel, bDead;
        float bx, by;
        bool hit;
        int x, y;
    } cases[] = {
        {"rectangles overlap", false, false, 4, 3, true, 0, 0},
        {"rectangles touch", false, false, 8, 0, false, 0, 0},
        {"apart", false, false, 20, 20, false, 0, 0},
        {"B dead", false, true, 4, 3, false, 0, 0},
        {"pixels: a solid pair", true, false, 2, 1, true, 4, 4},
        {"pixels: overlap without a solid pair", true, false, 5, 5, false, 0, 0},
        {"pixels: touching", true, false, 0, 8, false, 0, 0},
    };
    TImageListItem* solid = scene.TextureItem(Texture(8, 8, 0x8000));
    MemoryTexture* dot = Texture(8, 8);
    dot->Put(3, 4, 0x8000);
    TImageListItem* dotted = scene.TextureItem(dot);
    for (const auto& c : cases) {
        Probe* a = Sprite(solid, 0, 0, c.pixel);
        Probe* b = Sprite(dotted, c.bx, c.by, c.pixel);
        if (c.bDead) b->Kill();
        log.clear();
        int32_t x = -1, y = -1;
        EXPECT_EQ(a->CollidesWith(b, x, y), c.hit) << c.name;
        EXPECT_EQ(a->CollidesWith(b), c.hit) << c.name;
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
        EXPECT_TRUE(log.empty()) << c.name;
        // CheckCollision agrees, and tells A the same contact point.
        a->CheckCollision(b);
        ASSERT_EQ(log.size(), c.hit ? 2u : 0u) << c.name;
        if (c.hit) {
            EXPECT_EQ(log[0], (Hit{a, b, c.x, c.y})) << c.name;
        }
        delete a;
        delete b;
    }
    Probe* a = Sprite(solid, 0, 0);
    EXPECT_FALSE(a->CollidesWith(nullptr));
}

// Two 4 x 4 sprites at the same place; A's texture has one solid texel, B's are all solid. At
// overlap pixel (x, y) the scan compares texel (x + 1, y + 1), or column 3 - x with MirrorX and
// row 3 - y with MirrorY; rows and columns 0 to 2 of the overlap are scanned.
TEST_F(Collision, StartTexelsAndMirrors) {
    struct Case {
        int tx, ty;
        bool mirrorX, mirrorY;
        bool hit;
        int x, y;
    };
    const Case cases[] = {
        {1, 1, false, false, true, 0, 0},  {3, 3, false, false, true, 2, 2},
        {2, 1, false, false, true, 1, 0},  {0, 1, false, false, false, 0, 0},
        {1, 0, false, false, false, 0, 0}, {3, 1, true, false, true, 0, 0},
        {1, 1, true, false, true, 2, 0},   {0, 1, true, false, false, 0, 0},
        {1, 3, false, true, true, 0, 0},   {1, 1, false, true, true, 0, 2},
        {3, 3, true, true, true, 0, 0},    {1, 1, true, true, true, 2, 2},
    };
    TImageListItem* full = scene.TextureItem(Texture(4, 4, 0x8000));
    for (const Case& c : cases) {
        MemoryTexture* t = Texture(4, 4);
        t->Put(c.tx, c.ty, 0x8000);
        Probe* a = Sprite(scene.TextureItem(t), 0, 0);
        Probe* b = Sprite(full, 0, 0);
        a->MirrorX = c.mirrorX;
        a->MirrorY = c.mirrorY;
        log.clear();
        a->CheckCollision(b);
        const std::vector<Hit> expected =
            c.hit ? Both(a, b, c.x, c.y, c.x, c.y) : std::vector<Hit>{};
        EXPECT_EQ(log, expected) << c.tx << "," << c.ty << " mirrors " << c.mirrorX << c.mirrorY;
        delete a;
        delete b;
    }
}

TEST_F(Collision, ContactPointsAreRelativeToEachSprite) {
    MemoryTexture* ta = Texture(16, 16);
    MemoryTexture* tb = Texture(16, 16);
    ta->Put(6, 8, 0x8000);  // overlap pixel (5, 7) of A
    tb->Put(3, 4, 0x8000);  // the same pixel, (2, 3) of B
    ta->Put(14, 6, 0x8000); // solid in A only, on an earlier row
    Probe* a = Sprite(scene.TextureItem(ta), 0, 0);
    Probe* b = Sprite(scene.TextureItem(tb), 3, 4);
    a->CheckCollision(b);
    EXPECT_EQ(log, Both(a, b, 5, 7, 2, 3));
    log.clear();
    b->CheckCollision(a); // the tested sprite is always told first
    EXPECT_EQ(log, Both(b, a, 2, 3, 5, 7));
}

TEST_F(Collision, SharedTextureIsLockedOnceForReading) {
    MemoryTexture* t = Texture(8, 8);
    t->Put(3, 3, 0x8000);
    TImageListItem* item = scene.TextureItem(t);
    Probe* a = Sprite(item, 0, 0);
    Probe* b = Sprite(item, 1, 1);
    a->CheckCollision(b);
    // Overlap pixel (2, 2) reads texel (3, 3) of A and (2, 2) of B: only A's is solid.
    EXPECT_TRUE(log.empty());
    t->Put(2, 2, 0x8000);
    a->CheckCollision(b);
    EXPECT_EQ(log, Both(a, b, 2, 2, 1, 1));
    EXPECT_EQ(t->locks, 2);
    EXPECT_EQ(t->unlocks, 2);
    EXPECT_EQ(t->lockFlags, D3DLOCK_READONLY);
}

TEST_F(Collision, FailedLocksEndWithoutHitAndLeaveNothingLocked) {
    struct Case {
        bool failA, failB;
        int locksA, unlocksA, locksB, unlocksB;
    };
    const Case cases[] = {
        {false, false, 1, 1, 1, 1}, {true, false, 1, 0, 0, 0}, {false, true, 1, 1, 1, 0}};
    for (const Case& c : cases) {
        MemoryTexture* ta = Texture(8, 8, 0x8000);
        MemoryTexture* tb = Texture(8, 8, 0x8000);
        ta->failLock = c.failA;
        tb->failLock = c.failB;
        Probe* a = Sprite(scene.TextureItem(ta), 0, 0);
        Probe* b = Sprite(scene.TextureItem(tb), 0, 0);
        log.clear();
        a->CheckCollision(b);
        EXPECT_EQ(log.size(), c.failA || c.failB ? 0u : 2u);
        EXPECT_EQ(ta->locks, c.locksA);
        EXPECT_EQ(ta->unlocks, c.unlocksA);
        EXPECT_EQ(tb->locks, c.locksB);
        EXPECT_EQ(tb->unlocks, c.unlocksB);
    }
}

TEST_F(Collision, TexturesOfDifferentFormatsHitWithoutScanning) {
    MemoryTexture* ta = Texture(8, 8, 0, D3DFMT_A1R5G5B5);
    MemoryTexture* tb = Texture(8, 8, 0, D3DFMT_A8R8G8B8);
    Probe* a = Sprite(scene.TextureItem(ta), 0, 0);
    Probe* b = Sprite(scene.TextureItem(tb), 2, 3);
    a->CheckCollision(b);
    // No scanned pixel: each is told the overlap's top-left corner.
    EXPECT_EQ(log, Both(a, b, 2, 3, 0, 0));
    EXPECT_EQ(ta->locks + tb->locks, 0);
}

TEST_F(Collision, UnscannableFormatNeverHits) {
    MemoryTexture* t = Texture(8, 8, 0xFF, D3DFMT_R3G3B2);
    TImageListItem* item = scene.TextureItem(t);
    Probe* a = Sprite(item, 0, 0);
    Probe* b = Sprite(item, 0, 0);
    a->CheckCollision(b);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(t->locks, 1);
    EXPECT_EQ(t->unlocks, 1);
}

// Every byte of a texel counts, and no more: the only solid texel is (2, 1), non-zero in its
// highest byte only, so the hit is at overlap pixel (1, 0).
TEST_F(Collision, TexelSizeByFormat) {
    const D3DFORMAT formats[] = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                 D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
    for (D3DFORMAT f : formats) {
        MemoryTexture* t = Texture(4, 4, 0, f);
        t->Put(2, 1, 0x80u << (8 * (BytesOf(f) - 1)));
        TImageListItem* item = scene.TextureItem(t);
        Probe* a = Sprite(item, 0, 0);
        Probe* b = Sprite(item, 0, 0);
        log.clear();
        a->CheckCollision(b);
        EXPECT_EQ(log, Both(a, b, 1, 0, 1, 0)) << "format " << f;
        delete a;
        delete b;
    }
}

TEST_F(Collision, SpriteAgainstItselfAndSpritesWithoutTexture) {
    Probe* a = Sprite(nullptr, 0, 0);
    a->CheckCollision(a);
    EXPECT_EQ(log, Both(a, a, 0, 0, 0, 0));
    // Without a texture on one side there is nothing to read: no hit.
    log.clear();
    Probe* b = Sprite(scene.TextureItem(Texture(10, 10, 0x8000)), 0, 0);
    a->CheckCollision(b);
    b->CheckCollision(a);
    Probe* c = Sprite(scene.Item(10, 10, 10, 10), 0, 0); // an image whose texture was not made
    c->CheckCollision(b);
    EXPECT_TRUE(log.empty());
}

// Sprites larger than their texture, or with cell offsets outside it, read nothing outside the
// texture: the textures are framed by solid texels that a read past an edge would find.
TEST_F(Collision, ScanStaysInsideTheTexture) {
    struct Case {
        int width, height, cellLeft, cellTop;
        bool mirrorX, mirrorY;
        int bx, by;
    };
    const Case cases[] = {
        {24, 24, 0, 0, false, false, 0, 0},   {24, 24, 0, 0, true, true, 0, 0},
        {8, 8, -20, -20, false, false, 0, 0}, {8, 8, 20, 20, false, false, 0, 0},
        {8, 8, -20, 0, true, false, 0, 0},    {30, 8, 0, 0, true, false, 3, 0},
        {8, 30, 5, 25, false, true, 0, 2},    {40, 40, -30, 30, true, true, 5, 5},
    };
    MemoryTexture* ta = Texture(8, 8, 0, D3DFMT_A1R5G5B5, 64, 0xFF);
    MemoryTexture* tb = Texture(8, 8, 0, D3DFMT_A1R5G5B5, 64, 0xFF);
    Probe* a = Sprite(scene.TextureItem(ta), 0, 0);
    Probe* b = Sprite(scene.TextureItem(tb), 0, 0);
    for (const Case& c : cases) {
        for (Probe* s : {a, b}) {
            s->SetX(s == a ? 0.0f : float(c.bx));
            s->SetY(s == a ? 0.0f : float(c.by));
            s->SetWidth(c.width);
            s->SetHeight(c.height);
            s->CellLeft = c.cellLeft;
            s->CellTop = c.cellTop;
            s->MirrorX = c.mirrorX;
            s->MirrorY = c.mirrorY;
        }
        a->CheckCollision(b);
        EXPECT_TRUE(log.empty()) << c.width << "x" << c.height << " at " << c.cellLeft << ","
                                 << c.cellTop;
        log.clear();
    }
    // Inside the texture the scan still finds what is there.
    ta->Put(3, 3, 0x8000);
    tb->Put(3, 3, 0x8000);
    for (Probe* s : {a, b}) {
        s->SetX(0);
        s->SetY(0);
        s->SetWidth(24);
        s->SetHeight(24);
        s->CellLeft = s->CellTop = 0;
        s->MirrorX = s->MirrorY = false;
    }
    a->CheckCollision(b);
    EXPECT_EQ(log, Both(a, b, 2, 2, 2, 2));
}

// ---- Cross-check on real textures ----------------------------------------------------------

// A 24-bit bottom-up Windows bitmap of the picture.
std::vector<uint8_t> Bmp24(const zt::Image& img) {
    const int row = (img.width * 3 + 3) & ~3;
    const uint32_t size = 54 + uint32_t(row * img.height);
    std::vector<uint8_t> b(size, 0);
    auto u32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    u32(2, size);
    u32(10, 54);
    u32(14, 40);
    u32(18, uint32_t(img.width));
    u32(22, uint32_t(img.height));
    b[26] = 1;
    b[28] = 24;
    u32(34, uint32_t(row * img.height));
    for (int y = 0; y < img.height; ++y) {
        uint8_t* p = b.data() + 54 + size_t(img.height - 1 - y) * size_t(row);
        for (int x = 0; x < img.width; ++x) {
            const uint32_t c = img.At(x, y);
            *p++ = uint8_t(c);
            *p++ = uint8_t(c >> 8);
            *p++ = uint8_t(c >> 16);
        }
    }
    return b;
}

// A picture cut into cells, with clLime where it is transparent.
struct Picture {
    int tileW, tileH;
    zt::Image image;
    bool Solid(int x, int y) const {
        return x >= 0 && y >= 0 && x < image.width && y < image.height &&
               image.At(x, y) != 0xFF00FF00u;
    }
};

Picture RandomPicture(std::mt19937& rng, int w, int h, int tileW, int tileH, double density) {
    Picture p{tileW, tileH, zt::Image(w, h, 0xFF00FF00u)};
    std::bernoulli_distribution solid(density), black(0.125);
    for (uint32_t& c : p.image.argb) {
        if (!solid(rng)) continue;
        c = black(rng) ? 0xFF000000u : (0xFF000000u | (rng() & 0xFFFFFF));
        if (c == 0xFF00FF00u) c = 0xFF00FF01u;
    }
    return p;
}

class ReferenceDevice {
public:
    ReferenceDevice() {
        window_ = win::CreateMessageWindow(nullptr);
        d3d_.Attach(d3d8::RealDirect3DCreate8(D3D_SDK_VERSION));
        if (!d3d_) return;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 8;
        pp.BackBufferHeight = 8;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window_;
        pp.Windowed = TRUE;
        d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, window_,
                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                           device_.ReleaseAndGetAddressOf());
    }
    ~ReferenceDevice() {
        device_ = nullptr;
        d3d_ = nullptr;
        win::DestroyWindow(window_);
    }
    IDirect3DDevice8* Get() const { return device_.Get(); }

private:
    HWND window_ = nullptr;
    ComPtr<IDirect3D8> d3d_;
    ComPtr<IDirect3DDevice8> device_;
};

// The pixel test straight from its definition: overlap pixel (x, y) compares, for each sprite,
// the texel at CellLeft + (x - Left + 1), or CellLeft + (Right - 1 - x) mirrored, and likewise
// for rows; texels outside the picture are transparent, and so is everything outside the texture.
struct Expected {
    bool hit = false;
    int ax = 0, ay = 0, bx = 0, by = 0;
};

Expected Direct(const TSprite& a, const Picture& pa, int texWa, int texHa, const TSprite& b,
                const Picture& pb, int texWb, int texHb) {
    Expected e;
    win::TRect r;
    if (!win::IntersectRect(r, a.BoundsRect, b.BoundsRect)) return e;
    auto solid = [](const TSprite& s, const Picture& p, int texW, int texH, int x, int y) {
        const win::TRect& bs = s.BoundsRect;
        const int col = s.CellLeft + (s.MirrorX ? bs.Right - 1 - x : x - bs.Left + 1);
        const int row = s.CellTop + (s.MirrorY ? bs.Bottom - 1 - y : y - bs.Top + 1);
        return col >= 0 && row >= 0 && col < texW && row < texH && p.Solid(col, row);
    };
    for (int y = r.Top; y < r.Bottom - 1; ++y)
        for (int x = r.Left; x < r.Right - 1; ++x)
            if (solid(a, pa, texWa, texHa, x, y) && solid(b, pb, texWb, texHb, x, y))
                return {true, x - a.BoundsRect.Left, y - a.BoundsRect.Top, x - b.BoundsRect.Left,
                        y - b.BoundsRect.Top};
    return e;
}

TEST_F(Collision, PixelTestMatchesTheMasksOfThePictures) {
    ReferenceDevice device;
    ASSERT_NE(device.Get(), nullptr);
    std::mt19937 rng(424242);
    const Picture pictures[2] = {RandomPicture(rng, 30, 24, 10, 8, 0.12),
                                 RandomPicture(rng, 21, 26, 7, 13, 0.3)};

    // Real textures as the image lists make them (A1R5G5B5, clLime as colour key), and copies
    // of them framed by solid texels that only a read past an edge would find.
    TImageListItem* items[2][2];
    int texW[2], texH[2];
    for (int i = 0; i < 2; ++i) {
        const Picture& p = pictures[i];
        const std::vector<uint8_t> bmp = Bmp24(p.image);
        ComPtr<IDirect3DTexture8> real;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                      device.Get(), bmp.data(), UINT(bmp.size()), 0, 0, 1, 0, D3DFMT_A1R5G5B5,
                      D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0xFF00FF00u, nullptr,
                      nullptr, real.ReleaseAndGetAddressOf()),
                  D3D_OK);
        D3DSURFACE_DESC desc{};
        real->GetLevelDesc(0, &desc);
        ASSERT_EQ(desc.Format, D3DFMT_A1R5G5B5);
        texW[i] = int(desc.Width);
        texH[i] = int(desc.Height);
        MemoryTexture* framed = Texture(texW[i], texH[i], 0, D3DFMT_A1R5G5B5, 64, 0xFF);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(real->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < texH[i]; ++y)
            for (int x = 0; x < texW[i]; ++x) {
                uint16_t v;
                std::memcpy(&v, static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch + x * 2, 2);
                ASSERT_EQ(v != 0, p.Solid(x, y)) << "texel " << x << "," << y;
                framed->Put(x, y, v);
            }
        real->UnlockRect(0);
        for (int k = 0; k < 2; ++k) {
            TImageListItem* item =
                scene.Item(p.image.width, p.image.height, p.tileW, p.tileH, true, texW[i], texH[i]);
            if (k == 0)
                item->Texture = real;
            else
                item->Texture.Attach(framed);
            items[k][i] = item;
        }
    }

    Probe* a = Sprite(nullptr, 0, 0);
    Probe* b = Sprite(nullptr, 0, 0);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int hits = 0, overlapsWithoutHit = 0;
    const int kTrials = 4000;
    for (int trial = 0; trial < kTrials; ++trial) {
        const int which[2] = {pick(0, 1), pick(0, 1)};
        struct Setup {
            int cell, cellLeft, cellTop, width, height;
            bool ownOffsets, ownSize, mirrorX, mirrorY;
            float x, y;
        } setup[2];
        const float ax = float(pick(0, 160)) / 8, ay = float(pick(0, 160)) / 8;
        for (int s = 0; s < 2; ++s) {
            const Picture& p = pictures[which[s]];
            Setup& u = setup[s];
            u.cell = pick(-1, 10);
            u.ownOffsets = pick(0, 9) == 0;
            u.cellLeft = pick(-12, texW[which[s]] + 4);
            u.cellTop = pick(-12, texH[which[s]] + 4);
            u.ownSize = pick(0, 5) == 0;
            u.width = pick(1, 2 * p.tileW + 6);
            u.height = pick(1, 2 * p.tileH + 6);
            u.mirrorX = pick(0, 1);
            u.mirrorY = pick(0, 1);
            u.x = s == 0 ? ax : ax + float(pick(-100, 100)) / 8;
            u.y = s == 0 ? ay : ay + float(pick(-100, 100)) / 8;
        }
        for (int k = 0; k < 2; ++k) {
            Probe* sprites[2] = {a, b};
            for (int s = 0; s < 2; ++s) {
                Probe* sp = sprites[s];
                const Setup& u = setup[s];
                sp->SetImage(items[k][which[s]]);
                sp->SetCell(u.cell);
                if (u.ownOffsets) {
                    sp->CellLeft = u.cellLeft;
                    sp->CellTop = u.cellTop;
                }
                sp->SetX(u.x);
                sp->SetY(u.y);
                if (u.ownSize) {
                    sp->SetWidth(u.width);
                    sp->SetHeight(u.height);
                }
                sp->MirrorX = u.mirrorX;
                sp->MirrorY = u.mirrorY;
            }
            const Expected e = Direct(*a, pictures[which[0]], texW[which[0]], texH[which[0]], *b,
                                      pictures[which[1]], texW[which[1]], texH[which[1]]);
            log.clear();
            a->CheckCollision(b);
            const std::vector<Hit> expected =
                e.hit ? Both(a, b, e.ax, e.ay, e.bx, e.by) : std::vector<Hit>{};
            ASSERT_EQ(log, expected) << "trial " << trial << (k ? " (framed)" : " (reference)");
            if (k == 0) {
                win::TRect r;
                if (e.hit)
                    ++hits;
                else if (win::IntersectRect(r, a->BoundsRect, b->BoundsRect))
                    ++overlapsWithoutHit;
            }
        }
    }
    // The cases are worth something only if both outcomes are common among overlaps.
    EXPECT_GT(hits, kTrials / 10) << overlapsWithoutHit;
    EXPECT_GT(overlapsWithoutHit, kTrials / 10) << hits;
}

} // namespace
