// The game's main form: owns the engine components and draws one frame per timer tick.
#pragma once

#include "timer/ZarvoTimer.h"
#include "vcl/Forms.h"

#include <cstdint>

class TForm1 : public vcl::TForm {
    VCL_CLASS(TForm1)
public:
    explicit TForm1(vcl::TComponent* AOwner);

    TZarvoTimer* ZarvoTimer = nullptr;

    void FormCreate(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    void FormKeyUp(vcl::TObject* Sender, uint16_t& Key, vcl::TShiftState Shift);
    void ZarvoTimerTimer(vcl::TObject* Sender);

    int64_t FrameCount = 0;

protected:
    std::string FormDescription() const override;
};

extern TForm1* Form1;
