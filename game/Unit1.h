// The game's main form: owns the engine components, builds the scene once and draws one frame per
// timer tick. Also the game's sprite kinds: floor tiles, walking monsters, their shadows and the
// pointer.
#pragma once

#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"
#include "input/ZarvoInput.h"
#include "sound/ZarvoSound.h"
#include "sprites/ZarvoSprite.h"
#include "text/ZarvoBitmapFont.h"
#include "timer/ZarvoTimer.h"
#include "vcl/Forms.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// One row of the monster asset table.
struct TImageInfo {
    int32_t Width;
    int32_t Height;
    int32_t TileWidth;
    std::string Name;
};
extern const TImageInfo MonsterInfo[7];

// Inside the view window: the screen plus a margin of 200 on the left and top, strict bounds.
bool InView(const TZarvoSprite* Engine, float X, float Y);

// A floor tile: drawn only inside the view window.
class TTile : public TSimpleAnimSprite {
public:
    using TSimpleAnimSprite::TSimpleAnimSprite;
    static TSprite* Create(TZarvoSprite* AEngine) { return new TTile(AEngine); }
    void Move(float Delta) override;
    void Draw() override;
};

class TShadowSprite;

// A walking sprite whose animation row and mirroring follow its direction (0 up, clockwise).
class TCharacter : public TSimpleAnimSprite {
public:
    explicit TCharacter(TZarvoSprite* AEngine);
    static TSprite* Create(TZarvoSprite* AEngine) { return new TCharacter(AEngine); }

    float Speed = 0;
    int32_t Direction = 0;
    std::string KindName;
    int32_t FramesPerRow = 0;
    TShadowSprite* Shadow = nullptr; // link; the engine owns both sprites

    void Move(float Delta) override;
    void Draw() override;
    virtual void FaceDirection();
    virtual void Walk();
};

class TMonster : public TCharacter {
public:
    using TCharacter::TCharacter;
    static TSprite* Create(TZarvoSprite* AEngine) { return new TMonster(AEngine); }
    void Move(float Delta) override;
};

// A monster's shadow: a sheared, squashed, half-transparent black quad of the monster's cells.
class TShadowSprite : public TCharacter {
public:
    using TCharacter::TCharacter;
    static TSprite* Create(TZarvoSprite* AEngine) { return new TShadowSprite(AEngine); }
    void Move(float Delta) override;
    void Draw() override;
    void Walk() override;
};

// The pointer: names and brightens the monster it touches.
class TFinger : public TSprite {
public:
    using TSprite::TSprite;
    static TSprite* Create(TZarvoSprite* AEngine) { return new TFinger(AEngine); }
    void DoCollision(TSprite* Other, int32_t HitX, int32_t HitY) override;
};

class TForm1 : public vcl::TForm {
    VCL_CLASS(TForm1)
public:
    explicit TForm1(vcl::TComponent* AOwner);

    TZarvoScreen* ZarvoScreen = nullptr;
    TZarvoSprite* ZarvoSprite = nullptr;
    TZarvoBitmapFont* ZarvoBitmapFont = nullptr;
    TZarvoTimer* ZarvoTimer = nullptr;
    TZarvoInput* ZarvoInput = nullptr;
    TZarvoImageList* MonsterImageList = nullptr;
    TZarvoImageList* TileImageList = nullptr;
    TZarvoImageList* UIImageList = nullptr;
    // Made in code at start (the stored form description has no sound): the meadow as music and
    // a call for each monster kind.
    TZarvoSound* ZarvoSound = nullptr;

    void FormCreate(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    void FormKeyUp(vcl::TObject* Sender, uint16_t& Key, vcl::TShiftState Shift);
    void ZarvoScreenInit(vcl::TObject* Sender);
    void ZarvoTimerTimer(vcl::TObject* Sender);
    void LoadPicture();
    void CreateTiles(int32_t Rows, int32_t Columns, int32_t StartX, int32_t StartY);
    void CreateMonsters(int32_t Rows, int32_t Columns);
    void DrawTiles();
    void DrawMonsters();
    void CreateSound();
    // The pointer touches `Monster` in this frame: its call sounds, from where it stands on the
    // screen, unless the pointer touched it in the frame before too.
    void MonsterTouched(const TMonster* Monster);

protected:
    std::string FormDescription() const override;

private:
    // The monsters the pointer touches in this frame and touched in the one before.
    std::unordered_set<const TMonster*> FTouched, FTouchedBefore;
};

extern TForm1* Form1;
// The scene, rows x columns; references only, the sprite engine owns the sprites.
extern std::vector<std::vector<TTile*>> Tiles;
extern std::vector<std::vector<TMonster*>> Monsters;
extern TFinger* Finger;

// Frees the form and forgets the scene it made, then puts the random seed, the cursor and the
// application back as a fresh program has them: tests and benchmarks make the game more than once
// in one process.
void TearDownGame();
