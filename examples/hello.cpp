// hello: a window, one picture, a few sprites bouncing about. Escape quits.
//
// Everything is made in code: a form (the window) owns the components; the screen draws into the
// form's window; the image list turns the picture into a texture when the screen makes its device;
// the sprite engine owns the sprites; the timer calls OnTimer once per frame.
#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"
#include "input/ZarvoKeys.h"
#include "sprites/ZarvoSprite.h"
#include "timer/ZarvoTimer.h"
#include "vcl/Forms.h"

#include <cmath>
#include <vector>

using namespace vcl;

int main() {
    Application->Initialize();
    TForm* form = nullptr;
    Application->CreateForm(form); // the main form: closing it ends the program
    form->SetCaption("hello");
    form->SetClientWidth(640);
    form->SetClientHeight(480);

    auto* screen = Create<TZarvoScreen>(form);
    auto* images = Create<TZarvoImageList>(form); // attaches itself to the form's screen
    auto* sprites = Create<TZarvoSprite>(form);
    auto* timer = Create<TZarvoTimer>(form);

    // Pictures go into the image list before the screen makes its device, which builds the
    // textures. SetPicture takes the picture's size; the tile size then cuts it into cells.
    TPicture picture;
    picture.LoadFromFile(ExtractFilePath(Application->ExeName()) + "assets/slime.png");
    TImageListItem* slime = images->ImageList->Add();
    slime->Name = "slime";
    slime->SetPicture(&picture);
    slime->SetTileWidth(46);
    slime->SetTileHeight(75);
    slime->Transparent = true; // lime pixels become see-through
    slime->TransparentColor = clLime;

    screen->Width = form->ClientWidth();
    screen->Height = form->ClientHeight();
    screen->Initialize();

    struct Bouncer {
        TSprite* sprite; // owned by the sprite engine
        float dx, dy;
    };
    std::vector<Bouncer> bouncers;
    for (int i = 0; i < 6; ++i) {
        auto* s = new TSprite(sprites);
        s->SetImage(slime);
        s->SetCell(32 + i); // the bottom row: slimes facing the viewer
        s->SetX(60.0f + 90 * i);
        s->SetY(40.0f + 50 * i);
        bouncers.push_back({s, 1.5f + i % 3, 1.0f + i % 2});
    }

    timer->SetTargetFPS(60);
    timer->OnTimer = [&](TObject*) {
        if (!screen->Active()) return;
        screen->Clear(30, 40, 70, 255);
        screen->BeginScene();
        for (Bouncer& b : bouncers) {
            TSprite* s = b.sprite;
            if (s->X < 0) b.dx = std::abs(b.dx);
            if (s->X + s->Width > screen->Width) b.dx = -std::abs(b.dx);
            if (s->Y < 0) b.dy = std::abs(b.dy);
            if (s->Y + s->Height > screen->Height) b.dy = -std::abs(b.dy);
            s->SetX(s->X + b.dx * timer->Delta());
            s->SetY(s->Y + b.dy * timer->Delta());
            s->Draw();
        }
        screen->EndScene();
    };
    timer->SetEnabled(true);
    form->OnKeyUp = [&](TObject*, uint16_t& key, TShiftState) {
        if (key == vkEscape) form->Close();
    };

    Application->Run();
    Application->DestroyComponents();
}
