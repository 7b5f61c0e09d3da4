// text: two bitmap fonts. One is rendered from a system font into a glyph texture; the other is
// made of the cells of a picture (a sheet of digits). Centred, coloured, scaled and turning text.
// Escape quits.
#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"
#include "input/ZarvoKeys.h"
#include "text/ZarvoBitmapFont.h"
#include "timer/ZarvoTimer.h"
#include "vcl/Forms.h"

#include <cstdio>

using namespace vcl;

int main() {
    Application->Initialize();
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption("text");
    form->SetClientWidth(640);
    form->SetClientHeight(480);
    auto* screen = Create<TZarvoScreen>(form);
    auto* images = Create<TZarvoImageList>(form);
    auto* font = Create<TZarvoBitmapFont>(form);
    auto* digits = Create<TZarvoBitmapFont>(form);
    auto* timer = Create<TZarvoTimer>(form);

    // The digits font: cell n of the picture is character n of Characters.
    TPicture picture;
    picture.LoadFromFile(ExtractFilePath(Application->ExeName()) + "assets/digits.png");
    TImageListItem* sheet = images->ImageList->Add();
    sheet->Name = "digits";
    sheet->SetPicture(&picture);
    sheet->SetTileWidth(24);
    sheet->SetTileHeight(40);
    sheet->Transparent = true;
    sheet->TransparentColor = clLime;
    digits->SetZarvoImageList(images);
    digits->SetZarvoImageIndex(0);
    digits->SetCharacters("0123456789:");
    digits->PositionMode = pmCenter;

    // A font atlas needs the device, so it is made in OnInit, which runs after the screen has made
    // its device and again whenever the device is restored.
    screen->OnInit = [&](TObject*) {
        font->CreateFromFont("Arial", TZarvoBitmapFont::DefaultCharacters, 20,
                             TZarvoBitmapFont::fsBold);
    };
    font->PositionMode = pmCenter;
    screen->Width = form->ClientWidth();
    screen->Height = form->ClientHeight();
    screen->Initialize();

    float seconds = 0;
    timer->SetTargetFPS(60);
    timer->OnTimer = [&](TObject*) {
        if (!screen->Active()) return;
        seconds += timer->ElapsedSeconds();
        screen->Clear(16, 24, 40, 255);
        screen->BeginScene();
        // Centred on (320, 60) by the measured size of the text; pmCenter, used below, centres by
        // the width of a reference character instead.
        font->TextOutCentered(320, 60, "Bitmap fonts", 0);
        // Colours per corner, and a whole line turning about its start point.
        font->TextOutEx(320, 130, 0, 1, 1, 0xFFFFF060, 0xFFFFF060, 0xFFFF3020, 0xFFFF3020,
                        "corner colours", 0);
        font->TextOutEx(320, 260, seconds * 45, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                        0xFFFFFFFF, "round and round", 0);
        // The digits font, twice its size: the time since start.
        const int whole = static_cast<int>(seconds);
        char clock[16];
        std::snprintf(clock, sizeof clock, "%02d:%02d", whole / 60 % 100, whole % 60);
        digits->TextOutEx(320, 400, 0, 2, 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, clock,
                          0);
        screen->EndScene();
    };
    timer->SetEnabled(true);
    form->OnKeyUp = [&](TObject*, uint16_t& key, TShiftState) {
        if (key == vkEscape) form->Close();
    };

    Application->Run();
    Application->DestroyComponents();
}
