/*
 * Gathers the time spent in each phase of a frame and prints the means about every two seconds.
 * Begin and End, or a Timed object, feed durations through Add into one shared set of totals.
 * FrameShown counts the frames, prints the text built by Line and starts a new set. The first
 * frame shown only sets the starting point, so at least two are needed before a report can appear.
 */
#include "win/FrameReport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace win::frame_report {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPhases = int(Phase::Count);

// Read once, during static initialisation: changing the variable later has no effect, and values
// other than exactly "1" leave reports off.
const bool on = [] {
    const char* env = std::getenv("ZARVO_FRAME_REPORT");
    return env && std::strcmp(env, "1") == 0;
}();

struct Totals {
    Clock::duration phase[kPhases]{};
    Clock::time_point began[kPhases]{};
    int64_t frames = 0;
    Clock::time_point since = Clock::now();
    bool steps = false;
} totals;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

bool On() {
    return on;
}

void Add(Phase phase, Clock::duration time) {
    totals.phase[int(phase)] += time;
    // Line words its report differently once Step has been measured. The flag is cleared with the
    // totals, so each report decides afresh.
    if (phase == Phase::Step) totals.steps = true;
}

void Begin(Phase phase) {
    if (on) totals.began[int(phase)] = Clock::now();
}

void End(Phase phase) {
    // A zero start means that no Begin has been seen since the totals were cleared, so there is
    // nothing to measure from.
    if (on && totals.began[int(phase)] != Clock::time_point())
        Add(phase, Clock::now() - totals.began[int(phase)]);
}

std::string Line(int64_t frames, Clock::duration wall, const Clock::duration* phase, bool steps) {
    if (frames <= 0) return "frame report: no frames";
    // 120 frames over 2000 ms give 60.0 frames a second and 16.67 ms per frame. The wall time must
    // be above zero; FrameShown's two-second test sees to that.
    const double n = double(frames), ms = Milliseconds(wall);
    auto per = [&](Phase p) { return Milliseconds(phase[int(p)]) / n; };
    const double scene = per(Phase::Scene), drawing = per(Phase::Drawing),
                 present = per(Phase::Present);
    char text[320];
    if (steps) {
        const double step = per(Phase::Step);
        // Scene, drawing and present are taken to lie inside the step: with a step of 10 ms and
        // phases of 4, 3 and 1, the rest is 2, and of 16.67 ms per frame 6.67 fall between steps.
        std::snprintf(text, sizeof text,
                      "frame report: %.1f frames a second; per frame %.2f ms: scene %.2f, drawing "
                      "%.2f, present %.2f, the rest of the step %.2f, between steps %.2f",
                      n * 1000 / ms, ms / n, scene, drawing, present,
                      step - scene - drawing - present, ms / n - step);
    } else {
        std::snprintf(text, sizeof text,
                      "frame report: %.1f frames a second; per frame %.2f ms: scene %.2f, drawing "
                      "%.2f, present %.2f, the rest %.2f",
                      n * 1000 / ms, ms / n, scene, drawing, present,
                      ms / n - scene - drawing - present);
    }
    return text;
}

void FrameShown() {
    if (!on) return;
    static bool first = true;
    const Clock::time_point now = Clock::now();
    if (first) { // the reports count from the first frame shown, not from the start-up
        first = false;
        totals = Totals{};
        totals.since = now;
        return;
    }
    ++totals.frames;
    if (now - totals.since < std::chrono::seconds(2)) return;
    std::printf("%s\n",
                Line(totals.frames, now - totals.since, totals.phase, totals.steps).c_str());
    std::fflush(stdout);
    const Totals last = totals;
    totals = Totals{};
    // Counting from the time read above, not from a new reading, charges the printing to the next
    // report and leaves no gap.
    totals.since = now;
    // A scene under way when the line was printed ends in the next one.
    std::copy(std::begin(last.began), std::end(last.began), std::begin(totals.began));
}

} // namespace win::frame_report
