// The form that the form-stream targets read into: a few engine components as published fields,
// one handler of each event signature, and a sample component class whose properties cover every
// kind of stored value (integers with and without setters, floats, flags, enumerations, sets,
// strings, colours, component links, events, nested objects with binary data, collections and a
// picture). The screen and the bitmap font are left out: their classes are made unknown to the
// reader here, so that no input opens a device.
#pragma once

#include "images/ZarvoImageList.h"
#include "input/ZarvoInput.h"
#include "sprites/ZarvoSprite.h"
#include "timer/ZarvoTimer.h"
#include "vcl/Forms.h"
#include "vcl/Pictures.h"
#include "vcl/Streaming.h"

namespace fuzz {

enum TFuzzMode { fmFirst, fmSecond, fmThird };

// A nested object with a binary property of exactly eight bytes, read by the object itself.
class TFuzzTable : public vcl::TPersistent {
    VCL_CLASS(TFuzzTable)
public:
    bool Enabled = false;
    uint8_t Table[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    void DefineProperties(vcl::TFiler& filer) override;
};

class TFuzzItem : public vcl::TCollectionItem {
    VCL_CLASS(TFuzzItem)
public:
    using vcl::TCollectionItem::TCollectionItem;
    std::string Name;
    int64_t Value = 0;
};

class TFuzzSample : public vcl::TComponent {
    VCL_CLASS(TFuzzSample)
public:
    explicit TFuzzSample(vcl::TComponent* owner);
    ~TFuzzSample() override;

    int32_t Count() const { return count_; }
    void SetCount(int32_t v) { count_ = v; }
    uint8_t Level = 255;
    int16_t Small = 0;
    float Scale = 1.0f;
    double Ratio = 0.0;
    bool Flag = true;
    TFuzzMode Mode = fmFirst;
    int32_t Options = 0; // a set of TFuzzMode
    std::string Text;
    vcl::TColor Shade = vcl::clBlack;
    TFuzzSample* Link = nullptr;
    TZarvoImageList* Images = nullptr;
    vcl::TNotifyEvent OnPing;
    TFuzzTable* Sub = nullptr;         // owned
    vcl::TCollection* Items = nullptr; // owned
    vcl::TPicture* Picture = nullptr;  // owned

private:
    int32_t count_ = 0;
};

class TFuzzForm : public vcl::TForm {
    VCL_CLASS(TFuzzForm)
public:
    using vcl::TForm::TForm;
    TZarvoTimer* ZarvoTimer = nullptr;
    TZarvoSprite* ZarvoSprite = nullptr;
    TZarvoInput* ZarvoInput = nullptr;
    TZarvoImageList* ImageList = nullptr;
    TFuzzSample* Sample = nullptr;
    void Notify(vcl::TObject*) {}
    void Closing(vcl::TObject*, vcl::TCloseAction&) {}
    void Key(vcl::TObject*, uint16_t&, vcl::TShiftState) {}
};

// Registers the sample class and hides the screen and the font from the reader. Call once.
void RegisterFuzzClasses();

} // namespace fuzz
