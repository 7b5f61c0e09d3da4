// The game's main form: owns the engine components and draws one frame per timer tick.
#pragma once

#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"
#include "timer/ZarvoTimer.h"
#include "vcl/Forms.h"

#include <cstdint>
#include <string>

// One row of the monster asset table.
struct TImageInfo {
    int32_t Width;
    int32_t Height;
    int32_t TileWidth;
    std::string Name;
};
extern const TImageInfo MonsterInfo[7];

class TForm1 : public vcl::TForm {
    VCL_CLASS(TForm1)
public:
    explicit TForm1(vcl::TComponent* AOwner);

    TZarvoScreen* ZarvoScreen = nullptr;
    TZarvoTimer* ZarvoTimer = nullptr;
    TZarvoImageList* MonsterImageList = nullptr;
    TZarvoImageList* TileImageList = nullptr;
    TZarvoImageList* UIImageList = nullptr;

    void FormCreate(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    void FormKeyUp(vcl::TObject* Sender, uint16_t& Key, vcl::TShiftState Shift);
    void ZarvoScreenInit(vcl::TObject* Sender);
    void ZarvoTimerTimer(vcl::TObject* Sender);
    void LoadPicture();

    int64_t FrameCount = 0;

protected:
    std::string FormDescription() const override;
};

extern TForm1* Form1;
