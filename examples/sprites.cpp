// sprites: a floor of tiles and walking ghosts, drawn in Z order; the arrow keys scroll the world;
// the pointer follows the mouse and turns the ghost it touches red (a pixel-exact test).
// Escape quits.
#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"
#include "input/ZarvoInput.h"
#include "sprites/ZarvoSprite.h"
#include "timer/ZarvoTimer.h"
#include "vcl/Forms.h"

#include <vector>

using namespace vcl;

namespace {

// A ghost walks to and fro, playing the eight cells of its walking row. Its Z follows its feet, so
// that ghosts lower on the screen are drawn over those behind them.
class TGhost : public TSimpleAnimSprite {
public:
    using TSimpleAnimSprite::TSimpleAnimSprite;
    float Speed = 1;
    float Left = 0, Right = 0;

    void Move(float Delta) override {
        TSimpleAnimSprite::Move(Delta);
        SetX(X + Speed * Delta);
        if ((X < Left && Speed < 0) || (X > Right && Speed > 0)) Speed = -Speed;
        MirrorX = Speed < 0; // the sheet walks to the right; mirrored it walks left
        SetZ(static_cast<int32_t>(Y) + Height);
    }
};

// The pointer reddens whatever it touches.
class TPointer : public TSprite {
public:
    using TSprite::TSprite;
    void DoCollision(TSprite* Other, int32_t, int32_t) override {
        Other->SetGreen(70);
        Other->SetBlue(70);
    }
};

TImageListItem* AddPicture(TZarvoImageList* list, const std::string& name, int tileWidth,
                           int tileHeight) {
    TPicture picture;
    picture.LoadFromFile(ExtractFilePath(Application->ExeName()) + "assets/" + name + ".png");
    TImageListItem* item = list->ImageList->Add();
    item->Name = name;
    item->SetPicture(&picture);
    item->SetTileWidth(tileWidth);
    item->SetTileHeight(tileHeight);
    item->Transparent = true;
    item->TransparentColor = clLime;
    return item;
}

} // namespace

int main() {
    Application->Initialize();
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption("sprites");
    form->SetClientWidth(800);
    form->SetClientHeight(600);
    auto* screen = Create<TZarvoScreen>(form);
    auto* images = Create<TZarvoImageList>(form);
    auto* sprites = Create<TZarvoSprite>(form);
    auto* input = Create<TZarvoInput>(form); // set up by the screen's device-init pass
    auto* timer = Create<TZarvoTimer>(form);

    TImageListItem* floor = AddPicture(images, "floor", 160, 80);
    TImageListItem* ghost = AddPicture(images, "ghost", 54, 79);
    TImageListItem* pointer = AddPicture(images, "pointer", 31, 26);
    screen->Width = form->ClientWidth();
    screen->Height = form->ClientHeight();
    screen->Initialize();

    Randomize();
    // The floor: staggered rows of diamond tiles, under everything else.
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 20; ++column) {
            auto* tile = new TSprite(sprites);
            tile->SetImage(floor);
            tile->SetCell(Random(6));
            tile->SetX(80.0f * column - 80);
            tile->SetY(80.0f * row + (column % 2 ? 40 : 0) - 80);
            tile->SetZ(-1000);
        }
    std::vector<TGhost*> ghosts;
    for (int i = 0; i < 12; ++i) {
        auto* g = new TGhost(sprites);
        g->SetImage(ghost);
        g->SetX(100.0f + 97 * (i % 4) + 23 * i);
        g->SetY(80.0f + 40 * i);
        g->Left = g->X - 150;
        g->Right = g->X + 150;
        g->Speed = i % 2 ? 1.2f : -0.8f;
        g->SetAnimStart(16); // row 2: walking to the right
        g->AnimCount = 8;
        g->AnimSpeed = 0.15f; // cells per frame
        g->AnimLoop = true;
        g->Animating = true;
        g->Collidable = true;
        g->PixelCheck = true;
        ghosts.push_back(g);
    }
    auto* hand = new TPointer(sprites);
    hand->SetImage(pointer);
    hand->SetZ(1'000'000);
    hand->Collidable = true;
    hand->PixelCheck = true;

    timer->SetTargetFPS(60);
    timer->OnTimer = [&](TObject*) {
        if (!screen->Active()) return;
        input->Update();
        const TInputStates keys = input->Keyboard()->States();
        if (keys.Contains(isUp)) sprites->WorldY -= 3;
        if (keys.Contains(isDown)) sprites->WorldY += 3;
        if (keys.Contains(isLeft)) sprites->WorldX -= 3;
        if (keys.Contains(isRight)) sprites->WorldX += 3;
        // The pointer lives in the world, like everything it can touch.
        const win::TPoint cursor = form->ScreenToClient(Mouse.CursorPos());
        hand->SetX(float(cursor.X) + sprites->WorldX);
        hand->SetY(float(cursor.Y) + sprites->WorldY);
        for (TGhost* g : ghosts) {
            g->SetGreen(255); // white again unless the pointer touches it below
            g->SetBlue(255);
            g->Move(timer->Delta());
            hand->CheckCollision(g);
        }

        screen->Clear(0, 0, 0, 255);
        screen->BeginScene();
        for (TSprite* s : sprites->SpriteList) s->Draw(); // the engine keeps them in Z order
        screen->EndScene();
    };
    timer->SetEnabled(true);
    form->OnKeyUp = [&](TObject*, uint16_t& key, TShiftState) {
        if (key == vkEscape) form->Close();
    };

    Application->Run();
    Application->DestroyComponents();
}
