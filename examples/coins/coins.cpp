// coins: a small whole game. A meadow larger than the window scrolls under the hero (arrow keys);
// collect the coins and keep away from the blobs, which close in. Three lives; when every coin
// of a wave is taken a new wave comes, with one more blob. Enter plays again once the game is
// over, Escape quits. ZARVO_MUTE=1 plays it without sound.
//
// What it shows: a tile map drawn through the sprite engine's draw area, so that only the tiles
// on the screen reach the device; coins taken with the pixel-exact yes/no collision test, killed
// and freed at the end of the frame; animated sprites; text measured to centre and right-align
// it; the key names; a fixed seed for the map (the same meadow every game) and Randomize for the
// rest (a recorded session still replays it); sound effects panned by where they happen, and
// music.
#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"
#include "input/ZarvoInput.h"
#include "sound/ZarvoSound.h"
#include "sprites/ZarvoSprite.h"
#include "text/ZarvoBitmapFont.h"
#include "timer/ZarvoTimer.h"
#include "vcl/Forms.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vcl;

namespace {

constexpr int kTile = 32, kMapColumns = 48, kMapRows = 36;
constexpr float kWorldWidth = kTile * kMapColumns, kWorldHeight = kTile * kMapRows;
constexpr int kCoinsPerWave = 16, kFirstBlobs = 3, kLives = 3;
constexpr float kHeroSpeed = 3, kBlobSpeed = 1.1f, kSafeSeconds = 2;

TImageListItem* AddPicture(TZarvoImageList* list, const std::string& name, int tileWidth,
                           int tileHeight) {
    TPicture picture;
    picture.LoadFromFile(ExtractFilePath(Application->ExeName()) + "assets/" + name + ".png");
    TImageListItem* item = list->ImageList->Add();
    item->Name = name;
    item->SetPicture(&picture);
    item->SetTileWidth(tileWidth);
    item->SetTileHeight(tileHeight);
    item->Transparent = true; // also for the opaque tiles: 16-bit textures instead of 8-bit
    item->TransparentColor = clLime;
    return item;
}

// An animated sprite that plays its whole sheet for ever.
TSimpleAnimSprite* NewAnimated(TZarvoSprite* engine, TImageListItem* image, int frames, float speed,
                               int z) {
    auto* s = new TSimpleAnimSprite(engine);
    s->SetImage(image);
    s->AnimCount = frames;
    s->AnimSpeed = speed;
    s->AnimLoop = true;
    s->Animating = true;
    s->Collidable = true;
    s->PixelCheck = true;
    s->SetZ(z);
    return s;
}

// The pixel test reads the cell SetCell placed; an animation's Move only writes Cell.
void Animate(TSimpleAnimSprite* s, float delta) {
    s->Move(delta);
    s->SetCell(s->Cell);
}

struct Game {
    Game(TZarvoScreen* screen, TZarvoSprite* sprites, TZarvoSound* sound, TImageListItem* coin,
         TImageListItem* blob)
        : Screen(screen), Sprites(sprites), Sound(sound), CoinImage(coin), BlobImage(blob) {}

    TZarvoScreen* Screen;
    TZarvoSprite* Sprites;
    TZarvoSound* Sound;
    TImageListItem* CoinImage;
    TImageListItem* BlobImage;
    TSimpleAnimSprite* Hero = nullptr;
    std::vector<TSprite*> Tiles;
    std::vector<TSimpleAnimSprite*> Coins, Blobs; // links: the engine owns the sprites
    int Score = 0, Lives = kLives, Wave = 0;
    float SafeFor = 0; // seconds the hero cannot be hurt
    bool Over = false;

    // A place on the meadow at least `away` pixels from the hero.
    void PlaceAwayFromHero(TSprite* s, float away) {
        float x, y;
        do {
            x = float(Random(int(kWorldWidth) - s->Width));
            y = float(Random(int(kWorldHeight) - s->Height));
        } while (std::hypot(x - Hero->X, y - Hero->Y) < away);
        s->SetX(x);
        s->SetY(y);
    }

    void NewWave() {
        ++Wave;
        for (int i = 0; i < kCoinsPerWave; ++i) {
            TSimpleAnimSprite* coin = NewAnimated(Sprites, CoinImage, 6, 0.2f, 1);
            coin->AnimPos = float(Random(6)); // not all turning in step
            // The first wave leads off with a row of coins to the hero's right.
            if (Wave == 1 && i < 4) {
                coin->SetX(Hero->X + 90 + 60 * float(i));
                coin->SetY(Hero->Y + 4);
            } else {
                PlaceAwayFromHero(coin, 100);
            }
            Coins.push_back(coin);
        }
        const int blobs = kFirstBlobs + Wave - 1 - int(Blobs.size());
        for (int i = 0; i < blobs; ++i) {
            TSimpleAnimSprite* blob = NewAnimated(Sprites, BlobImage, 4, 0.12f, 2);
            PlaceAwayFromHero(blob, 400);
            Blobs.push_back(blob);
        }
    }

    void NewGame() {
        // Sprites of the last game go the way of every removed sprite: killed, then freed.
        for (TSprite* s : Coins) s->Kill();
        for (TSprite* s : Blobs) s->Kill();
        Coins.clear();
        Blobs.clear();
        Sprites->FreeDead();
        Hero->SetX(kWorldWidth / 2);
        Hero->SetY(kWorldHeight / 2);
        Score = 0;
        Lives = kLives;
        Wave = 0;
        SafeFor = 0;
        Over = false;
        NewWave();
        Sound->PlayMusic(TZarvoSound::LoopForever, 500);
    }

    // The pan of a sprite's middle on the screen: it sounds where it is.
    float PanOf(const TSprite* s) const { return Sound->ScreenPan(s->CenterX - Sprites->WorldX); }

    void Step(TInputStates keys, float delta, float seconds) {
        if (Over) return;
        const float dx = float(keys.Contains(isRight) - keys.Contains(isLeft));
        const float dy = float(keys.Contains(isDown) - keys.Contains(isUp));
        Hero->Animating = dx != 0 || dy != 0;
        if (dx != 0) Hero->MirrorX = dx < 0; // the sheet looks right
        // Through the setters, so that the collision rectangle comes along.
        Hero->SetX(std::clamp(Hero->X + dx * kHeroSpeed * delta, 0.0f, kWorldWidth - kTile));
        Hero->SetY(std::clamp(Hero->Y + dy * kHeroSpeed * delta, 0.0f, kWorldHeight - kTile));
        Animate(Hero, delta);

        for (TSimpleAnimSprite* coin : Coins) {
            Animate(coin, delta);
            if (Hero->CollidesWith(coin)) {
                coin->Kill(); // still listed until FreeDead; Draw below skips it
                Score += 10;
                Sound->Play("coin", 1, PanOf(coin));
            }
        }
        SafeFor = std::max(0.0f, SafeFor - seconds);
        for (TSimpleAnimSprite* blob : Blobs) {
            const float bx = Hero->CenterX - blob->CenterX, by = Hero->CenterY - blob->CenterY;
            const float length = std::max(1.0f, std::hypot(bx, by));
            blob->SetX(blob->X + bx / length * kBlobSpeed * delta);
            blob->SetY(blob->Y + by / length * kBlobSpeed * delta);
            Animate(blob, delta);
            if (SafeFor == 0 && blob->CollidesWith(Hero)) {
                SafeFor = kSafeSeconds;
                Over = --Lives == 0;
                Sound->Play("bump", 1, PanOf(Hero));
                if (Over) {
                    Sound->FadeOutMusic(600);
                    Sound->Play("over");
                }
                // Knocked back, to come again.
                blob->SetX(blob->X - bx / length * 120);
                blob->SetY(blob->Y - by / length * 120);
            }
        }
        // The hero blinks while it cannot be hurt.
        Hero->Visible = SafeFor == 0 || int(SafeFor * 8) % 2 == 0;

        // The camera follows the hero, within the meadow.
        const float width = float(Screen->Width), height = float(Screen->Height);
        Sprites->WorldX = std::clamp(Hero->CenterX - width / 2, 0.0f, kWorldWidth - width);
        Sprites->WorldY = std::clamp(Hero->CenterY - height / 2, 0.0f, kWorldHeight - height);
    }

    void Draw() {
        for (TSprite* tile : Tiles) tile->Draw(); // the draw area skips those off the screen
        for (TSprite* coin : Coins)
            if (!coin->Dead) coin->Draw();
        for (TSprite* blob : Blobs) blob->Draw();
        Hero->Draw();
    }

    // After the frame: the taken coins go, the links first, then the sprites.
    void Tidy() {
        std::erase_if(Coins, [](TSprite* c) { return c->Dead; });
        Sprites->FreeDead();
        if (Coins.empty() && !Over) NewWave();
    }
};

} // namespace

int main() {
    Application->Initialize();
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption("coins");
    form->SetClientWidth(640);
    form->SetClientHeight(480);
    auto* screen = Create<TZarvoScreen>(form);
    auto* images = Create<TZarvoImageList>(form);
    auto* sprites = Create<TZarvoSprite>(form);
    auto* input = Create<TZarvoInput>(form);
    auto* timer = Create<TZarvoTimer>(form);
    auto* text = Create<TZarvoBitmapFont>(form);
    auto* title = Create<TZarvoBitmapFont>(form);
    auto* sound = Create<TZarvoSound>(form); // finds the form's screen for ScreenPan
    screen->OnInit = [&](TObject*) {
        // Fonts live on the device: made again after every restore.
        text->CreateFromFont("Arial", TZarvoBitmapFont::DefaultCharacters, 14,
                             TZarvoBitmapFont::fsBold);
        title->CreateFromFont("Arial", "Game over", 40, TZarvoBitmapFont::fsBold);
    };

    TImageListItem* tiles = AddPicture(images, "tiles", kTile, kTile);
    TImageListItem* hero = AddPicture(images, "hero", 32, 32);
    Game game(screen, sprites, sound, AddPicture(images, "coin", 24, 24),
              AddPicture(images, "blob", 32, 32));
    // Sounds are named relative to the program's folder, like pictures, and read by Initialize.
    for (const char* name : {"coin", "bump", "over"}) {
        TSoundItem* item = sound->Sounds->Add();
        item->Name = name;
        item->SetFilepath(std::string("assets/") + name + ".wav");
    }
    sound->SetMusicFile("assets/tune.wav");
    sound->SetMusicVolume(0.5f);
    sound->Initialize();
    screen->Width = form->ClientWidth();
    screen->Height = form->ClientHeight();
    screen->Initialize();
    title->SetRed(255);
    title->SetGreen(90);
    title->SetBlue(60);

    // The same meadow every game: the map comes from a fixed seed. Mostly grass, some flowers,
    // pebbles, tall grass and bushes.
    RandSeed(7);
    const int kinds[] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 3, 5, 5, 6};
    for (int row = 0; row < kMapRows; ++row)
        for (int column = 0; column < kMapColumns; ++column) {
            auto* tile = new TSprite(sprites);
            tile->SetImage(tiles);
            tile->SetCell(kinds[Random(16)]);
            tile->SetX(float(column * kTile));
            tile->SetY(float(row * kTile));
            tile->SetZ(-1);
            game.Tiles.push_back(tile);
        }
    // The draw area bounds the corner a sprite is drawn at: a tile whose corner is up to a tile
    // beyond the left or top edge still shows a part.
    sprites->DrawAreaX1 = -kTile + 1;
    sprites->DrawAreaY1 = -kTile + 1;
    sprites->DrawAreaX2 = screen->Width - 1;
    sprites->DrawAreaY2 = screen->Height - 1;

    game.Hero = NewAnimated(sprites, hero, 4, 0.15f, 3);
    Randomize(); // coins and blobs differ from game to game
    game.NewGame();

    timer->SetTargetFPS(60);
    timer->OnTimer = [&](TObject*) {
        if (!screen->Active()) return;
        input->Update();
        game.Step(input->Keyboard()->States(), timer->Delta(), timer->ElapsedSeconds());
        screen->Clear(0, 0, 0, 255);
        screen->BeginScene();
        game.Draw();
        const std::string score = "Score " + IntToStr(game.Score);
        const std::string lives = "Lives " + IntToStr(game.Lives);
        text->TextOut(12, 10, score, 0);
        text->TextOut(screen->Width - 12 - text->TextWidth(lives), 10, lives, 0); // right-aligned
        if (game.Over) {
            const int middle = screen->Width / 2;
            title->TextOutCentered(middle, screen->Height / 2 - 30, "Game over", 0);
            text->TextOutCentered(middle, screen->Height / 2 + 20, score, 0);
            text->TextOutCentered(middle, screen->Height / 2 + 50,
                                  "Enter plays again, Escape quits", 0);
        }
        screen->EndScene();
        game.Tidy();
    };
    timer->SetEnabled(true);
    form->OnKeyUp = [&](TObject*, uint16_t& key, TShiftState) {
        if (key == vkEscape) form->Close();
        if (key == vkEnter && game.Over) game.NewGame();
    };

    Application->Run();
    Application->DestroyComponents();
}
