// stored_form: the form and its components come from a stored form description
// (stored_form.form, built into the program by zarvo_embed_form). The reader creates the
// components in stored order, applies their properties, links the form's published fields to
// them and binds the events to its published methods; then OnCreate runs. Escape quits.
#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"
#include "input/ZarvoKeys.h"
#include "sprites/ZarvoSprite.h"
#include "text/ZarvoBitmapFont.h"
#include "timer/ZarvoTimer.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

extern const char* const kStoredForm;

class TMainForm : public TForm {
    VCL_CLASS(TMainForm)
public:
    using TForm::TForm;

    // Published fields, set by the reader to the components of the same name.
    TZarvoScreen* Screen = nullptr;
    TZarvoImageList* Images = nullptr;
    TZarvoSprite* Sprites = nullptr;
    TZarvoBitmapFont* Font = nullptr;
    TZarvoTimer* Timer = nullptr;

    // Published methods, bound by the events' stored names.
    void FormCreate(TObject*) {
        SetClientWidth(Screen->Width);
        SetClientHeight(Screen->Height);
        Screen->Initialize(); // builds the textures of the stored pictures
        for (int i = 0; i < 5; ++i) {
            auto* ghost = new TSimpleAnimSprite(Sprites);
            ghost->SetImage(Images->ImageList->Find("ghost"));
            ghost->SetX(60.0f + 110 * i);
            ghost->SetY(200);
            ghost->SetAnimStart(8 * i); // each ghost plays a different row of the sheet
            ghost->AnimCount = 8;
            ghost->AnimSpeed = 0.1f + 0.05f * i;
            ghost->AnimLoop = true;
            ghost->Animating = true;
        }
        Timer->SetEnabled(true);
    }
    void FormKeyUp(TObject*, uint16_t& Key, TShiftState) {
        if (Key == vkEscape) Close();
    }
    void ScreenInit(TObject*) {
        Font->CreateFromFont("Arial", TZarvoBitmapFont::DefaultCharacters, 16,
                             TZarvoBitmapFont::fsBold);
    }
    void TimerTimer(TObject*) {
        if (!Screen->Active()) return;
        Screen->Clear(40, 30, 50, 255);
        Screen->BeginScene();
        for (TSprite* s : Sprites->SpriteList) {
            s->Move(Timer->Delta());
            s->Draw();
        }
        Font->TextOut(Screen->Width / 2, 80, "Made from a stored form", 0);
        Screen->EndScene();
    }

protected:
    std::string FormDescription() const override { return kStoredForm; }
};

const TClassInfo& TMainForm::StaticClass() {
    static const TClassInfo info = ClassBuilder<TMainForm, TForm>("TMainForm")
                                       .Field("Screen", &TMainForm::Screen)
                                       .Field("Images", &TMainForm::Images)
                                       .Field("Sprites", &TMainForm::Sprites)
                                       .Field("Font", &TMainForm::Font)
                                       .Field("Timer", &TMainForm::Timer)
                                       .Method("FormCreate", &TMainForm::FormCreate)
                                       .Method("FormKeyUp", &TMainForm::FormKeyUp)
                                       .Method("ScreenInit", &TMainForm::ScreenInit)
                                       .Method("TimerTimer", &TMainForm::TimerTimer)
                                       .Build();
    return info;
}

int main() {
    Application->Initialize();
    TMainForm* form = nullptr;
    Application->CreateForm(form);
    Application->Run();
    Application->DestroyComponents();
}
