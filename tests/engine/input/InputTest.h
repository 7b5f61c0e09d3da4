// Shared pieces of the input tests: a small form, a fixture with the scripted input back end, and
// readable printing of state sets.
#pragma once

#include "input/ZarvoInput.h"
#include "support/ScriptedInput.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const TInputStates& s, std::ostream* os) {
    *os << "{";
    bool first = true;
    for (int n = 0; n < 32; ++n) {
        if (!s.Contains(n)) continue;
        *os << (first ? "" : ", ") << n;
        first = false;
    }
    *os << "}";
}

namespace it {

// The forms of these tests need windows but never draw. SDL's dummy video driver gives them
// without loading an OpenGL driver, whose probing leaves allocations in libraries it unloads again,
// which the leak checker cannot attribute.
inline const bool kDummyVideo = [] {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    return true;
}();

using dinput8::scripted::Call;
using dinput8::scripted::Op;

// The form that owns the component in the tests; the reader fills ZarvoInput.
class TInputForm : public vcl::TForm {
    VCL_CLASS(TInputForm)
public:
    using vcl::TForm::TForm;
    TZarvoInput* ZarvoInput = nullptr;
    int keyboardEvents = 0;
    void ZarvoInputKeyboard(vcl::TObject*) { ++keyboardEvents; }
};

inline const vcl::TClassInfo& TInputForm::StaticClass() {
    static const vcl::TClassInfo info =
        vcl::ClassBuilder<TInputForm, vcl::TForm>("TInputForm")
            .Field("ZarvoInput", &TInputForm::ZarvoInput)
            .Method("ZarvoInputKeyboard", &TInputForm::ZarvoInputKeyboard)
            .Build();
    return info;
}

// A property record's header as one comparable value.
inline std::array<dinput8::DWORD, 4> Header(const dinput8::DIPROPHEADER& h) {
    return {h.dwSize, h.dwHeaderSize, h.dwObj, h.dwHow};
}
using HeaderValues = std::array<dinput8::DWORD, 4>;

inline TInputStates S(std::initializer_list<int> elements) {
    return TInputStates::Of(elements);
}

// A form with an input component over the scripted back end; the window is not made yet.
class ScriptedFixture : public ::testing::Test {
protected:
    void SetUp() override {
        form = vcl::Create<TInputForm>(nullptr);
        input = vcl::Create<TZarvoInput>(form);
    }
    void TearDown() override { delete form; }

    // Makes the window, which sets the component up through WM_CREATE.
    win::HWND Open() { return form->Handle(); }
    // Operation names of the calls recorded since the last ClearCalls, as "device Op".
    std::vector<std::string> Ops() const {
        std::vector<std::string> out;
        for (const Call& c : script.Calls())
            out.push_back(c.device + " " + dinput8::scripted::OpName(c.op));
        return out;
    }

    dinput8::scripted::ScriptedInput script; // installed before the component exists
    TInputForm* form = nullptr;
    TZarvoInput* input = nullptr;
};

} // namespace it
