/// @file
/// Sprites: the sprite object (position, image cell, colour, order key, collision settings), the
/// animated sprite that steps through a run of cells, and the sprite engine that owns them all,
/// keeps them ordered by Z and holds the world scroll offset.
#pragma once

#include "vcl/Classes.h"
#include "win/Windows.h"

#include <cstdint>
#include <string>
#include <vector>

class TImageListItem;
class TSprite;
class TZarvoSprite;

/// Whole pixels from a coordinate: snapped to four decimals, then rounded half away from zero,
/// in 80-bit arithmetic; the 64-bit result is cut to its low 32 bits.
int32_t SafeRound(long double Value);

/// A class reference: the virtual constructor of one sprite kind, so that code can hold a kind
/// and make a sprite of it in an engine. Every class has one (`&TSprite::Create`,
/// `&TSimpleAnimSprite::Create`); a descendant gets one with `&NewSprite<TMyKind>`.
using TSpriteClass = TSprite* (*)(TZarvoSprite* AEngine);
template <class T> TSprite* NewSprite(TZarvoSprite* AEngine) {
    return new T(AEngine);
}

/// A corner of the sprite's quad in world pixels.
struct TSpritePoint {
    float X = 0, Y = 0;
};

/// The base of every drawn or moving object of a scene. A sprite is made with new, joins its
/// engine's list at construction and is owned by the engine from then on; it leaves both of the
/// engine's lists when it is deleted. Fields with a setter are meant to change through it.
class TSprite {
public:
    explicit TSprite(TZarvoSprite* AEngine);
    virtual ~TSprite();
    TSprite(const TSprite&) = delete;
    TSprite& operator=(const TSprite&) = delete;

    static TSprite* Create(TZarvoSprite* AEngine) { return new TSprite(AEngine); }

    TZarvoSprite* Engine; ///< link: the engine that lists and owns this sprite
    std::string Name;
    /// Corner 0 of the quad: the top-left corner in world pixels.
    float X = 0, Y = 0;
    /// Corners 1 (top-right), 2 (bottom-right) and 3 (bottom-left), as the last SetX / SetY left
    /// them; a descendant may move them to draw a distorted quad.
    TSpritePoint Quad1{10, 0}, Quad2{10, 10}, Quad3{0, 10};
    /// Position of the last SetCell's cell inside the picture (read by the pixel test).
    int32_t CellLeft = 0, CellTop = 0;
    int32_t Cell = 0; ///< -1 draws the whole picture
    bool Visible = true;
    /// 0: scrolls with the engine's world offset; 1: fixed to the screen; else never drawn.
    uint8_t ScrollMode = 0;
    float CenterX = 0, CenterY = 0;
    int32_t BlendMode = 0; ///< -1 keeps the screen's mode
    int32_t Z = 0;
    bool MirrorX = false, MirrorY = false;
    float PivotX = 0, PivotY = 0;
    uint32_t Colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}; ///< ARGB per corner
    int32_t Red = 255, Green = 255, Blue = 255, Alpha = 255;
    bool Collidable = false;
    bool PixelCheck = false;
    bool PixelOnly = false;
    float Angle = 0;
    TImageListItem* Image = nullptr; ///< link
    float ScaleX = 1, ScaleY = 1;
    float DrawOffsetX = 0, DrawOffsetY = 0;
    int32_t Width = 10, Height = 10;
    win::TRect BoundsRect; ///< collision rectangle, Right and Bottom exclusive
    bool Dead = false;

    /// @name Virtual operations
    /// In slot order; the constructor (slot 13) is reached through the class reference.
    ///@{
    /// The picture rectangle of Cell, clamping Cell (written back) into the image's cells.
    virtual void GetCellRect(win::TRect& R);
    virtual void SetName(const std::string& Value);
    /// Store one colour component and set all four Colors to the packed colour.
    virtual void SetRed(int32_t Value);
    virtual void SetGreen(int32_t Value);
    virtual void SetBlue(int32_t Value);
    virtual void SetAlpha(int32_t Value);
    /// The cell drawn (clamped to the last cell of the image), and its place in the picture.
    virtual void SetCell(int32_t Value);
    /// The world position of the top-left corner; keeps the quad, the centre and BoundsRect.
    virtual void SetX(float Value);
    virtual void SetY(float Value);
    /// Moves the sprite in its engine's list: before every sprite of the same Z.
    virtual void SetZ(int32_t Value);
    /// The image item drawn; Width and Height become its tile size.
    virtual void SetImage(TImageListItem* Value);
    /// The collision rectangle's width; nothing else changes.
    virtual void SetWidth(int32_t Value);
    virtual void SetHeight(int32_t Value);
    /// Copies another sprite's settings (not its engine, not Dead).
    virtual void Assign(TSprite* Source);
    /// Tests this sprite against Other and calls DoCollision on both on a hit, this one first.
    /// Both must be Collidable and neither Dead; their BoundsRect must overlap (Right and Bottom
    /// are exclusive, so rectangles that only touch do not). When both have PixelCheck, or either
    /// has PixelOnly, the hit must also be on texels that are solid in both textures.
    virtual void CheckCollision(TSprite* Other);
    /// Marks the sprite dead and lists it in the engine's DeadList: it takes no part in collisions
    /// from now on, but is still drawn and moved when asked, until TZarvoSprite::FreeDead (or
    /// delete) frees it.
    virtual void Kill();
    /// Called on a hit; HitX, HitY are the contact point from this sprite's top-left corner
    /// ((0, 0) for a rectangle hit). Does nothing here.
    virtual void DoCollision(TSprite* Other, int32_t HitX, int32_t HitY);
    /// The per-frame step; does nothing here (TSimpleAnimSprite animates).
    virtual void Move(float Delta);
    /// Draws the current cell at the world position minus the engine's world offset.
    virtual void Draw();
    ///@}

    /// All four corner colours at once.
    void SetColor(uint32_t Value);

    /// Whether this sprite and Other collide, by the rules of CheckCollision, without calling
    /// DoCollision: `if (player->CollidesWith(coin)) ...`.
    bool CollidesWith(TSprite* Other);
    /// The same, and on a hit the contact point from this sprite's BoundsRect top-left corner in
    /// HitX, HitY: the first texel pair found solid in both, or (0, 0) for a rectangle hit. They
    /// are (0, 0) when there is no hit.
    bool CollidesWith(TSprite* Other, int32_t& HitX, int32_t& HitY);

private:
    friend class TZarvoSprite;
    bool Touches(TSprite* Other, int32_t& AX, int32_t& AY, int32_t& BX, int32_t& BY);
    void PackColor();
    bool PixelTest(TSprite* B, const win::TRect& R, int32_t& AX, int32_t& AY, int32_t& BX,
                   int32_t& BY);
    int32_t FListed = 0; ///< entries in sprite lists, so that removal can skip the search
};

/// A sprite that plays a run of consecutive cells: AnimCount cells from AnimStart, AnimSpeed cells
/// per unit of Move's Delta, forward or reversed, looping or stopping at the end.
class TSimpleAnimSprite : public TSprite {
public:
    explicit TSimpleAnimSprite(TZarvoSprite* AEngine);

    static TSprite* Create(TZarvoSprite* AEngine) { return new TSimpleAnimSprite(AEngine); }

    bool Animating = false;
    bool AnimLoop = false;
    int32_t AnimStart = 0;
    int32_t AnimCount = 0;
    bool AnimReverse = false;
    float AnimSpeed = 0;
    float AnimPos = 0;

    void Assign(TSprite* Source) override;
    void Move(float Delta) override;

    /// Starts the run over at Value; Cell follows at the next Move.
    void SetAnimStart(int32_t Value);
};

/// The component that owns a scene's sprites: every sprite in one list ordered by Z, the killed
/// ones in a second list, the world scroll offset and a draw area sprites are culled against.
class TZarvoSprite : public vcl::TComponent {
    VCL_CLASS(TZarvoSprite)
public:
    explicit TZarvoSprite(vcl::TComponent* AOwner);
    /// Frees every sprite still listed, the last first.
    ~TZarvoSprite() override;

    /// Published. The area sprites' screen positions must lie in (bounds included); all four 0
    /// means no area.
    int32_t DrawAreaX1 = 0;
    int32_t DrawAreaY1 = 0;
    int32_t DrawAreaX2 = 0;
    int32_t DrawAreaY2 = 0;

    std::vector<TSprite*> SpriteList; ///< owned, ordered by Z ascending
    std::vector<TSprite*> DeadList;   ///< links, in the order of Kill
    float WorldX = 0, WorldY = 0;

    /// Inserts before the first sprite whose Z is not smaller (wrapped 32-bit difference).
    void AddSprite(TSprite* Sprite);
    /// Removes the first occurrence; nothing when not listed.
    void RemoveSprite(TSprite* Sprite);
    /// Frees every killed sprite (those in DeadList), which leaves both lists; the others are
    /// untouched. Nothing else frees killed sprites before the engine goes: call it where no loop
    /// walks SpriteList and no link to a killed sprite is used again, e.g. after the frame's loop.
    void FreeDead();
};
