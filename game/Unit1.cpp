#include "Unit1.h"

#include "vcl/TypInfo.h"

using namespace vcl;

// The form description, embedded at build time from Unit1.form.
extern const char* const kUnit1Form;

TForm1* Form1 = nullptr;

const TClassInfo& TForm1::StaticClass() {
    static const TClassInfo info = ClassBuilder<TForm1, TForm>("TForm1")
                                       .Field("ZarvoTimer", &TForm1::ZarvoTimer)
                                       .Method("FormCreate", &TForm1::FormCreate)
                                       .Method("FormClose", &TForm1::FormClose)
                                       .Method("FormKeyUp", &TForm1::FormKeyUp)
                                       .Method("ZarvoTimerTimer", &TForm1::ZarvoTimerTimer)
                                       .Build();
    return info;
}

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {}

std::string TForm1::FormDescription() const {
    return kUnit1Form;
}

void TForm1::FormCreate(TObject*) {
    SetClientWidth(800);
    SetClientHeight(600);
    ZarvoTimer->SetEnabled(true);
}

void TForm1::FormClose(TObject*, TCloseAction&) {
    ZarvoTimer->SetEnabled(false);
}

void TForm1::FormKeyUp(TObject*, uint16_t& Key, TShiftState) {
    if (Key == 27) Close();
}

void TForm1::ZarvoTimerTimer(TObject*) {
    ++FrameCount;
}
