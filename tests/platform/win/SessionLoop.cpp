// A program that asks the platform only what a light program's loop asks it, N times over: the
// clock, the event queue, and a frame that is presented. Run with ZARVO_RECORD and ZARVO_REPLAY it
// makes recordings of any length and replays them, for the tests and the benchmark of what a long
// recording costs.
//
//   zarvo_session_loop [frames=1000]
#include "win/Session.h"
#include "win/Windows.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 1000;
    for (long i = 0; i < frames; ++i) {
        int64_t now = 0;
        win::QueryPerformanceCounter(now);
        win::PumpMessage(false);
        win::session::FrameNotHashed();
    }
    std::printf("ran %ld frames\n", frames);
    return 0;
}
