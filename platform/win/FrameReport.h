// Where the frames' time goes, for measuring a program as it runs: with ZARVO_FRAME_REPORT=1 in
// the environment (?frame_report=1 on a browser page) a line on standard output every two seconds
// gives the mean time per frame of each phase. Off, every call is one test of a flag.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace win::frame_report {

enum class Phase {
    Scene,   // from BeginScene to EndScene: the program's sprite work and its draw calls
    Drawing, // the device turning the recorded calls into pixels
    Present, // the finished frame to the window (on a page: to the canvas)
    Step,    // a browser page's whole step of the program (the rest is the browser's turn)
    Count
};

bool On();
void Add(Phase phase, std::chrono::steady_clock::duration time);
// A phase that begins in one call and ends in another (the scene).
void Begin(Phase phase);
void End(Phase phase);
// A frame was shown: counts it, and prints the report when two seconds have passed.
void FrameShown();
// Returns the report line for `frames` frames over `wall`, with the phases' totals (`steps`:
// whether Step was measured); the line printed by FrameShown.
std::string Line(int64_t frames, std::chrono::steady_clock::duration wall,
                 const std::chrono::steady_clock::duration* totals, bool steps);

// Adds the time from its making to its end to a phase, when reports are on.
class Timed {
public:
    explicit Timed(Phase phase)
        : phase_(phase), start_(On() ? std::chrono::steady_clock::now()
                                     : std::chrono::steady_clock::time_point()) {}
    ~Timed() {
        if (start_ != std::chrono::steady_clock::time_point())
            Add(phase_, std::chrono::steady_clock::now() - start_);
    }
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;

private:
    Phase phase_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace win::frame_report
