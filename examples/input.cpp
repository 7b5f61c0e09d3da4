// input: what the keyboard table, the mouse and the first game controller report, read once per
// frame. Every device reports two sets of 32 inputs: down now (States) and went down at this
// read (Pressed); the first four elements are isUp, isDown, isLeft and isRight on every device,
// the buttons follow from isButton1. Escape quits.
#include "display/ZarvoScreen.h"
#include "input/ZarvoInput.h"
#include "text/ZarvoBitmapFont.h"
#include "timer/ZarvoTimer.h"
#include "vcl/Forms.h"

#include <string>

using namespace vcl;

namespace {

// The keyboard's default table, slot by slot (slots 7 to 29 watch no key).
const char* const kSlotNames[32] = {"Up", "Down", "Left", "Right", "Space", "Ctrl", "Enter", "",
                                    "",   "",     "",     "",      "",      "",     "",      "",
                                    "",   "",     "",     "",      "",      "",     "",      "",
                                    "",   "",     "",     "",      "",      "",     "Esc",   "Alt"};

} // namespace

int main() {
    Application->Initialize();
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption("input");
    form->SetClientWidth(640);
    form->SetClientHeight(400);
    auto* screen = Create<TZarvoScreen>(form);
    auto* font = Create<TZarvoBitmapFont>(form); // its default atlas: Arial, 12 points, bold
    auto* input = Create<TZarvoInput>(form);
    auto* timer = Create<TZarvoTimer>(form);
    // The keyboard is on by default; the mouse and the controllers are switched on here. The
    // screen's device-init pass sets them all up.
    input->Mouse()->SetEnabled(true);
    input->Joystick()->SetEnabled(true);
    screen->Width = form->ClientWidth();
    screen->Height = form->ClientHeight();
    screen->Initialize();

    // Down inputs in yellow, inputs that went down at this read in red, the rest grey.
    auto show = [&](int x, int y, const std::string& text, const TCustomInput* device, int n) {
        const uint32_t c = device->Pressed().Contains(n)  ? 0xFFFF4040
                           : device->States().Contains(n) ? 0xFFFFE040
                                                          : 0xFF606878;
        font->TextOutEx(x, y, 0, 1, 1, c, c, c, c, text, 0);
    };
    auto say = [&](int x, int y, const std::string& text) { font->TextOut(x, y, text, 0); };

    timer->SetTargetFPS(60);
    timer->OnTimer = [&](TObject*) {
        if (!screen->Active()) return;
        input->Update();
        screen->Clear(20, 20, 28, 255);
        screen->BeginScene();
        say(20, 20, "Keyboard");
        for (int n = 0, x = 20; n < 32; ++n)
            if (*kSlotNames[n]) {
                show(x, 50, kSlotNames[n], input->Keyboard(), n);
                x += 70;
            }

        auto* mouse = input->Mouse();
        say(20, 110,
            "Mouse: motion " + IntToStr(mouse->X()) + ", " + IntToStr(mouse->Y()) + "  wheel " +
                IntToStr(mouse->Z()));
        const char* const mouseNames[8] = {"Up", "Down", "Left", "Right", "B1", "B2", "B3", "B4"};
        for (int n = 0; n < 8; ++n) show(20 + 70 * n, 140, mouseNames[n], mouse, n);

        auto* pad = input->Joystick();
        if (!pad->Initialized()) {
            say(20, 200, "Game controller: none attached");
        } else {
            const auto& state = pad->JoyState();
            say(20, 200,
                "Game controller: x " + IntToStr(state.lX) + "  y " + IntToStr(state.lY) + "  (" +
                    IntToStr(pad->ButtonCount()) + " buttons)");
            for (int n = isUp; n < isButton1 + pad->ButtonCount() && n < 32; ++n)
                show(20 + 36 * (n % 16), 230 + 30 * (n / 16),
                     n < isButton1 ? std::string("^v<>").substr(size_t(n), 1)
                                   : IntToStr(n - isButton1),
                     pad, n);
        }
        say(20, 360, "Escape quits");
        screen->EndScene();
    };
    timer->SetEnabled(true);
    form->OnKeyUp = [&](TObject*, uint16_t& key, TShiftState) {
        if (key == vkEscape) form->Close();
    };

    Application->Run();
    Application->DestroyComponents();
}
