// The component's stored settings: the game's values read from a form description and written
// back, and the stored form of the key table ("Assigns", the older "Assigns2").
#include "InputTest.h"

#include "vcl/Streaming.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace it;
using namespace dinput8;

namespace {

// Reads a form description into a real form, checks the values that arrive in the input component,
// then writes the form and compares text or bytes. Reading only stores settings and makes no
// device calls. The key table is a binary value of 32 slots of four bytes each, low byte first, so
// C8000000 is key 0xC8 in slot 0. The text helpers have to match the writer's layout to the
// character, because whole blocks are compared.
const char* const kGameTable =
    "{\n"
    "      C8000000D0000000CB000000CD000000390000001D0000001C00000000000000\n"
    "      0000000000000000000000000000000000000000000000000000000000000000\n"
    "      0000000000000000000000000000000000000000000000000000000000000000\n"
    "      0000000000000000000000000000000000000000000000000100000038000000}";

// The input component of the game's form, as the writer gives it back.
const std::string kGameInput = std::string("  object ZarvoInput: TZarvoInput\n"
                                           "    Keyboard.Enabled = True\n"
                                           "    Keyboard.ForegroundOnly = True\n"
                                           "    Keyboard.Exclusive = False\n"
                                           "    Keyboard.Assigns = ") +
                               kGameTable +
                               "\n"
                               "    Mouse.Enabled = False\n"
                               "    Mouse.ForegroundOnly = True\n"
                               "    Mouse.Exclusive = False\n"
                               "    Joystick.Enabled = False\n"
                               "    Joystick.ForegroundOnly = True\n"
                               "    Joystick.Exclusive = False\n"
                               "    Joystick.Autocenter = True\n"
                               "    Joystick.DeadZoneX = 20\n"
                               "    Joystick.DeadZoneY = 20\n"
                               "    Joystick.DeadZoneZ = 20\n"
                               "    Joystick.RangeX = 1000\n"
                               "    Joystick.RangeY = 1000\n"
                               "    Joystick.RangeZ = 1000\n"
                               "  end\n";

// Hex of a table stored as 32 little-endian slots, slot values given from slot 0; `bytes` cuts or
// pads the value.
std::string TableHex(const std::vector<uint32_t>& slots, size_t bytes = 128) {
    std::string hex;
    // Room for two hex digits and the closing zero.
    char buf[3];
    for (size_t i = 0; i < bytes; ++i) {
        const size_t slot = i / 4;
        // Slots the caller left out count as 0, so TableHex({0x10}) is a full table with only slot
        // 0 set.
        const uint32_t v = slot < slots.size() ? slots[slot] : 0;
        // Takes byte i % 4 of the slot, lowest first: 0x12345678 comes out as 78563412.
        std::snprintf(buf, sizeof buf, "%02X", unsigned((v >> (8 * (i % 4))) & 0xFF));
        hex += buf;
    }
    return hex;
}

// A long binary value as the writer lays it out: 32 bytes a line.
std::string BlockHex(const std::string& hex) {
    std::string out = "{";
    // 64 digits are 32 bytes, or eight slots, so a full table takes four lines. substr shortens
    // the last line by itself when fewer digits are left.
    for (size_t i = 0; i < hex.size(); i += 64) out += "\n      " + hex.substr(i, 64);
    return out + "}";
}

// Mixes two real keys with 0xFFFFFFFF and 256, which lie outside the key codes. They have to
// survive reading and writing unchanged, so the table must not be corrected on the way.
std::vector<uint32_t> OtherTable() {
    std::vector<uint32_t> t(32, 0);
    t[0] = DIK_A;
    t[1] = 0xFFFFFFFF;
    t[2] = 256;
    t[31] = DIK_S;
    return t;
}

// Everything different from the construction values.
const std::string kOtherInput = "  object ZarvoInput: TZarvoInput\n"
                                "    Keyboard.Enabled = False\n"
                                "    Keyboard.ForegroundOnly = False\n"
                                "    Keyboard.Exclusive = True\n"
                                "    Keyboard.Assigns = " +
                                BlockHex(TableHex(OtherTable())) +
                                "\n"
                                "    Mouse.Enabled = True\n"
                                "    Mouse.ForegroundOnly = False\n"
                                "    Mouse.Exclusive = True\n"
                                "    Joystick.Enabled = True\n"
                                "    Joystick.ForegroundOnly = False\n"
                                "    Joystick.Exclusive = True\n"
                                "    Joystick.Autocenter = False\n"
                                "    Joystick.DeadZoneX = 0\n"
                                "    Joystick.DeadZoneY = 35\n"
                                "    Joystick.DeadZoneZ = 100\n"
                                "    Joystick.RangeX = 1\n"
                                "    Joystick.RangeY = 32767\n"
                                "    Joystick.RangeZ = 0\n"
                                "    OnKeyboard = ZarvoInputKeyboard\n"
                                "  end\n";

std::string FormText(const std::string& inputBlock) {
    // The block has to end with a line break, or the closing end would join its last line.
    return "object Form1: TInputForm\n" + inputBlock + "end\n";
}

// The component's block of a written form.
std::string WrittenInput(vcl::TComponent& form) {
    vcl::TMemoryStream out;
    vcl::WriteComponent(out, form);
    const std::string text = vcl::ObjectBinaryToText(out.Bytes());
    const size_t from = text.find("  object ZarvoInput");
    // The search starts at the component, so it stops at the component's own end line, which is
    // told from the form's by its indent of two spaces.
    const size_t to = text.find("\n  end\n", from);
    // Gives back the whole text when the block is not found, so that a failed comparison shows
    // what was written.
    if (from == std::string::npos || to == std::string::npos) return text;
    // The 7 is the length of the end line with the line breaks on both sides, which keeps the
    // final one in the result.
    return text.substr(from, to + 7 - from);
}

class StoredSettings : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the form goes while `script` still exists. A null
    // form is fine to delete.
    void TearDown() override { delete form; }
    TZarvoInput* Read(const std::string& inputBlock) {
        // Stored in the member before reading starts, so a form whose reading throws is still
        // deleted later. An earlier form is not deleted here; a test that reads twice must do that
        // first.
        form = vcl::Create<TInputForm>(nullptr);
        vcl::ReadFormFromText(*form, FormText(inputBlock));
        return form->ZarvoInput;
    }
    scripted::ScriptedInput script;
    TInputForm* form = nullptr;
};

TEST_F(StoredSettings, GameValuesReadAndWrittenBack) {
    TZarvoInput* input = Read(kGameInput);
    ASSERT_NE(input, nullptr);
    // The stored table equals the default one, so this test alone would not show that the table is
    // read at all; the next test uses different values for that.
    EXPECT_EQ(input->Keyboard()->Assigns(), TKeyboard::DefaultAssigns);
    EXPECT_TRUE(input->Keyboard()->Enabled());
    EXPECT_FALSE(input->Mouse()->Enabled());
    EXPECT_FALSE(input->Joystick()->Enabled());
    EXPECT_TRUE(input->Joystick()->Autocenter());
    EXPECT_EQ(input->Joystick()->RangeY(), 1000);
    EXPECT_EQ(input->Joystick()->DeadZoneZ(), 20);
    EXPECT_FALSE(input->Initialized()); // reading sets nothing up
    EXPECT_TRUE(script.Calls().empty());
    // Values equal to the defaults are written too, so the text comes back whole.
    EXPECT_EQ(WrittenInput(*form), kGameInput);
}

TEST_F(StoredSettings, EveryValueIsAppliedAndWrittenBack) {
    TZarvoInput* input = Read(kOtherInput);
    ASSERT_NE(input, nullptr);
    const TKeyboard* kb = input->Keyboard();
    EXPECT_FALSE(kb->Enabled());
    EXPECT_FALSE(kb->ForegroundOnly());
    EXPECT_TRUE(kb->Exclusive());
    EXPECT_EQ(kb->SlotKey(0), DIK_A);
    // Slots are signed, so the stored 0xFFFFFFFF reads as -1.
    EXPECT_EQ(kb->SlotKey(1), -1);
    EXPECT_EQ(kb->SlotKey(2), 256);
    EXPECT_EQ(kb->SlotKey(31), DIK_S);
    EXPECT_TRUE(input->Mouse()->Enabled() && input->Mouse()->Exclusive());
    const TJoystick* j = input->Joystick();
    EXPECT_TRUE(j->Enabled() && j->Exclusive() && !j->ForegroundOnly());
    EXPECT_FALSE(j->Autocenter());
    // The stored X, Y and Z values belong to offsets 0, 4 and 8 of the joystick's tables.
    EXPECT_EQ(j->DeadZone(0), 0);
    EXPECT_EQ(j->DeadZone(4), 35);
    EXPECT_EQ(j->DeadZone(8), 100);
    EXPECT_EQ(j->Range(0), 1);
    EXPECT_EQ(j->Range(4), 32767);
    EXPECT_EQ(j->Range(8), 0);
    ASSERT_TRUE(input->OnKeyboard);
    // Calling the event proves that the name in the text was bound to the form's own handler,
    // which counts its calls.
    input->OnKeyboard(input);
    EXPECT_EQ(form->keyboardEvents, 1);
    EXPECT_EQ(WrittenInput(*form), kOtherInput);
}

// A stored key table and the slots it must give. An empty `expect` stands for the default table,
// so a table of nothing but zeros has to be given as {0}.
struct TableCase {
    const char* name;
    std::string lines;           // the Keyboard lines of the stored component
    std::vector<int32_t> expect; // slots 0.. (the rest 0); empty: the default table
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredTable : public StoredSettings, public ::testing::WithParamInterface<TableCase> {};

TEST_P(StoredTable, ReplacesTheWholeTableAndIsWrittenAsAssigns) {
    const TableCase& c = GetParam();
    TZarvoInput* input = Read("  object ZarvoInput: TZarvoInput\n" + c.lines + "  end\n");
    ASSERT_NE(input, nullptr);
    TKeyboard::TAssigns expected = TKeyboard::DefaultAssigns;
    if (!c.expect.empty()) {
        // Cleared first because a stored table replaces all 32 slots; no default key may remain in
        // those the case leaves out.
        expected = {};
        for (size_t n = 0; n < c.expect.size(); ++n) expected[n] = c.expect[n];
    }
    EXPECT_EQ(input->Keyboard()->Assigns(), expected);
    const std::string written = WrittenInput(*form);
    EXPECT_NE(written.find("Keyboard.Assigns = {"), std::string::npos);
    // The older name is accepted when reading but must not be written, even if the table came in
    // under it.
    EXPECT_EQ(written.find("Assigns2"), std::string::npos);
}

// Puts all digits on one line, unlike BlockHex, so these cases also show that the reader does not
// depend on the line breaks.
std::string Line(const char* name, const std::string& hex) {
    return std::string("    Keyboard.") + name + " = {" + hex + "}\n";
}

// When both names are present, the one that comes later in the text wins, whichever it is, since
// each replaces the whole table. Bytes after the 128th are ignored. Slot values are kept bit for
// bit, so 0x80000000 reads as INT32_MIN.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredTable,
    ::testing::Values(
        TableCase{"DefaultTable",
                  Line("Assigns", TableHex({0xC8, 0xD0, 0xCB, 0xCD, 0x39, 0x1D, 0x1C, 0, 0, 0,   0,
                                            0,    0,    0,    0,    0,    0,    0,    0, 0, 0,   0,
                                            0,    0,    0,    0,    0,    0,    0,    0, 1, 0x38})),
                  {}},
        TableCase{"NoValueKeepsTheDefault", "", {}},
        TableCase{"AllSlotsReplaced", Line("Assigns", TableHex({0x10, 0x11})), {0x10, 0x11}},
        TableCase{"OlderNameAlone", Line("Assigns2", TableHex({0x12})), {0x12}},
        TableCase{"LaterNameWins",
                  Line("Assigns", TableHex({0x10})) + Line("Assigns2", TableHex({0x20})),
                  {0x20}},
        TableCase{"LaterNameWinsReversed",
                  Line("Assigns2", TableHex({0x20})) + Line("Assigns", TableHex({0x10})),
                  {0x10}},
        TableCase{"BytesBeyond128Unused", Line("Assigns", TableHex({0x13}) + "FFFFFFFF"), {0x13}},
        TableCase{"CodesOutsideTheKeys",
                  Line("Assigns", TableHex({0xFFFFFFFF, 0x100, 0x80000000})),
                  {-1, 256, INT32_MIN}}),
    [](const ::testing::TestParamInfo<TableCase>& test) { return std::string(test.param.name); });

TEST_F(StoredSettings, ShortTableIsAStreamReadError) {
    for (const char* name : {"Assigns", "Assigns2"}) {
        // No bytes at all, one whole slot, and one byte short of a full table: a partial table
        // must be refused, not filled up with zeros.
        for (size_t bytes : {size_t(0), size_t(4), size_t(127)}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(bytes));
            // The read before this one threw and left its form behind. The pointer is cleared as
            // well, so that TearDown does not delete it twice if making the next form throws.
            delete form;
            form = nullptr;
            try {
                Read("  object ZarvoInput: TZarvoInput\n" + Line(name, TableHex({0x10}, bytes)) +
                     "  end\n");
                // Reached only when Read returns, which means the short table was accepted.
                ADD_FAILURE() << "no error";
            } catch (const vcl::EReadError& e) {
                EXPECT_THAT(e.what(), ::testing::HasSubstr("Stream read error"));
            }
        }
    }
}

TEST_F(StoredSettings, TableIsBinaryValueOf128LittleEndianBytes) {
    TZarvoInput* input = Read(kGameInput);
    ASSERT_NE(input, nullptr);
    // Slots 7 and 8 are unused in the game's table. The first value has four different bytes and
    // so shows their order; the second shows how a negative number is stored.
    input->Keyboard()->SetSlotKey(7, 0x12345678);
    input->Keyboard()->SetSlotKey(8, -2);
    vcl::TMemoryStream out;
    vcl::WriteComponent(out, *form);
    const std::vector<uint8_t>& bin = out.Bytes();
    // A property name is stored with its length in front, here 0x10 for the 16 characters.
    // Including that byte keeps the search from matching the end of a longer name.
    const std::string key = "\x10Keyboard.Assigns";
    const auto at = std::search(bin.begin(), bin.end(), key.begin(), key.end());
    ASSERT_NE(at, bin.end());
    const size_t value = static_cast<size_t>(at - bin.begin()) + key.size();
    // One type byte and four length bytes stand before the 128 bytes of the table. This has to
    // hold before the bytes are read below.
    ASSERT_GE(bin.size(), value + 5 + 128);
    EXPECT_EQ(bin[value], vcl::vaBinary);
    EXPECT_EQ(std::vector<uint8_t>(bin.begin() + ptrdiff_t(value) + 1,
                                   bin.begin() + ptrdiff_t(value) + 5),
              (std::vector<uint8_t>{128, 0, 0, 0}));
    const uint8_t* table = bin.data() + value + 5;
    EXPECT_EQ(table[0], 0xC8);
    EXPECT_EQ(table[4], 0xD0);
    // Slot 7 starts at byte 7 * 4 = 28, and slot 8 follows at 32, where -2 is FE FF FF FF.
    const uint8_t slot7[] = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(table + 28, table + 36), std::vector<uint8_t>(slot7, slot7 + 8));
    // Slots 30 and 31 start at bytes 120 and 124, so the table's end is in place after the two
    // changed slots.
    EXPECT_EQ(table[120], 0x01);
    EXPECT_EQ(table[124], 0x38);
}

} // namespace
