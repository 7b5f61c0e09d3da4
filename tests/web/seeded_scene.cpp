// A page for the browser tests: the game's form in the seeded scene of the desktop tests
// (tests/game/GameFixture.h: seed 1234, a clock that stands still, the pointer at (200, 200), no
// keys), drawn for ZARVO_FRAMES frames (?frames=N on the page, 1 unless given) and left on the
// canvas, where the test compares it with the desktop's golden frame.
#include "Unit1.h"

#include "vcl/SysUtils.h"
#include "win/Windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main() {
    int frames = 1;
    if (const char* env = std::getenv("ZARVO_FRAMES")) frames = std::max(1, std::atoi(env));
    win::SetPerformanceClock({10'000'000, [] { return int64_t{1'000'000}; }});
    win::SetCursorPosHandler([] { return win::TPoint{200, 200}; });
    vcl::Application->Initialize();
    vcl::SetRandomizeSeed(true, 1234);
    vcl::Application->CreateForm(Form1);
    Form1->Show();
    for (int i = 0; i < frames; ++i) Form1->ZarvoTimerTimer(Form1->ZarvoTimer);
    std::printf("seeded scene: %d frames drawn\n", frames);
    return 0;
}
