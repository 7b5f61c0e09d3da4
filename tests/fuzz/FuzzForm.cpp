/*
 * Describes the sample classes to the streaming system and makes them known by name to the form
 * reader. Each StaticClass builds its description on the first call, in a function-local static,
 * and returns the same object from then on. RegisterFuzzClasses hands over the descriptions of the
 * component classes and has to run before a form that names them is read. The root form is not
 * registered, since the caller constructs it itself.
 */
#include "FuzzForm.h"

#include "vcl/TypInfo.h"

using namespace vcl;

// The specialization has to stand ahead of the code that instantiates the traits for TFuzzMode,
// here the Mode property in TFuzzSample::StaticClass.
template <> struct vcl::EnumTraits<fuzz::TFuzzMode> {
    static const std::vector<std::string>& Names() {
        // The position is the ordinal, so the order must match the enum: fmFirst is 0, fmThird is
        // 2.
        static const std::vector<std::string> n{"fmFirst", "fmSecond", "fmThird"};
        return n;
    }
};

namespace fuzz {

// Table is absent from this list because its bytes travel through DefineProperties.
const TClassInfo& TFuzzTable::StaticClass() {
    static const TClassInfo info = ClassBuilder<TFuzzTable, TPersistent>("TFuzzTable")
                                       .Prop("Enabled", &TFuzzTable::Enabled)
                                       .Build();
    return info;
}

// Reader and writer both move sizeof Table, eight bytes, so changing the array's size changes the
// stored format on both sides at once. The closing true says there is data to write whatever the
// bytes hold.
void TFuzzTable::DefineProperties(TFiler& filer) {
    filer.DefineBinaryProperty(
        "Table", [this](TStream& s) { s.ReadBuffer(Table, sizeof Table); },
        [this](TStream& s) { s.WriteBuffer(Table, sizeof Table); }, true);
}

// Default applies to the property named just before it, so the 0 belongs to Value and Name
// declares none.
const TClassInfo& TFuzzItem::StaticClass() {
    static const TClassInfo info = ClassBuilder<TFuzzItem, TCollectionItem>("TFuzzItem")
                                       .Prop("Name", &TFuzzItem::Name)
                                       .Prop("Value", &TFuzzItem::Value)
                                       .Default(0)
                                       .Build();
    return info;
}

TFuzzSample::TFuzzSample(TComponent* owner) : TComponent(owner) {
    Sub = new TFuzzTable;
    // The collection gets the item class and a factory, so that it can create items itself while a
    // stream is read.
    Items = new TCollection(this, TFuzzItem::StaticClass(),
                            [](TCollection* c) { return new TFuzzItem(c); });
    Picture = new TPicture;
}

// The three objects are plain members that the component's owner knows nothing of, so they are
// freed here, in reverse order of creation.
TFuzzSample::~TFuzzSample() {
    delete Picture;
    delete Items;
    delete Sub;
}

const TClassInfo& TFuzzSample::StaticClass() {
    // Names the elements of the Options set; keep it in step with the enum and with EnumTraits
    // above.
    static const std::vector<std::string> modes{"fmFirst", "fmSecond", "fmThird"};
    // Count is given a getter and setter, the others a pointer to the field. Each Default or SetOf
    // qualifies the Prop before it: the one after Mode declares ordinal 1, fmSecond.
    static const TClassInfo info = ClassBuilder<TFuzzSample, TComponent>("TFuzzSample")
                                       .Prop("Count", &TFuzzSample::Count, &TFuzzSample::SetCount)
                                       .Prop("Level", &TFuzzSample::Level)
                                       .Default(255)
                                       .Prop("Small", &TFuzzSample::Small)
                                       .Prop("Scale", &TFuzzSample::Scale)
                                       .Prop("Ratio", &TFuzzSample::Ratio)
                                       .Default(0.0)
                                       .Prop("Flag", &TFuzzSample::Flag)
                                       .Prop("Mode", &TFuzzSample::Mode)
                                       .Default(TValue(int64_t(fmSecond)))
                                       .Prop("Options", &TFuzzSample::Options)
                                       .SetOf(modes)
                                       .Prop("Text", &TFuzzSample::Text)
                                       .Prop("Shade", &TFuzzSample::Shade)
                                       .Prop("Link", &TFuzzSample::Link)
                                       .Prop("Images", &TFuzzSample::Images)
                                       .Event("OnPing", &TFuzzSample::OnPing)
                                       .Object("Sub", &TFuzzSample::Sub)
                                       .Object("Items", &TFuzzSample::Items)
                                       .Object("Picture", &TFuzzSample::Picture)
                                       .Build();
    return info;
}

// Field ties a component's name to the form's pointer, and Method gives a handler the name by
// which an event in the stream refers to it.
const TClassInfo& TFuzzForm::StaticClass() {
    static const TClassInfo info = ClassBuilder<TFuzzForm, TForm>("TFuzzForm")
                                       .Field("ZarvoTimer", &TFuzzForm::ZarvoTimer)
                                       .Field("ZarvoSprite", &TFuzzForm::ZarvoSprite)
                                       .Field("ZarvoInput", &TFuzzForm::ZarvoInput)
                                       .Field("ImageList", &TFuzzForm::ImageList)
                                       .Field("Sample", &TFuzzForm::Sample)
                                       .Method("Notify", &TFuzzForm::Notify)
                                       .Method("Closing", &TFuzzForm::Closing)
                                       .Method("Key", &TFuzzForm::Key)
                                       .Build();
    return info;
}

void RegisterFuzzClasses() {
    RegisterClass(TFuzzSample::StaticClass());
    // Referenced here so that their units, and their registrations, are linked in.
    RegisterClass(TZarvoTimer::StaticClass());
    RegisterClass(TZarvoSprite::StaticClass());
    RegisterClass(TZarvoInput::StaticClass());
    RegisterClass(TZarvoImageList::StaticClass());
    // Known by name but without a constructor: the reader refuses them as unknown classes.
    static TClassInfo screen, font;
    // Only the name is filled in. Static storage keeps both records alive after the function
    // returns.
    screen.Name = "TZarvoScreen";
    font.Name = "TZarvoBitmapFont";
    RegisterClass(screen);
    RegisterClass(font);
}

} // namespace fuzz
