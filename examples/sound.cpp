// sound: effects, panning and music. Three slimes bounce from wall to wall; every bounce blips from
// where it happens (the left wall in the left speaker). Space sends a ghost across the window with
// a chime that follows it from left to right. M pauses and resumes the music (a meadow, faded in),
// Up and Down change the master volume. Escape quits.
//
// The sound component holds named sounds read from files when it is initialised; Play gives a
// handle to the voice, through which the chime's pan follows the ghost while it sounds. With no
// sound device the program runs the same, silently (one line on standard error says so);
// ZARVO_MUTE=1 silences it on purpose.
#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"
#include "input/ZarvoKeys.h"
#include "sound/ZarvoSound.h"
#include "sprites/ZarvoSprite.h"
#include "timer/ZarvoTimer.h"
#include "vcl/Forms.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vcl;

int main() {
    Application->Initialize();
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption("sound");
    form->SetClientWidth(640);
    form->SetClientHeight(480);

    auto* screen = Create<TZarvoScreen>(form);
    auto* images = Create<TZarvoImageList>(form);
    auto* sprites = Create<TZarvoSprite>(form);
    auto* timer = Create<TZarvoTimer>(form);
    auto* sound = Create<TZarvoSound>(form); // finds the form's screen for ScreenPan

    const std::string assets = ExtractFilePath(Application->ExeName()) + "assets/";
    for (const char* name : {"slime", "ghost"}) {
        TPicture picture;
        picture.LoadFromFile(assets + name + ".png");
        TImageListItem* item = images->ImageList->Add();
        item->Name = name;
        item->SetPicture(&picture);
        item->Transparent = true;
        item->TransparentColor = clLime;
    }
    images->ImageList->Find("slime")->SetTileWidth(46);
    images->ImageList->Find("slime")->SetTileHeight(75);
    images->ImageList->Find("ghost")->SetTileWidth(54);
    images->ImageList->Find("ghost")->SetTileHeight(79);

    // Sound files are named relative to the program's folder and read by Initialize.
    TSoundItem* blip = sound->Sounds->Add();
    blip->Name = "blip";
    blip->SetFilepath("assets/blip.wav");
    blip->SetVolume(0.6f);
    TSoundItem* chime = sound->Sounds->Add();
    chime->Name = "chime";
    chime->SetFilepath("assets/chime.wav");
    sound->SetMusicFile("assets/meadow.wav");
    sound->SetMusicVolume(0.7f);
    sound->Initialize();
    sound->PlayMusic(TZarvoSound::LoopForever, 1500); // repeats, rising over 1.5 s

    screen->Width = form->ClientWidth();
    screen->Height = form->ClientHeight();
    screen->Initialize();

    struct Bouncer {
        TSprite* sprite;
        float dx;
    };
    std::vector<Bouncer> slimes;
    for (int i = 0; i < 3; ++i) {
        auto* s = new TSprite(sprites);
        s->SetImage(images->ImageList->Find("slime"));
        s->SetCell(32 + i);
        s->SetX(100.0f + 150 * i);
        s->SetY(90.0f + 110 * i);
        slimes.push_back({s, 2.0f + 1.3f * i});
    }
    auto* ghost = new TSprite(sprites);
    ghost->SetImage(images->ImageList->Find("ghost"));
    ghost->SetCell(16); // facing right
    ghost->SetY(380);
    ghost->Visible = false;
    TSoundHandle chiming = 0;

    timer->SetTargetFPS(60);
    timer->OnTimer = [&](TObject*) {
        if (!screen->Active()) return;
        screen->Clear(25, 45, 35, 255);
        screen->BeginScene();
        for (Bouncer& b : slimes) {
            TSprite* s = b.sprite;
            const bool left = s->X<0, right = s->X + s->Width> screen->Width;
            if (left || right) {
                b.dx = left ? std::abs(b.dx) : -std::abs(b.dx);
                // Panned by where the slime's middle is on the screen.
                sound->Play(blip, 1, sound->ScreenPan(s->X + s->Width / 2));
            }
            s->SetX(s->X + b.dx * timer->Delta());
            s->Draw();
        }
        if (ghost->Visible) {
            ghost->SetX(ghost->X + 4 * timer->Delta());
            ghost->Draw();
            // A handle whose voice has ended does nothing: no need to ask first.
            sound->SetVoicePan(chiming, sound->ScreenPan(ghost->X + ghost->Width / 2));
            ghost->Visible = ghost->X < screen->Width;
        }
        screen->EndScene();
    };
    timer->SetEnabled(true);
    form->OnKeyUp = [&](TObject*, uint16_t& key, TShiftState) {
        switch (key) {
        case vkEscape:
            form->Close();
            break;
        case vkSpace:
            ghost->SetX(-ghost->Width);
            ghost->Visible = true;
            chiming = sound->Play(chime, 1, -1, 2); // three rings, starting on the left
            break;
        case 'M':
            if (sound->MusicPaused())
                sound->ResumeMusic();
            else
                sound->PauseMusic();
            break;
        case vkUp:
        case vkDown:
            sound->SetMasterVolume(sound->MasterVolume() + (key == vkUp ? 0.1f : -0.1f));
            break;
        default:
            break;
        }
    };

    Application->Run();
    Application->DestroyComponents();
}
