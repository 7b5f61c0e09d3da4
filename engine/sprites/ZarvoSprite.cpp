/*
 * Keeps sprites in an engine's list sorted by Z, and gives them position, picture cells, collision
 * tests, drawing and cell animation. The setters turn a position, image or cell into derived
 * fields such as BoundsRect and the cell origin, and the collision tests read those fields rather
 * than working them out again. A collision test goes from cheap to costly: flags first, then
 * rectangle overlap, then a scan of the locked textures. Construction and destruction keep the
 * engine's lists in step with the live sprites, while Kill only marks and queues a sprite, so its
 * memory stays valid until it is deleted.
 */
#include "sprites/ZarvoSprite.h"

#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"
#include "vcl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace d3d8;

namespace {

// Integer sums wrap at 32 bits, as the engine's integer arithmetic always has.
int32_t WrapAdd(int32_t a, int32_t b) {
    // Signed overflow is undefined in C++, so the sum is made unsigned: 2147483647 + 1 becomes
    // -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Cells across and down a picture; 0 when the tile is not positive or larger than the picture.
int32_t CellsAcross(int32_t Picture, int32_t Tile) {
    // A partial cell at the edge does not count: a picture 100 wide with tiles of 32 has 3 cells.
    return Tile > 0 ? std::max(Picture / Tile, 0) : 0;
}

} // namespace

// The half is added before scaling, and the integer division at the end drops the fraction towards
// zero. So 2.5 becomes 30000 and then 3, -2.5 becomes -30000 and then -3, and 2.49999 also gives
// 3, because 29999.9 rounds up to 30000 first.
int32_t SafeRound(vcl::Extended Value) {
    // Rounded in the FPU's current mode (to nearest, ties to even); a value out of the 64-bit
    // range gives the FPU's integer indefinite.
    const vcl::Extended w = Value >= 0 ? (Value + 0.5) * 10000.0 : (Value - 0.5) * 10000.0;
#if defined(__x86_64__) || defined(__i386__)
    long long r;
    // The instruction pops the x87 stack, so st is listed as clobbered; otherwise the compiler
    // would believe w was still in that register.
    __asm__("fistpll %0" : "=m"(r) : "t"(w) : "st");
#else
    const long long r = std::llrint(w);
#endif
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r / 10000)));
}

// ---- TSprite -------------------------------------------------------------------------------

TSprite::TSprite(TZarvoSprite* AEngine) : Engine(AEngine) {
    // Joining the engine comes last, with every default (Z = 0) in place.
    if (Engine) Engine->AddSprite(this);
}

// RemoveSprite takes out the list entry, and the dead list is searched separately because a sprite
// may be deleted without ever having been killed. One erase there is enough, since Kill does not
// queue a sprite that is already Dead.
TSprite::~TSprite() {
    if (!Engine) return;
    Engine->RemoveSprite(this);
    auto& dead = Engine->DeadList;
    if (auto it = std::find(dead.begin(), dead.end(), this); it != dead.end()) dead.erase(it);
}

// Cell is corrected in the sprite itself, not just for the result. With 3 columns and 2 rows, a
// Cell of 9 becomes 5, and a Cell of -1 becomes 0, which changes what the next Draw passes on.
// CellLeft and CellTop are left as they were.
void TSprite::GetCellRect(win::TRect& R) {
    if (!Image) {
        R = win::TRect{};
        return;
    }
    const int32_t columns = CellsAcross(Image->PictureWidth, Image->TileWidth);
    const int32_t rows = CellsAcross(Image->PictureHeight, Image->TileHeight);
    // The product is taken in 64 bits, so a large picture with tiny tiles cannot overflow it.
    const int64_t count = int64_t(rows) * columns;
    if (Cell < 0) Cell = 0;
    if (Cell >= count) Cell = static_cast<int32_t>(count - 1);
    // An image without cells leaves Cell at -1 and has no rectangle to give.
    if (count <= 0) {
        R = win::TRect{};
        return;
    }
    const TCellOrigin origin = CellOrigin(Cell, columns, Image->TileWidth, Image->TileHeight);
    R.Left = static_cast<int32_t>(origin.Left);
    R.Right = R.Left + Image->TileWidth;
    R.Top = static_cast<int32_t>(origin.Top);
    R.Bottom = R.Top + Image->TileHeight;
}

void TSprite::SetName(const std::string& Value) {
    Name = Value;
}

// The low bytes of the four components, packed into all four corner colours.
void TSprite::PackColor() {
    // The casts keep only the low byte, so a component of 256 packs as 0 and 300 as 44, while the
    // field itself keeps the full number.
    SetColor(RGBAToARGB(uint8_t(Red), uint8_t(Green), uint8_t(Blue), uint8_t(Alpha)));
}

// Repacking rewrites all four corners from the component fields, so corner colours set through
// SetColor or written directly are lost. The other three component setters do the same.
void TSprite::SetRed(int32_t Value) {
    Red = Value;
    PackColor();
}

void TSprite::SetGreen(int32_t Value) {
    Green = Value;
    PackColor();
}

void TSprite::SetBlue(int32_t Value) {
    Blue = Value;
    PackColor();
}

void TSprite::SetAlpha(int32_t Value) {
    Alpha = Value;
    PackColor();
}

// Red, Green, Blue and Alpha are not updated here, so the next component setter packs from their
// older values.
void TSprite::SetColor(uint32_t Value) {
    Colors[0] = Colors[1] = Colors[2] = Colors[3] = Value;
}

// Without an image the value is stored unchecked and the cell origin stays as it was. With one,
// values past the end drop to the last cell, but negative values are kept, since -1 has its own
// meaning when drawing; their origin is (0, 0).
void TSprite::SetCell(int32_t Value) {
    Cell = Value;
    if (!Image) return;
    const int32_t columns = CellsAcross(Image->PictureWidth, Image->TileWidth);
    const int32_t rows = CellsAcross(Image->PictureHeight, Image->TileHeight);
    const int64_t count = int64_t(rows) * columns;
    if (Value > count - 1) Cell = static_cast<int32_t>(count - 1);
    // Without cells the clamp leaves Cell negative, so no division by a zero column count.
    if (Cell < 0) {
        CellLeft = 0;
        CellTop = 0;
        return;
    }
    const TCellOrigin origin = CellOrigin(Cell, columns, Image->TileWidth, Image->TileHeight);
    CellLeft = static_cast<int32_t>(origin.Left);
    CellTop = static_cast<int32_t>(origin.Top);
}

// BoundsRect gets its right edge from the rounded left edge plus Width, so its width does not
// change with the fraction of X. With X 10.5 and Width 32, the rectangle runs from 11 to 43, while
// the quad's right side is at 42.5 and CenterX at 26.5.
void TSprite::SetX(float Value) {
    X = Value;
    const auto x = static_cast<vcl::Extended>(Value);
    const float right = static_cast<float>(x + Width);
    Quad1.X = right;
    Quad2.X = right;
    Quad3.X = Value;
    const int32_t left = SafeRound(x);
    BoundsRect.Left = left;
    BoundsRect.Right = WrapAdd(left, Width);
    CenterX = static_cast<float>(static_cast<vcl::Extended>(Width) / 2 + x);
}

void TSprite::SetY(float Value) {
    Y = Value;
    const auto y = static_cast<vcl::Extended>(Value);
    const float bottom = static_cast<float>(y + Height);
    Quad1.Y = Value;
    Quad2.Y = bottom;
    Quad3.Y = bottom;
    const int32_t top = SafeRound(y);
    BoundsRect.Top = top;
    BoundsRect.Bottom = WrapAdd(top, Height);
    // The division is done in floating point, so an odd size keeps its half: Height 15 at Y 4
    // gives 11.5.
    CenterY = static_cast<float>(static_cast<vcl::Extended>(Height) / 2 + y);
}

void TSprite::SetZ(int32_t Value) {
    // An unchanged Z returns early, so the sprite keeps its place among those with the same Z.
    if (Value == Z) return;
    // Z must hold the new value before AddSprite, which searches by it. Changing it before
    // RemoveSprite does no harm, because removal looks for the pointer, not the key.
    Z = Value;
    if (!Engine) return;
    Engine->RemoveSprite(this);
    Engine->AddSprite(this);
}

void TSprite::SetImage(TImageListItem* Value) {
    Image = Value;
    // Without an image there is no size to take: the sprite keeps its own.
    if (!Value) return;
    Width = Value->TileWidth;
    Height = Value->TileHeight;
    BoundsRect.Right = WrapAdd(BoundsRect.Left, Width);
    BoundsRect.Bottom = WrapAdd(BoundsRect.Top, Height);
    // The position is set again to its own value so that the quad and the centre are worked out
    // from the new size. Both calls are virtual, so a descendant's override runs here too.
    SetX(X);
    SetY(Y);
}

// The quad and the centre keep the old width until the next SetX.
void TSprite::SetWidth(int32_t Value) {
    Width = Value;
    BoundsRect.Right = WrapAdd(BoundsRect.Left, Value);
}

void TSprite::SetHeight(int32_t Value) {
    Height = Value;
    BoundsRect.Bottom = WrapAdd(BoundsRect.Top, Value);
}

void TSprite::Assign(TSprite* Source) {
    if (!Source) return;
    SetName(Source->Name);
    X = Source->X;
    Y = Source->Y;
    Quad1 = Source->Quad1;
    Quad2 = Source->Quad2;
    Quad3 = Source->Quad3;
    // Goes through the setter because the sprite must be listed again under its new Z; writing the
    // field alone would break the order that AddSprite's search depends on.
    SetZ(Source->Z);
    SetRed(Source->Red);
    SetGreen(Source->Green);
    SetBlue(Source->Blue);
    SetAlpha(Source->Alpha);
    // Must follow the four component setters, each of which overwrites every corner. Copying
    // earlier would lose a source's separate corner colours.
    std::copy(std::begin(Source->Colors), std::end(Source->Colors), Colors);
    SetCell(Source->Cell); // still with this sprite's image
    Collidable = Source->Collidable;
    PixelCheck = Source->PixelCheck;
    PixelOnly = Source->PixelOnly;
    Angle = Source->Angle;
    // When the source has an image, this also derives BoundsRect and the centre from the X and Y
    // copied above, with the size taken from the tile.
    SetImage(Source->Image);
    ScaleX = Source->ScaleX;
    ScaleY = Source->ScaleY;
    DrawOffsetX = Source->DrawOffsetX;
    DrawOffsetY = Source->DrawOffsetY;
    PivotX = Source->PivotX;
    PivotY = Source->PivotY;
    MirrorY = Source->MirrorY;
    MirrorX = Source->MirrorX;
    BlendMode = Source->BlendMode;
    Visible = Source->Visible;
    ScrollMode = Source->ScrollMode;
}

bool TSprite::Touches(TSprite* Other, int32_t& AX, int32_t& AY, int32_t& BX, int32_t& BY) {
    AX = AY = BX = BY = 0;
    if (!Other) return false;
    if (!Collidable || !Other->Collidable) return false;
    if (Dead || Other->Dead) return false;
    win::TRect r;
    // On success r holds the shared area, which PixelTest uses as its scan window.
    if (!win::IntersectRect(r, BoundsRect, Other->BoundsRect)) return false;
    // PixelOnly on either side forces the pixel test, but PixelTest refuses unless both sprites
    // have PixelCheck. A PixelOnly sprite therefore never hits one without PixelCheck, however
    // much they overlap.
    if ((PixelCheck && Other->PixelCheck) || PixelOnly || Other->PixelOnly) {
        if (PixelTest(Other, r, AX, AY, BX, BY)) return true;
        // PixelTest may have stored the overlap's corner before it failed, so the points are
        // cleared again to keep the no-hit result at (0, 0).
        AX = AY = BX = BY = 0;
        return false;
    }
    return true;
}

// The hit is decided once, before either callback, so the second DoCollision still runs if the
// first one kills a sprite. A callback must not delete either sprite, since both are used again
// for the second call; Kill is the way to remove one here.
void TSprite::CheckCollision(TSprite* Other) {
    int32_t ax, ay, bx, by;
    if (!Touches(Other, ax, ay, bx, by)) return;
    DoCollision(Other, ax, ay);
    Other->DoCollision(this, bx, by);
}

bool TSprite::CollidesWith(TSprite* Other, int32_t& HitX, int32_t& HitY) {
    int32_t bx, by;
    return Touches(Other, HitX, HitY, bx, by);
}

bool TSprite::CollidesWith(TSprite* Other) {
    int32_t ax, ay, bx, by;
    return Touches(Other, ax, ay, bx, by);
}

void TSprite::Kill() {
    // Keeps a sprite from being queued twice. The destructor erases just one entry, so a second
    // would be left pointing at freed memory.
    if (Dead) return;
    Dead = true;
    if (Engine) Engine->DeadList.push_back(this);
}

void TSprite::DoCollision(TSprite*, int32_t, int32_t) {}

void TSprite::Move(float) {}

void TSprite::Draw() {
    if (!Visible || !Image) return;
    // The message box is modal, so the caller waits here until it is closed.
    if (!Image->Renderer) {
        win::MessageBoxA(nullptr, "No ZarvoImageList assigned to sprite!", "Error",
                         win::MB_OKCANCEL);
        return;
    }
    const vcl::Extended x = static_cast<vcl::Extended>(X) + static_cast<vcl::Extended>(DrawOffsetX);
    const vcl::Extended y = static_cast<vcl::Extended>(Y) + static_cast<vcl::Extended>(DrawOffsetY);
    int32_t px, py;
    if (ScrollMode == 0) {
        const vcl::Extended worldX = Engine ? static_cast<vcl::Extended>(Engine->WorldX) : 0.0;
        const vcl::Extended worldY = Engine ? static_cast<vcl::Extended>(Engine->WorldY) : 0.0;
        // The offset is subtracted before rounding. X 10.6 with WorldX 0.3 gives 10.3 and so 10,
        // whereas rounding each first would give 11 - 0 = 11.
        px = SafeRound(x - worldX);
        py = SafeRound(y - worldY);
    } else if (ScrollMode == 1) {
        px = SafeRound(x);
        py = SafeRound(y);
    } else {
        return;
    }
    // The draw area bounds the screen position the sprite is drawn at (its top-left corner only).
    if (Engine && (Engine->DrawAreaX1 != 0 || Engine->DrawAreaY1 != 0 || Engine->DrawAreaX2 != 0 ||
                   Engine->DrawAreaY2 != 0)) {
        if (px < Engine->DrawAreaX1 || px > Engine->DrawAreaX2 || py < Engine->DrawAreaY1 ||
            py > Engine->DrawAreaY2)
            return;
    }
    // The quad corners and BoundsRect play no part in this call; size on screen comes from the
    // image and the two scales.
    Image->Draw(px, py, Angle, PivotX, PivotY, ScaleX, ScaleY, Colors[0], Colors[1], Colors[2],
                Colors[3], MirrorY, MirrorX, Cell, BlendMode);
}

// ---- Pixel-exact test ----------------------------------------------------------------------

namespace {

int BytesPerTexel(D3DFORMAT Format) {
    switch (Format) {
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return 2;
    default:
        // Zero marks a format the scan cannot step through, and PixelTest then reports no hit.
        return 0;
    }
}

// One sprite's walk through its texture: texel (Col + StepX * k, Row + StepY * j) for overlap
// column k and row j, in a texture of TexW x TexH texels.
struct TScanSide {
    int64_t Col = 0, Row = 0;
    int StepX = 1, StepY = 1;
    int64_t TexW = 0, TexH = 0;
    // Valid only while the texture is locked.
    const uint8_t* Bits = nullptr;
    // Bytes from one row to the next, which can exceed TexW times the texel size because rows may
    // be padded.
    int64_t Pitch = 0;
};

// Both sides start from the same overlap R, so step (k, j) means the same world pixel for each
// sprite. Only the bounds, the mirror flags and the cell origin count; Angle, the scales and the
// draw offsets do not affect the test.
TScanSide StartOf(const TSprite& S, const win::TRect& R) {
    const win::TRect& b = S.BoundsRect;
    const int64_t ox = int64_t(R.Left) - b.Left, oy = int64_t(R.Top) - b.Top;
    const int64_t w = int64_t(b.Right) - b.Left, h = int64_t(b.Bottom) - b.Top;
    TScanSide s;
    if (S.MirrorX) {
        // A mirrored sprite is read from its far edge backwards: with w 32 and ox 10 the walk
        // starts at column 21 and goes down.
        s.Col = w - ox - 1;
        s.StepX = -1;
    } else {
        s.Col = ox + 1;
    }
    if (S.MirrorY) {
        s.Row = h - oy - 1;
        s.StepY = -1;
    } else {
        s.Row = oy + 1;
    }
    // The cell origin is added after mirroring, so the flip happens within the cell and not across
    // the whole picture. A mirrored start of 31 in a cell at 64 becomes column 95.
    s.Col += S.CellLeft;
    s.Row += S.CellTop;
    return s;
}

// Narrows [Lo, Hi) to the steps k for which Start + Step * k lies in [0, Size).
void ClipSteps(int64_t Start, int Step, int64_t Size, int64_t& Lo, int64_t& Hi) {
    // Going up, a Start of -2 in a Size of 32 allows steps 2 to 33, which read texels 0 to 31.
    if (Step > 0) {
        Lo = std::max(Lo, -Start);
        Hi = std::min(Hi, Size - Start);
    } else {
        // Going down, a Start of 40 in a Size of 32 allows steps 9 to 40, which read texels 31
        // down to 0.
        Lo = std::max(Lo, Start - Size + 1);
        Hi = std::min(Hi, Start + 1);
    }
}

// A texel is solid when any of its bits is set, whatever the format. Alpha gets no special
// treatment: a 32-bit texel with zero alpha but some colour still counts as solid.
template <int Bytes> bool Solid(const uint8_t* p) {
    if constexpr (Bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v != 0;
    } else if constexpr (Bytes == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v != 0;
    } else {
        return (p[0] | p[1] | p[2]) != 0;
    }
}

// The first overlap step (row-major, left to right) where both texels are solid.
template <int Bytes>
bool Scan(const TScanSide& A, const TScanSide& B, int64_t K0, int64_t K1, int64_t J0, int64_t J1,
          int64_t& HitK, int64_t& HitJ) {
    // Negative for a mirrored side, so the same loop walks either direction.
    const int64_t da = int64_t(A.StepX) * Bytes, db = int64_t(B.StepX) * Bytes;
    for (int64_t j = J0; j < J1; ++j) {
        // Each row starts afresh from Pitch, then the pointers step by texel. Nothing is checked
        // in the loop, so the ranges must already have been narrowed by ClipSteps for both sides.
        const uint8_t* pa =
            A.Bits + (A.Row + A.StepY * j) * A.Pitch + (A.Col + A.StepX * K0) * Bytes;
        const uint8_t* pb =
            B.Bits + (B.Row + B.StepY * j) * B.Pitch + (B.Col + B.StepX * K0) * Bytes;
        for (int64_t k = K0; k < K1; ++k, pa += da, pb += db) {
            if (Solid<Bytes>(pa) && Solid<Bytes>(pb)) {
                HitK = k;
                HitJ = j;
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool TSprite::PixelTest(TSprite* B, const win::TRect& R, int32_t& AX, int32_t& AY, int32_t& BX,
                        int32_t& BY) {
    TSprite* A = this;
    if (!A->PixelCheck || !B->PixelCheck) return false;
    // Hits that are not found by scanning report the overlap's top-left corner.
    AX = R.Left - A->BoundsRect.Left;
    AY = R.Top - A->BoundsRect.Top;
    BX = R.Left - B->BoundsRect.Left;
    BY = R.Top - B->BoundsRect.Top;
    // A sprite tested against itself needs no scan.
    if (A == B) return true;
    // Nothing to read without a texture on both sides.
    if (!A->Image || !B->Image || !A->Image->Texture || !B->Image->Texture) return false;
    TScanSide sa = StartOf(*A, R), sb = StartOf(*B, R);

    IDirect3DTexture8* texA = A->Image->Texture.Get();
    IDirect3DTexture8* texB = B->Image->Texture.Get();
    D3DSURFACE_DESC descA{}, descB{};
    if (FAILED(texA->GetLevelDesc(0, &descA)) || FAILED(texB->GetLevelDesc(0, &descB)))
        return false;
    // Scan reads both sides with one texel size, so textures of different formats are not
    // compared: they count as a hit at the overlap's corner.
    if (descA.Format != descB.Format) return true;

    D3DLOCKED_RECT lockA{}, lockB{};
    if (FAILED(texA->LockRect(0, &lockA, nullptr, D3DLOCK_READONLY))) return false;
    // Two sprites often share one texture, and Direct3D does not allow a level to be locked again
    // while it is locked. It is locked once, both sides use that lock, and it is released once.
    const bool shared = texA == texB;
    if (shared) {
        lockB = lockA;
    } else if (FAILED(texB->LockRect(0, &lockB, nullptr, D3DLOCK_READONLY))) {
        // Only the first texture is locked at this point, so the lambda below, which releases
        // both, would not fit.
        texA->UnlockRect(0);
        return false;
    }
    // Every exit from here on has to call this, or the textures stay locked.
    auto unlock = [&] {
        texA->UnlockRect(0);
        if (!shared) texB->UnlockRect(0);
    };
    const int bytes = BytesPerTexel(descA.Format);
    if (bytes == 0 || !lockA.pBits || !lockB.pBits) {
        unlock();
        return false;
    }
    sa.Bits = static_cast<const uint8_t*>(lockA.pBits);
    sa.Pitch = lockA.Pitch;
    sa.TexW = descA.Width;
    sa.TexH = descA.Height;
    sb.Bits = static_cast<const uint8_t*>(lockB.pBits);
    sb.Pitch = lockB.Pitch;
    sb.TexW = descB.Width;
    sb.TexH = descB.Height;

    // One row and one column fewer than the overlap, narrowed to the steps whose texels lie
    // inside both textures: a sprite larger than its cell, or with offsets outside the picture,
    // reads texels outside the texture as empty instead of reading past it.
    int64_t k0 = 0, k1 = int64_t(R.Right) - R.Left - 1;
    int64_t j0 = 0, j1 = int64_t(R.Bottom) - R.Top - 1;
    // Both sprites narrow the same range, so a remaining step lies inside both textures.
    ClipSteps(sa.Col, sa.StepX, sa.TexW, k0, k1);
    ClipSteps(sb.Col, sb.StepX, sb.TexW, k0, k1);
    ClipSteps(sa.Row, sa.StepY, sa.TexH, j0, j1);
    ClipSteps(sb.Row, sb.StepY, sb.TexH, j0, j1);

    int64_t hitK = 0, hitJ = 0;
    bool hit = false;
    // Clipping can push the lower bound past the upper one when a side lies wholly outside its
    // texture; that means no hit.
    if (k0 < k1 && j0 < j1) {
        switch (bytes) {
        case 2:
            hit = Scan<2>(sa, sb, k0, k1, j0, j1, hitK, hitJ);
            break;
        case 3:
            hit = Scan<3>(sa, sb, k0, k1, j0, j1, hitK, hitJ);
            break;
        default:
            hit = Scan<4>(sa, sb, k0, k1, j0, j1, hitK, hitJ);
            break;
        }
    }
    // The hit is kept as step numbers, not pointers, so the textures can be released before it is
    // used.
    unlock();
    if (!hit) return false;
    // Steps become world pixels, then offsets from each sprite. With R.Left 100 and hitK 3, x is
    // 103, giving 13 for a sprite whose left is 90 and 3 for one at 100.
    const int64_t x = R.Left + hitK, y = R.Top + hitJ;
    AX = static_cast<int32_t>(x - A->BoundsRect.Left);
    AY = static_cast<int32_t>(y - A->BoundsRect.Top);
    BX = static_cast<int32_t>(x - B->BoundsRect.Left);
    BY = static_cast<int32_t>(y - B->BoundsRect.Top);
    return true;
}

// ---- TSimpleAnimSprite ---------------------------------------------------------------------

TSimpleAnimSprite::TSimpleAnimSprite(TZarvoSprite* AEngine) : TSprite(AEngine) {}

// Animating is not touched, so a run that has stopped stays stopped until it is set again.
void TSimpleAnimSprite::SetAnimStart(int32_t Value) {
    AnimStart = Value;
    AnimPos = static_cast<float>(Value);
}

void TSimpleAnimSprite::Move(float Delta) {
    if (!Animating) return;
    // Sums in 80 bits, stored into the 32-bit position; the end tests compare that stored value
    // with the integer bound exactly.
    if (AnimReverse) {
        AnimPos = static_cast<float>(static_cast<vcl::Extended>(AnimPos) -
                                     static_cast<vcl::Extended>(AnimSpeed) *
                                         static_cast<vcl::Extended>(Delta));
        if (static_cast<vcl::Extended>(AnimPos) < AnimStart) {
            if (AnimLoop) {
                // The jump goes exactly to the last cell, and any overshoot is dropped. With
                // AnimStart 4 and AnimCount 3, a position of 3.9 becomes 6.
                AnimPos = static_cast<float>(WrapAdd(WrapAdd(AnimStart, AnimCount), -1));
            } else {
                AnimPos = static_cast<float>(AnimStart);
                Animating = false;
            }
        }
    } else {
        AnimPos = static_cast<float>(static_cast<vcl::Extended>(AnimPos) +
                                     static_cast<vcl::Extended>(AnimSpeed) *
                                         static_cast<vcl::Extended>(Delta));
        // With AnimStart 4 and AnimCount 3 this is 6. A position of exactly 6 stays in the run,
        // while 6.4 goes back to 4 when looping or rests on 6 and stops.
        const int32_t last = WrapAdd(WrapAdd(AnimStart, AnimCount), -1);
        if (static_cast<vcl::Extended>(AnimPos) > last) {
            if (AnimLoop) {
                AnimPos = static_cast<float>(AnimStart);
            } else {
                AnimPos = static_cast<float>(last);
                Animating = false;
            }
        }
    }
    // Rounds to the nearest cell, so position 4.5 already shows cell 5.
    Cell = SafeRound(static_cast<vcl::Extended>(AnimPos));
}

void TSimpleAnimSprite::Assign(TSprite* Source) {
    // The cast gives null for a plain sprite or a null Source; then only the base copy runs, and
    // that returns at once on null.
    if (auto* anim = dynamic_cast<TSimpleAnimSprite*>(Source)) {
        Animating = anim->Animating;
        SetAnimStart(anim->AnimStart);
        AnimCount = anim->AnimCount;
        AnimSpeed = anim->AnimSpeed;
        AnimLoop = anim->AnimLoop;
    }
    TSprite::Assign(Source);
}

// ---- TZarvoSprite --------------------------------------------------------------------------

const vcl::TClassInfo& TZarvoSprite::StaticClass() {
    // Built on the first call and shared afterwards. Only the four draw area bounds are published;
    // the scroll offset and the lists are not.
    static const vcl::TClassInfo info =
        vcl::ClassBuilder<TZarvoSprite, vcl::TComponent>("TZarvoSprite")
            .Prop("DrawAreaX1", &TZarvoSprite::DrawAreaX1)
            .Prop("DrawAreaY1", &TZarvoSprite::DrawAreaY1)
            .Prop("DrawAreaX2", &TZarvoSprite::DrawAreaX2)
            .Prop("DrawAreaY2", &TZarvoSprite::DrawAreaY2)
            .Build();
    return info;
}
VCL_REGISTER_CLASS(TZarvoSprite)

TZarvoSprite::TZarvoSprite(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {}

// Runs while SpriteList and DeadList still exist, which the sprites' destructors need. The loop
// ends only because each deletion removes its own entry, and taking the last one lets RemoveSprite
// skip its search.
TZarvoSprite::~TZarvoSprite() {
    // Each sprite's destructor takes it out of both lists.
    while (!SpriteList.empty()) delete SpriteList.back();
}

void TZarvoSprite::FreeDead() {
    // Each sprite's destructor takes it out of both lists, so the dead list empties itself; a
    // destructor that frees another dead sprite takes that one out as well.
    while (!DeadList.empty()) delete DeadList.back();
}

// A binary search for the first entry whose Z is not smaller. In a list with Z 0, 5, 5, 9 a new 5
// goes to index 1, ahead of the other fives. It relies on the list being sorted, so a listed
// sprite's Z must change only through SetZ.
void TZarvoSprite::AddSprite(TSprite* Sprite) {
    if (!Sprite) return;
    int32_t lo = 0, hi = static_cast<int32_t>(SpriteList.size()) - 1;
    while (hi >= lo) {
        const int32_t mid = (lo + hi) / 2;
        // Subtracting unsigned avoids undefined overflow. The sign is right only while the two Z
        // values are less than 2^31 apart.
        const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(SpriteList[size_t(mid)]->Z) -
                                               static_cast<uint32_t>(Sprite->Z));
        if (d < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    SpriteList.insert(SpriteList.begin() + lo, Sprite);
    // A count rather than a flag, because adding a sprite twice lists it twice.
    ++Sprite->FListed;
}

void TZarvoSprite::RemoveSprite(TSprite* Sprite) {
    if (!Sprite || Sprite->FListed == 0) return;
    // A sprite listed once and standing last (as when the engine frees its sprites) needs no
    // search.
    if (Sprite->FListed == 1 && !SpriteList.empty() && SpriteList.back() == Sprite) {
        SpriteList.pop_back();
        --Sprite->FListed;
        return;
    }
    auto it = std::find(SpriteList.begin(), SpriteList.end(), Sprite);
    // The sprite may be counted for a list other than this engine's, so the count stays as it is
    // when nothing is found.
    if (it == SpriteList.end()) return;
    // Erasing shifts the later entries down and so keeps the Z order, but it invalidates iterators
    // a caller may hold into SpriteList.
    SpriteList.erase(it);
    --Sprite->FListed;
}
