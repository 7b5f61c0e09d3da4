// The seeded scene run for many frames: the arrow keys scroll across the whole floor and back, the
// pointer sweeps the screen, and the resident memory after frame 1,000 does not grow. The frame
// count is ZARVO_LONG_RUN_FRAMES (2,000 unless set; the sanitizer build is run with 100,000 for the
// published figures).
#include "GameFixture.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace vcl;

namespace {

using LongRun = zt::Game;

TEST_F(LongRun, ScrollsAcrossTheFloorAndBackWithoutGrowing) {
    long frames = 2000;
    if (const char* env = std::getenv("ZARVO_LONG_RUN_FRAMES"))
        frames = std::max(1L, std::atol(env));
    TZarvoSprite* e = Form1->ZarvoSprite;
    // Targets in turn: the far left and top of the floor, its far right and bottom, then home.
    const float targets[][2] = {{-3000, -3000}, {4300, 4500}, {0, 0}};
    size_t target = 0;
    long memoryAt1000 = 0, peak = 0;
    float minX = 0, maxX = 0;
    for (long f = 0; f < frames; ++f) {
        const float tx = targets[target][0], ty = targets[target][1];
        input.SetKey(dinput8::DIK_LEFT, e->WorldX > tx + 1);
        input.SetKey(dinput8::DIK_RIGHT, e->WorldX < tx - 1);
        input.SetKey(dinput8::DIK_UP, e->WorldY > ty + 1);
        input.SetKey(dinput8::DIK_DOWN, e->WorldY < ty - 1);
        if (std::abs(e->WorldX - tx) <= 1 && std::abs(e->WorldY - ty) <= 1)
            target = (target + 1) % 3;
        cursor = win::TPoint{static_cast<win::LONG>((f * 7) % 800),
                             static_cast<win::LONG>((f * 3) % 600)};
        Frame();
        // The recordings' logs are not the program's memory.
        script.Clear();
        input.ClearCalls();
        minX = std::min(minX, e->WorldX);
        maxX = std::max(maxX, e->WorldX);
        if (f == 1000) memoryAt1000 = zt::ResidentBytes();
        if (f > 1000) peak = std::max(peak, zt::ResidentBytes());
    }
    std::printf("frames %ld, world x from %.1f to %.1f, resident after frame 1000: %ld bytes, "
                "peak after it: %ld bytes\n",
                frames, double(minX), double(maxX), memoryAt1000, peak);
#if !defined(__SANITIZE_ADDRESS__)
    // (Under AddressSanitizer freed memory waits in its quarantine, so resident memory says nothing
    // about leaks there; LeakSanitizer checks them at exit instead.)
    if (frames > 1000) {
        EXPECT_LT(peak - memoryAt1000, 4L << 20);
    }
#endif
    EXPECT_TRUE(recorder.boxes.empty());
}

} // namespace
