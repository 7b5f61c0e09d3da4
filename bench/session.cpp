// What recording a session costs the game's frame. The game's form runs on the reference device
// (SDL's dummy video driver, so no window system is timed) for a fixed number of frames, once
// live and once recording (ZARVO_RECORD: every answer of the platform written, each frame hashed
// and its block deflated and written), each run in its own process because the mode is chosen at
// start. Runs alternate in random order; medians and ranges of the processor time per frame are
// printed.
//
//   bench_session [rounds=7] [frames=300]
#include "Unit1.h"

#include "vcl/SysUtils.h"
#include "win/Session.h"
#include "win/Windows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// The processor time of this process so far (user and system): on a machine shared with other
// work it varies less than the wall clock.
double CpuMicroseconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e6 +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

// One run: the game's frames, drawn by its own timer handler, after a few to warm up.
int Child(int frames) {
    win::SetCursorPosHandler([] { return win::TPoint{200, 200}; });
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    Form1->Show();
    for (int i = 0; i < 30; ++i) Form1->ZarvoTimerTimer(Form1->ZarvoTimer);
    const double start = CpuMicroseconds();
    for (int i = 0; i < frames; ++i) Form1->ZarvoTimerTimer(Form1->ZarvoTimer);
    std::printf("%.3f\n", (CpuMicroseconds() - start) / frames);
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string SelfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : "bench_session";
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--child") return Child(std::atoi(argv[2]));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
    const std::string recording = "/tmp/bench_session." + std::to_string(getpid()) + ".zrec";
    const std::string common = "SDL_VIDEODRIVER=dummy ZARVO_DEVICE=reference ZARVO_REPLAY= ";
    const std::string modes[2] = {common + "ZARVO_RECORD= ",
                                  common + "ZARVO_RECORD=" + recording + " "};
    std::vector<double> times[2];
    std::mt19937 order(std::random_device{}());
    for (int r = 0; r < rounds; ++r) {
        int first = static_cast<int>(order() % 2);
        for (int k = 0; k < 2; ++k) {
            const int mode = (first + k) % 2;
            const std::string command = modes[mode] + "'" + SelfPath() + "' --child " +
                                        std::to_string(frames) + " 2>/dev/null | tail -n 1";
            FILE* p = popen(command.c_str(), "r");
            double us = 0;
            if (!p || std::fscanf(p, "%lf", &us) != 1 || us <= 0) {
                std::fprintf(stderr, "a run failed: %s\n", command.c_str());
                return 1;
            }
            pclose(p);
            times[mode].push_back(us);
        }
    }
    std::remove(recording.c_str());
    const char* names[2] = {"live", "recording"};
    for (int m = 0; m < 2; ++m)
        std::printf(
            "%-10s %8.1f us of processor time per frame (range %.1f-%.1f), %d runs of %d frames\n",
            names[m], Median(times[m]), *std::min_element(times[m].begin(), times[m].end()),
            *std::max_element(times[m].begin(), times[m].end()), rounds, frames);
    // The part of recording that grows with the screen, on its own: hashing an 800 x 600 frame.
    std::vector<uint8_t> frame(800 * 600 * 4);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 131 >> 7);
    std::vector<double> hashes;
    uint64_t sink = 0;
    for (int r = 0; r < 51; ++r) {
        frame[static_cast<size_t>(r)] ^= 1;
        const auto start = std::chrono::steady_clock::now();
        sink ^= win::session::FrameHash(frame.data(), frame.size());
        hashes.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::printf("hashing one 800 x 600 frame: %.1f us (range %.1f-%.1f), %.2f %% of the live "
                "frame%s\n",
                Median(hashes), *std::min_element(hashes.begin(), hashes.end()),
                *std::max_element(hashes.begin(), hashes.end()),
                Median(hashes) / Median(times[0]) * 100, sink == 42 ? " " : "");
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r)
        ratios.push_back(times[1][static_cast<size_t>(r)] / times[0][static_cast<size_t>(r)]);
    std::printf("recording costs %+.2f %% of the frame (median of the per-round ratios, range "
                "%+.2f to %+.2f %%)\n",
                (Median(ratios) - 1) * 100,
                (*std::min_element(ratios.begin(), ratios.end()) - 1) * 100,
                (*std::max_element(ratios.begin(), ratios.end()) - 1) * 100);
    return 0;
}
