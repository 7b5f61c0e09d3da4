// The names of the input elements and of the two key numberings stand for the numbers the devices
// and the window deliver.
#include "input/ZarvoInput.h"

#include <gtest/gtest.h>

namespace {

TEST(InputNames, EachNameIsTheCodeItStandsFor) {
    const struct {
        const char* name;
        int value, code;
    } cases[] = {
        // Elements of the state sets.
        {"isUp", isUp, 0},
        {"isDown", isDown, 1},
        {"isLeft", isLeft, 2},
        {"isRight", isRight, 3},
        {"isButton1", isButton1, 4},
        {"isButton27", isButton27, 30},
        {"isButton28", isButton28, 31},
        // Scan codes of the keyboard's table (PC numbering).
        {"scEscape", scEscape, 0x01},
        {"sc1", sc1, 0x02},
        {"sc0", sc0, 0x0B},
        {"scBackspace", scBackspace, 0x0E},
        {"scTab", scTab, 0x0F},
        {"scQ", scQ, 0x10},
        {"scP", scP, 0x19},
        {"scEnter", scEnter, 0x1C},
        {"scLeftCtrl", scLeftCtrl, 0x1D},
        {"scA", scA, 0x1E},
        {"scL", scL, 0x26},
        {"scLeftShift", scLeftShift, 0x2A},
        {"scZ", scZ, 0x2C},
        {"scM", scM, 0x32},
        {"scLeftAlt", scLeftAlt, 0x38},
        {"scSpace", scSpace, 0x39},
        {"scF1", scF1, 0x3B},
        {"scF10", scF10, 0x44},
        {"scNumpad7", scNumpad7, 0x47},
        {"scNumpad0", scNumpad0, 0x52},
        {"scF11", scF11, 0x57},
        {"scF12", scF12, 0x58},
        {"scNumpadEnter", scNumpadEnter, 0x9C},
        {"scRightCtrl", scRightCtrl, 0x9D},
        {"scRightAlt", scRightAlt, 0xB8},
        {"scHome", scHome, 0xC7},
        {"scUp", scUp, 0xC8},
        {"scPageUp", scPageUp, 0xC9},
        {"scLeft", scLeft, 0xCB},
        {"scRight", scRight, 0xCD},
        {"scEnd", scEnd, 0xCF},
        {"scDown", scDown, 0xD0},
        {"scPageDown", scPageDown, 0xD1},
        {"scInsert", scInsert, 0xD2},
        {"scDelete", scDelete, 0xD3},
        // Virtual-key codes of the window's key messages.
        {"vkBackspace", vkBackspace, 8},
        {"vkTab", vkTab, 9},
        {"vkEnter", vkEnter, 13},
        {"vkShift", vkShift, 16},
        {"vkCtrl", vkCtrl, 17},
        {"vkAlt", vkAlt, 18},
        {"vkEscape", vkEscape, 27},
        {"vkSpace", vkSpace, 32},
        {"vkPageUp", vkPageUp, 33},
        {"vkPageDown", vkPageDown, 34},
        {"vkEnd", vkEnd, 35},
        {"vkHome", vkHome, 36},
        {"vkLeft", vkLeft, 37},
        {"vkUp", vkUp, 38},
        {"vkRight", vkRight, 39},
        {"vkDown", vkDown, 40},
        {"vkInsert", vkInsert, 45},
        {"vkDelete", vkDelete, 46},
        {"vkF1", vkF1, 112},
        {"vkF12", vkF12, 123},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.code) << c.name;

    // The keyboard's default table, by name; slots 7 to 29 watch no key.
    TKeyboard::TAssigns named{scUp, scDown, scLeft, scRight, scSpace, scLeftCtrl, scEnter};
    named[30] = scEscape;
    named[31] = scLeftAlt;
    EXPECT_EQ(TKeyboard::DefaultAssigns, named);
}

} // namespace
