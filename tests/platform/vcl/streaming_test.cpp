/*
 * Takes forms from text to live components, to the binary stream and back to text, and checks the
 * errors given for bad text and damaged bytes. The sample classes describe their properties in
 * StaticClass, which the reader and writer work from. ReadFormFromText fills a form the caller has
 * made, WriteComponent writes it to a memory stream, and ObjectBinaryToText turns those bytes into
 * text to compare; ObjectTextToBinary converts text without creating any component. A shared
 * journal records setter calls and Loaded, so their order can be checked.
 */
#include "vcl/Forms.h"
#include "vcl/Streaming.h"
#include "vcl/TypInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vcl;

enum TSampleMode { smFirst, smSecond, smThird };
// Names are found by position, so the list must follow the enumerators: smThird is 2 and is the
// third entry. The specialisation stands outside the unnamed namespace because the language wants
// it in a namespace that encloses vcl.
template <> struct vcl::EnumTraits<TSampleMode> {
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> n{"smFirst", "smSecond", "smThird"};
        return n;
    }
};

namespace {

std::vector<std::string> journal;

// A nested object with a binary property that has two stored names, the way a key table does:
// "Table" (exactly 8 bytes are needed) and the older "Table2"; writing uses "Table" only.
class TSubObject : public TPersistent {
    VCL_CLASS(TSubObject)
public:
    bool Enabled = false;
    uint8_t Table[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    void DefineProperties(TFiler& filer) override {
        // Asks for exactly 8 bytes, so a shorter stored value such as {0102} ends in a stream read
        // error.
        auto read = [this](TStream& s) { s.ReadBuffer(Table, sizeof Table); };
        filer.DefineBinaryProperty(
            "Table", read, [this](TStream& s) { s.WriteBuffer(Table, 8); }, true);
        // With no writer and false as the last argument, this name is accepted on reading but is
        // not written. Both names fill the same Table, so whichever comes later in the stream
        // wins.
        filer.DefineBinaryProperty("Table2", read, nullptr, false);
    }
};

// The description is built on the first call and then kept, so references to it stay valid and
// nothing depends on the order in which source files are initialised.
const TClassInfo& TSubObject::StaticClass() {
    static const TClassInfo info = ClassBuilder<TSubObject, TPersistent>("TSubObject")
                                       .Prop("Enabled", &TSubObject::Enabled)
                                       .Build();
    return info;
}

class TSampleItem : public TCollectionItem {
    VCL_CLASS(TSampleItem)
public:
    using TCollectionItem::TCollectionItem;
    std::string Name;
    int32_t Value = 0;
};

// Default applies to the property named just before it. An item whose Value is 0 is stored without
// it, as item 'two' in the canonical text shows.
const TClassInfo& TSampleItem::StaticClass() {
    static const TClassInfo info = ClassBuilder<TSampleItem, TCollectionItem>("TSampleItem")
                                       .Prop("Name", &TSampleItem::Name)
                                       .Prop("Value", &TSampleItem::Value)
                                       .Default(0)
                                       .Build();
    return info;
}

class TSample : public TComponent {
    VCL_CLASS(TSample)
public:
    explicit TSample(TComponent* owner) : TComponent(owner) {
        // Sub and Items are made here and freed in the destructor. They exist before any reading
        // starts, so the reader fills them in place instead of creating them.
        Sub = new TSubObject;
        // The collection makes its items through this function, since the stream holds only their
        // properties.
        Items = new TCollection(this, TSampleItem::StaticClass(),
                                [](TCollection* c) { return new TSampleItem(c); });
    }
    ~TSample() override {
        delete Items;
        delete Sub;
    }
    // Writes the linked component's name as well, which shows that references were already
    // resolved when Loaded ran.
    void Loaded() override {
        TComponent::Loaded();
        journal.push_back("loaded " + Name() + (Link ? " link=" + Link->Name() : ""));
    }
    int32_t Count() const { return count_; }
    // Count is described by a getter and this setter, so a value read from a stream passes through
    // here and leaves a trace in the journal.
    void SetCount(int32_t v) {
        journal.push_back("SetCount " + std::to_string(v));
        count_ = v;
    }

    // Must start at the value given to Default in StaticClass. A Level of 255 is left out of the
    // stream, so after reading only this initialiser supplies it.
    uint8_t Level = 255;
    float Scale = 1.0f;
    bool Flag = true;
    TSampleMode Mode = smFirst;
    std::string Text;
    TColor Shade = clBlack;
    // Not owned, and the destructor leaves it alone: two samples may point at each other.
    TSample* Link = nullptr;
    TNotifyEvent OnPing;
    TSubObject* Sub = nullptr;
    TCollection* Items = nullptr;

private:
    int32_t count_ = 0;
};

// The order of these calls is the order in which properties are written. Default decides only what
// is left out and sets no member. A property without one is written even at its starting value,
// such as Count = 0, while an unset event like Second's OnPing is omitted.
const TClassInfo& TSample::StaticClass() {
    static const TClassInfo info = ClassBuilder<TSample, TComponent>("TSample")
                                       .Prop("Count", &TSample::Count, &TSample::SetCount)
                                       .Prop("Level", &TSample::Level)
                                       .Default(255)
                                       .Prop("Scale", &TSample::Scale)
                                       .Prop("Flag", &TSample::Flag)
                                       .Prop("Mode", &TSample::Mode)
                                       .Default(TValue(int64_t(smSecond)))
                                       .Prop("Text", &TSample::Text)
                                       .Prop("Shade", &TSample::Shade)
                                       .Prop("Link", &TSample::Link)
                                       .Event("OnPing", &TSample::OnPing)
                                       .Object("Sub", &TSample::Sub)
                                       .Object("Items", &TSample::Items)
                                       .Build();
    return info;
}
// Lets the reader create a TSample from the class name in the stream. The form class needs no such
// entry here, because the caller supplies the form.
VCL_REGISTER_CLASS(TSample)

class TSampleForm : public TForm {
    VCL_CLASS(TSampleForm)
public:
    using TForm::TForm;
    // The reader sets First and Second when it meets components with these names, through the
    // Field entries below. The form owns the components; these are only pointers to them.
    TSample* First = nullptr;
    TSample* Second = nullptr;
    int pings = 0;
    void Ping(TObject*) { ++pings; }
    // Takes one parameter more than Ping, so it fits OnClose but must be refused for OnPing.
    void Closing(TObject*, TCloseAction&) {}
};

const TClassInfo& TSampleForm::StaticClass() {
    static const TClassInfo info = ClassBuilder<TSampleForm, TForm>("TSampleForm")
                                       .Field("First", &TSampleForm::First)
                                       .Field("Second", &TSampleForm::Second)
                                       .Method("Ping", &TSampleForm::Ping)
                                       .Method("Closing", &TSampleForm::Closing)
                                       .Build();
    return info;
}

// Canonical text: what the writer gives back for it.
const char* const kText = R"(object SampleForm: TSampleForm
  Left = 10
  Top = -20
  Width = 449
  Height = 389
  Caption = 'It''s a form'#13#10'second line'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = [fsBold, fsItalic]
  OldCreateOrder = False
  OnClose = Closing
  object First: TSample
    Count = 70000
    Scale = 1.5
    Flag = False
    Mode = smThird
    Text = ''
    Shade = clLime
    Link = Second
    OnPing = Ping
    Sub.Enabled = True
    Sub.Table = {0102030405060708}
    Items = <
      item
        Name = 'one'
        Value = -3
      end
      item
        Name = 'two'
      end>
  end
  object Second: TSample
    Count = 0
    Level = 7
    Scale = 0.25
    Flag = True
    Mode = smFirst
    Text = 'x'
    Shade = 12345678
    Link = First
    Sub.Enabled = False
    Sub.Table = {0807060504030201}
    Items = <>
  end
end
)";

// Covers the full circle once: text to components, a check of the values and links, then
// components to bytes to text, which must match the input exactly.
TEST(Streaming, TextToComponentsAndBackIsTheSameText) {
    journal.clear();
    TSampleForm form(nullptr);
    ReadFormFromText(form, kText);
    ASSERT_NE(form.First, nullptr);
    ASSERT_NE(form.Second, nullptr);
    EXPECT_EQ(form.ComponentCount(), 2);
    EXPECT_EQ(form.Components(0), form.First);
    // In the text a doubled quote stands for one quote, and #13#10 between the quoted pieces gives
    // the line break.
    EXPECT_EQ(form.Caption(), "It's a form\r\nsecond line");
    // A set is kept as a bit mask, with each member's enumerator value as its bit position.
    EXPECT_EQ(form.Font->Style, (1u << fsBold) | (1u << fsItalic));
    EXPECT_EQ(form.First->Count(), 70000);
    EXPECT_EQ(form.First->Mode, smThird);
    EXPECT_EQ(form.First->Shade, clLime);
    // The text names Second here before it has created it, so this link can only be filled in
    // later.
    EXPECT_EQ(form.First->Link, form.Second);
    EXPECT_EQ(form.Second->Link, form.First);
    EXPECT_EQ(form.Second->Mode, smFirst);
    EXPECT_EQ(form.Second->Level, 7);
    EXPECT_TRUE(form.First->Sub->Enabled);
    EXPECT_EQ(form.Second->Sub->Table[0], 8);
    ASSERT_EQ(form.First->Items->Count(), 2);
    EXPECT_EQ(static_cast<TSampleItem*>(form.First->Items->Items(0))->Value, -3);
    ASSERT_TRUE(form.First->OnPing);
    // Calling the event proves that it was bound to this form's Ping and not merely set.
    form.First->OnPing(form.First);
    EXPECT_EQ(form.pings, 1);
    // Setters run in stored order; Loaded runs once everything is read and linked.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"SetCount 70000", "SetCount 0", "loaded First link=Second",
                                        "loaded Second link=First"}));

    // Written back: Level 255 equals its storing default and is left out; Mode smFirst differs
    // from its storing default smSecond and is written although it is the construction value.
    TMemoryStream out;
    WriteComponent(out, form);
    EXPECT_EQ(ObjectBinaryToText(out.Bytes()), kText);
}

// The writer and the text parser encode every kind of value alike: the canonical text parsed is
// byte for byte what the writer makes of the components read from it.
TEST(Streaming, WriterAndTextParserMakeTheSameBytes) {
    TSampleForm form(nullptr);
    ReadFormFromText(form, kText);
    form.Second->Text = std::string(300, 'x'); // beyond a one-byte length: LString
    form.Second->SetCount(-70000);             // Int32
    TMemoryStream out;
    WriteComponent(out, form);
    const std::string text = ObjectBinaryToText(out.Bytes());
    ASSERT_NE(text.find("Count = -70000"), std::string::npos);
    // The text was made from these very bytes, so equality means the parser chose the same tags
    // and lengths as the writer.
    EXPECT_EQ(ObjectTextToBinary(text), out.Bytes());
}

TEST(Streaming, BinaryValuesUseTag10AndLittleEndianCount) {
    const auto bin = ObjectTextToBinary("object A: TSample\n  Sub.Table = {0A0B}\nend\n");
    // After the four signature bytes come 7 and "TSample", 1 and "A", 9 and "Sub.Table", then tag
    // 10, the count 2 in four bytes, and the two data bytes. One zero ends the properties and
    // another ends the child objects. Two bytes are enough here, although TSubObject needs 8,
    // because the conversion does not consult the class.
    const std::vector<uint8_t> expected = {'T', 'P', 'F', '0', 7,   'T', 'S', 'a',  'm',  'p', 'l',
                                           'e', 1,   'A', 9,   'S', 'u', 'b', '.',  'T',  'a', 'b',
                                           'l', 'e', 10,  2,   0,   0,   0,   0x0A, 0x0B, 0,   0};
    EXPECT_EQ(bin, expected);
}

TEST(Streaming, OlderBinaryNameIsReadAndTheLaterValueWins) {
    TSampleForm form(nullptr);
    ReadFormFromText(form, "object SampleForm: TSampleForm\n object First: TSample\n"
                           "  Sub.Table = {0101010101010101}\n  Sub.Table2 = {0202020202020202}\n"
                           " end\nend\n");
    // Table first stores ones, then Table2 overwrites the same bytes with twos.
    EXPECT_EQ(form.First->Sub->Table[0], 2);
    TMemoryStream out;
    WriteComponent(out, form);
    const std::string text = ObjectBinaryToText(out.Bytes());
    EXPECT_NE(text.find("Sub.Table = {0202020202020202}"), std::string::npos);
    EXPECT_EQ(text.find("Table2"), std::string::npos);
}

// name only labels a failure; fragment is a part of the message that must appear.
struct BadInput {
    const char* name;
    std::string text;
    const char* fragment;
};

// The body is placed directly before "  end", so each of its lines must finish with a newline.
std::string wrap(const std::string& body) {
    return "object SampleForm: TSampleForm\n  object First: TSample\n" + body + "  end\nend\n";
}

TEST(Streaming, MalformedInputsGiveClearErrors) {
    // Some cases differ from valid input by a single point. Level is one byte, so 256 and -1 lie
    // just outside it. SampleForm exists but is no TSample, so a Link to it counts as unresolved.
    // Closing is a published method, yet its parameters do not suit OnPing.
    const std::vector<BadInput> cases = {
        {"unknown class", "object SampleForm: TSampleForm\n object X: TNoSuchThing\n end\nend\n",
         "Class TNoSuchThing not found"},
        {"root class", "object SampleForm: TOtherForm\nend\n", "does not match"},
        {"unknown property", wrap("Colour = 1\n"), "Property Colour does not exist"},
        {"wrong type", wrap("Count = 'ten'\n"), "an integer was expected"},
        {"out of range", wrap("Level = 256\n"), "out of range (0..255)"},
        {"negative byte", wrap("Level = -1\n"), "out of range"},
        {"unknown identifier", wrap("Mode = smFourth\n"), "unknown identifier smFourth"},
        {"unknown colour", wrap("Shade = clPlaid\n"), "unknown colour clPlaid"},
        {"unresolved reference", wrap("Link = Nobody\n"), "Unresolved reference to Nobody"},
        {"wrong class reference",
         "object SampleForm: TSampleForm\n object First: TSample\n"
         "  Link = SampleForm\n end\nend\n",
         "Unresolved reference"},
        {"unknown method", wrap("OnPing = Pong\n"), "Method Pong not found"},
        {"method signature", wrap("OnPing = Closing\n"), "does not fit"},
        {"short binary value", wrap("Sub.Table = {0102}\n"), "Stream read error"},
        {"nested unknown", wrap("Nope.Enabled = True\n"), "Property Nope does not exist"},
        {"duplicate name",
         "object SampleForm: TSampleForm\n object First: TSample\n end\n"
         " object First: TSample\n end\nend\n",
         "already exists"},
    };
    for (const BadInput& c : cases) {
        // A new form for each case keeps a half-read one from affecting the next, for instance
        // through a name already in use.
        TSampleForm form(nullptr);
        try {
            ReadFormFromText(form, c.text);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EReadError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.fragment), std::string::npos) << c.name << ": " << m;
            EXPECT_NE(m.find("offset"), std::string::npos) << c.name << ": " << m;
            EXPECT_NE(m.find("SampleForm"), std::string::npos) << c.name << ": " << m;
        }
    }
}

TEST(Streaming, ErrorNamesComponentAndProperty) {
    TSampleForm form(nullptr);
    try {
        ReadFormFromText(form, wrap("Level = 300\n"));
        FAIL();
    } catch (const EReadError& e) {
        // The path runs from the form through the component to the property, so a message points
        // at the one value that failed: 300 does not fit Level's 0 to 255.
        EXPECT_NE(std::string(e.what()).find("Error reading SampleForm.First.Level at offset"),
                  std::string::npos)
            << e.what();
    }
}

TEST(Streaming, TextSyntaxErrorsNameTheLine) {
    // These fail while the text is parsed, before any component exists, so the errors name a line
    // and not a stream offset. {012} has three digits, which leaves half a byte over.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"object A: TSample\n  Count 3\nend\n", "'=' expected"},
        {"object A: TSample\n  Text = 'open\nend\n", "Unterminated string"},
        {"object A: TSample\n  Sub.Table = {012}\nend\n", "odd number"},
        {"object A: TSample\n  Count = 3\n", "'end' expected"},
        {"thing A\nend\n", "'object' expected"},
    };
    for (const auto& [text, fragment] : cases) {
        try {
            ObjectTextToBinary(text);
            ADD_FAILURE() << text;
        } catch (const EParserError& e) {
            EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("line"), std::string::npos) << e.what();
        }
    }
}

// Names, identifiers and set members have a one-byte length: longer ones are each side's own
// error, the writer's naming the value and the parser's the line.
TEST(Streaming, NamesLongerThan255BytesAreRefused) {
    // One more than the 255 that a one-byte length can hold.
    const std::string longName(256, 'N');
    TSampleForm form(nullptr);
    ReadFormFromText(form, kText);
    // SetName accepts the long name; the limit belongs to the stream format and shows only when
    // the form is written.
    form.Second->SetName(longName);
    TMemoryStream out;
    try {
        WriteComponent(out, form);
        ADD_FAILURE() << "no error";
    } catch (const EFilerError& e) {
        EXPECT_EQ(std::string(e.what()), "Name too long: " + longName.substr(0, 40) + "...");
    }
    // A failed write must leave no trace: the writing flag is cleared again and the stream is
    // still empty.
    EXPECT_FALSE(form.ComponentState() & csWriting);
    EXPECT_EQ(out.Size(), 0);

    // The long name stands in turn as a property name, an identifier value and a set member, each
    // time on the second line of the text.
    for (const std::string& text :
         {"object A: TSample\n  " + longName + " = 1\nend\n",
          "object A: TSample\n  Mode = " + longName + "\nend\n",
          "object A: TSample\n  Font.Style = [" + longName + "]\nend\n"}) {
        try {
            ObjectTextToBinary(text);
            ADD_FAILURE() << "no error";
        } catch (const EParserError& e) {
            EXPECT_EQ(std::string(e.what()), "Identifier too long on line 2");
        }
    }
}

TEST(Streaming, AStreamCutAnywhereIsAReadErrorNeverACrash) {
    const std::vector<uint8_t> full = ObjectTextToBinary(kText);
    // Tries every proper prefix, from no bytes at all to one byte short of the whole. Even the
    // last, which lacks only a closing zero, must be refused.
    for (size_t n = 0; n < full.size(); ++n) {
        TSampleForm form(nullptr);
        TMemoryStream s(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(n)));
        EXPECT_THROW(ReadComponent(s, form), EReadError) << "cut at " << n;
        EXPECT_THROW(ObjectBinaryToText(s.Bytes()), EReadError) << "cut at " << n;
    }
}

TEST(Streaming, CorruptTagsAreRefused) {
    std::vector<uint8_t> bin = ObjectTextToBinary(wrap("Count = 5\n"));
    // Find the Count value tag (Int8 = 2) and replace it with an unknown one.
    const std::string key = "Count";
    // A value's tag directly follows the property name, so it lies 5 bytes, the length of "Count",
    // past the start of the match.
    auto it = std::search(bin.begin(), bin.end(), key.begin(), key.end());
    // Has to stop the test when nothing is found, since the write that follows would land beyond
    // the end of the vector.
    ASSERT_NE(it, bin.end());
    *(it + static_cast<long>(key.size())) = 0x7F;
    TSampleForm form(nullptr);
    TMemoryStream s(bin);
    EXPECT_THROW(ReadComponent(s, form), EReadError);
    EXPECT_THROW(ObjectBinaryToText(bin), EReadError);
}

} // namespace

namespace {
// A stack overflow cannot be caught as an exception, so input nested 10000 levels deep must end in
// an ordinary error from the text parser, the text converter and the component reader alike.
TEST(Streaming, DeepNestingIsRefusedNotRecursedInto) {
    std::string text = "object A: TSample\n  Count = ";
    for (int i = 0; i < 10000; ++i) text += "(";
    EXPECT_THROW(ObjectTextToBinary(text), EParserError);
    std::vector<uint8_t> bin = {'T', 'P', 'F', '0'};
    for (int i = 0; i < 10000; ++i) {
        // One object in four bytes: a class name of length 1, an empty object name, and the zero
        // that ends its properties. No zero closes its list of children, so the next four bytes
        // are read as its child, one level deeper each time.
        const uint8_t obj[] = {1, 'X', 0, 0};
        bin.insert(bin.end(), obj, obj + 4);
    }
    EXPECT_THROW(ObjectBinaryToText(bin), EReadError);
    TSampleForm form(nullptr);
    TMemoryStream s(bin);
    EXPECT_THROW(ReadComponent(s, form), EReadError);
}
} // namespace
