/// @file
/// Sprites: the sprite object (position, image cell, colour, order key, collision settings), the
/// animated sprite that steps through a run of cells, and the sprite engine that owns them all,
/// keeps them ordered by Z and holds the world scroll offset.
#pragma once

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"
#include "win/Windows.h"

#include <cstdint>
#include <string>
#include <vector>

class TImageListItem;
class TSprite;
class TZarvoSprite;

/// Whole pixels from a coordinate: snapped to four decimals, then rounded half away from zero,
/// in 80-bit arithmetic; the 64-bit result is cut to its low 32 bits.
int32_t SafeRound(vcl::Extended Value);

/// A class reference: the virtual constructor of one sprite kind, so that code can hold a kind
/// and make a sprite of it in an engine. Every class has one (`&TSprite::Create`,
/// `&TSimpleAnimSprite::Create`); a descendant gets one with `&NewSprite<TMyKind>`.
using TSpriteClass = TSprite* (*)(TZarvoSprite* AEngine);
/// The class reference of a sprite kind of a program's own: `&NewSprite<TMyKind>`.
template <class T> TSprite* NewSprite(TZarvoSprite* AEngine) {
    return new T(AEngine);
}

/// A corner of the sprite's quad in world pixels.
struct TSpritePoint {
    float X = 0; ///< Across, in world pixels.
    float Y = 0; ///< Down, in world pixels.
};

/// The base of every drawn or moving object of a scene.
///
/// A sprite is made with new, joins its engine's list at construction and is owned by the engine
/// from then on; it leaves both of the engine's lists when it is deleted. Its fields are public.
/// Those with a setter (X, Y, Z, Cell, Image, Width, Height, Name, Red, Green, Blue, Alpha) keep
/// other fields in step: change them through the setter (`SetX(X + 5)`, not `X += 5`, which
/// leaves BoundsRect, the quad and the centre behind). The others are plain settings, written
/// directly (`Collidable = true`).
class TSprite {
public:
    /// Joins AEngine's sprite list (with Z 0, before the other sprites of Z 0).
    explicit TSprite(TZarvoSprite* AEngine);
    /// Leaves the engine's sprite list and dead list.
    virtual ~TSprite();
    TSprite(const TSprite&) = delete;
    TSprite& operator=(const TSprite&) = delete;

    /// The class reference of TSprite: makes one in AEngine.
    static TSprite* Create(TZarvoSprite* AEngine) { return new TSprite(AEngine); }

    TZarvoSprite* Engine; ///< Link: the engine that lists and owns this sprite.
    std::string Name;     ///< Free text; set through SetName.
    /// The top-left corner's world x, in pixels (corner 0 of the quad); set through SetX.
    float X = 0;
    float Y = 0; ///< The top-left corner's world y; set through SetY.
    /// Corner 1 (top-right) of the quad, as the last SetX / SetY left it.
    ///
    /// A descendant may move the corners to draw a distorted quad (through the image's DrawQuad).
    TSpritePoint Quad1{10, 0};
    TSpritePoint Quad2{10, 10}; ///< Corner 2 (bottom-right) of the quad.
    TSpritePoint Quad3{0, 10};  ///< Corner 3 (bottom-left) of the quad.
    int32_t CellLeft = 0; ///< Left of the last SetCell's cell in the picture (for the pixel test).
    int32_t CellTop = 0;  ///< Top of the last SetCell's cell in the picture.
    int32_t Cell = 0;     ///< The tile cell drawn, row by row from 0; -1 draws the whole picture.
    bool Visible = true;  ///< Draw does nothing while false.
    /// 0: scrolls with the engine's world offset; 1: fixed to the screen; else never drawn.
    uint8_t ScrollMode = 0;
    float CenterX = 0;     ///< X + Width / 2, as of the last SetX.
    float CenterY = 0;     ///< Y + Height / 2, as of the last SetY.
    int32_t BlendMode = 0; ///< The screen's blend mode to draw with; -1 keeps the screen's mode.
    int32_t Z = 0;         ///< The order key in the engine's sprite list; set through SetZ.
    bool MirrorX = false;  ///< Draws the cell flipped left to right (the pixel test follows).
    bool MirrorY = false;  ///< Draws the cell flipped top to bottom (the pixel test follows).
    float PivotX = 0;      ///< Centre of rotation and scaling, as a fraction of the cell's width.
    float PivotY = 0;      ///< Centre of rotation and scaling, as a fraction of the cell's height.
    /// The colours of the quad's corners, ARGB: top-left, top-right, bottom-right, bottom-left.
    uint32_t Colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int32_t Red = 255;       ///< Red component, 0..255; set through SetRed.
    int32_t Green = 255;     ///< Green component; set through SetGreen.
    int32_t Blue = 255;      ///< Blue component; set through SetBlue.
    int32_t Alpha = 255;     ///< Opacity, 0..255; set through SetAlpha.
    bool Collidable = false; ///< Takes part in collision tests at all.
    bool PixelCheck = false; ///< Asks for the pixel-exact test (it runs when both sprites ask).
    bool PixelOnly = false;  ///< Counts no rectangle-only hit: only a pixel-exact one.
    float Angle = 0;         ///< Rotation in degrees about the pivot, clockwise on screen.
    TImageListItem* Image = nullptr; ///< Link: the image drawn; set through SetImage.
    float ScaleX = 1;                ///< Horizontal scale about the pivot; 0 draws as 1.
    float ScaleY = 1;                ///< Vertical scale about the pivot; 0 draws as 1.
    float DrawOffsetX = 0;           ///< Added to X for drawing only; collisions ignore it.
    float DrawOffsetY = 0;           ///< Added to Y for drawing only.
    int32_t Width = 10;    ///< The collision rectangle's width (SetImage: the tile width).
    int32_t Height = 10;   ///< The collision rectangle's height (SetImage: the tile height).
    win::TRect BoundsRect; ///< The collision rectangle, Right and Bottom exclusive.
    bool Dead = false;     ///< Set by Kill; a dead sprite takes part in no collision test.

    /// @name Virtual operations
    /// What a descendant may override.
    ///@{

    /// The picture rectangle of Cell, clamping Cell (written back) into the image's cells.
    virtual void GetCellRect(win::TRect& R);
    virtual void SetName(const std::string& Value); ///< Sets Name.
    /// Stores one colour component and sets all four Colors to the packed colour.
    virtual void SetRed(int32_t Value);
    virtual void SetGreen(int32_t Value); ///< As SetRed, for Green.
    virtual void SetBlue(int32_t Value);  ///< As SetRed, for Blue.
    virtual void SetAlpha(int32_t Value); ///< As SetRed, for Alpha.
    /// The cell drawn (clamped to the last cell of the image), and its place in the picture.
    virtual void SetCell(int32_t Value);
    /// The world position of the top-left corner; keeps the quad, the centre and BoundsRect.
    virtual void SetX(float Value);
    virtual void SetY(float Value); ///< As SetX, for the vertical position.
    /// Moves the sprite in its engine's list: before every sprite of the same Z.
    virtual void SetZ(int32_t Value);
    /// The image item drawn; Width and Height become its tile size.
    virtual void SetImage(TImageListItem* Value);
    /// The collision rectangle's width; nothing else changes.
    virtual void SetWidth(int32_t Value);
    /// The collision rectangle's height; nothing else changes.
    virtual void SetHeight(int32_t Value);
    /// Copies another sprite's settings (not its engine, not Dead).
    virtual void Assign(TSprite* Source);
    /// Tests this sprite against Other and calls DoCollision on both on a hit, this one first.
    ///
    /// Both must be Collidable and neither Dead; their BoundsRect must overlap (Right and Bottom
    /// are exclusive, so rectangles that only touch do not). When both have PixelCheck, or either
    /// has PixelOnly, the hit must also be on texels that are solid in both textures.
    virtual void CheckCollision(TSprite* Other);
    /// Marks the sprite dead and lists it in the engine's DeadList.
    ///
    /// A dead sprite takes no part in collisions from now on, but is still drawn and moved when
    /// asked, until TZarvoSprite::FreeDead (or delete) frees it.
    virtual void Kill();
    /// Called on a hit, with the contact point from this sprite's top-left corner.
    ///
    /// HitX, HitY are (0, 0) for a rectangle hit. Does nothing here.
    virtual void DoCollision(TSprite* Other, int32_t HitX, int32_t HitY);
    /// The per-frame step; does nothing here (TSimpleAnimSprite animates).
    virtual void Move(float Delta);
    /// Draws the current cell at the world position minus the engine's world offset.
    ///
    /// With ScrollMode 1 at the position itself; DrawOffsetX, DrawOffsetY are added. When the
    /// engine has a draw area, a sprite whose top-left corner lies outside it on the screen is
    /// skipped (TZarvoSprite::DrawAreaX1).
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

/// A sprite that plays a run of consecutive cells.
///
/// AnimCount cells from AnimStart, AnimSpeed cells per unit of Move's Delta, forward or reversed,
/// looping or stopping at the end. Move sets Cell to the rounded position.
class TSimpleAnimSprite : public TSprite {
public:
    /// A sprite that does not animate until Animating is set.
    explicit TSimpleAnimSprite(TZarvoSprite* AEngine);

    /// The class reference of TSimpleAnimSprite.
    static TSprite* Create(TZarvoSprite* AEngine) { return new TSimpleAnimSprite(AEngine); }

    bool Animating = false; ///< Move advances the run only while true; a run that stops clears it.
    bool AnimLoop = false;  ///< At an end, go on from the other end instead of stopping.
    int32_t AnimStart = 0;  ///< The first cell of the run; set through SetAnimStart.
    int32_t AnimCount = 0;  ///< Cells in the run: the last is AnimStart + AnimCount - 1.
    bool AnimReverse = false; ///< Plays from higher to lower cells.
    float AnimSpeed = 0;      ///< Cells per unit of Move's Delta.
    float AnimPos = 0;        ///< The current position, a fractional cell.

    /// Copies the run's settings too when Source is animated (the position starts over).
    void Assign(TSprite* Source) override;
    /// Advances the run by AnimSpeed x Delta and sets Cell to the rounded position.
    void Move(float Delta) override;

    /// Starts the run over at Value; Cell follows at the next Move.
    void SetAnimStart(int32_t Value);
};

/// The sprite engine: the component that owns a scene's sprites.
///
/// Every sprite is in one list ordered by Z, the killed ones in a second list; the engine holds
/// the world scroll offset and a draw area sprites are culled against. It moves, draws and tests
/// nothing by itself: the program calls each sprite's Move, Draw and CheckCollision.
class TZarvoSprite : public vcl::TComponent {
    VCL_CLASS(TZarvoSprite)
public:
    /// An engine without sprites, at world offset (0, 0), without a draw area.
    explicit TZarvoSprite(vcl::TComponent* AOwner);
    /// Frees every sprite still listed, the last first.
    ~TZarvoSprite() override;

    /// Published: the draw area's left bound, in screen pixels (inclusive).
    ///
    /// While any of the four bounds is non-zero, TSprite::Draw skips a sprite whose top-left
    /// corner lies outside the area on the screen: the point compared is where the corner is
    /// drawn, SafeRound(X + DrawOffsetX - WorldX), SafeRound(Y + DrawOffsetY - WorldY) for a
    /// scrolling sprite (without the world offset for ScrollMode 1). The sprite's size does not
    /// count, so a tile map's area reaches one tile beyond the screen on the left and top. All
    /// four 0: no area.
    int32_t DrawAreaX1 = 0;
    int32_t DrawAreaY1 = 0; ///< Published: the draw area's top bound (inclusive).
    int32_t DrawAreaX2 = 0; ///< Published: the draw area's right bound (inclusive).
    int32_t DrawAreaY2 = 0; ///< Published: the draw area's bottom bound (inclusive).

    std::vector<TSprite*> SpriteList; ///< Every sprite, owned, ordered by Z ascending.
    std::vector<TSprite*> DeadList;   ///< Links to the killed sprites, in the order of Kill.
    float WorldX = 0; ///< The world's scroll offset: scrolling sprites are drawn at X - WorldX.
    float WorldY = 0; ///< The vertical scroll offset: scrolling sprites are drawn at Y - WorldY.

    /// Inserts before the first sprite whose Z is not smaller (wrapped 32-bit difference).
    void AddSprite(TSprite* Sprite);
    /// Removes the first occurrence; nothing when not listed.
    void RemoveSprite(TSprite* Sprite);
    /// Frees every killed sprite (those in DeadList), which leaves both lists; the others are
    /// untouched. Nothing else frees killed sprites before the engine goes: call it where no loop
    /// walks SpriteList and no link to a killed sprite is used again, e.g. after the frame's loop.
    void FreeDead();
};
