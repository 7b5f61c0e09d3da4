// What a light program costs at rest, and what its recording costs. The hello example (its timer
// at 60 frames a second, a few sprites) runs under the display of DISPLAY for a while on each
// device, recording: the processor time it took (its own and its threads', from /proc), the
// frames it drew (counted in the recording) and the recording's bytes per frame; then the
// recording is replayed at full speed headless, for its time and its largest resident memory.
// Any program can stand in for hello (the game: build/game/game).
// Last, recordings of any length made by zarvo_session_loop (tests/platform/win/SessionLoop.cpp)
// are replayed, to show that the replay's memory does not grow with the length.
//
//   bench_at_rest HELLO [seconds=10] [SESSION_LOOP] [devices=reference,opengl]
#include "win/Session.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace session = win::session;

struct Env {
    std::string name, value;
};

pid_t Start(const std::vector<std::string>& args, const std::vector<Env>& env) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const Env& e : env)
            e.value.empty() ? unsetenv(e.name.c_str()) : setenv(e.name.c_str(), e.value.c_str(), 1);
        if (!std::freopen("/dev/null", "w", stdout)) std::_Exit(127);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        std::_Exit(127);
    }
    return pid;
}

// The process's processor time so far (user and system, all its threads), in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

struct Ended {
    int code = -1;
    double seconds = 0;
    long maxResidentKb = 0;
};

Ended Wait(pid_t pid, std::chrono::steady_clock::time_point start) {
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    Ended e;
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    e.maxResidentKb = use.ru_maxrss;
    return e;
}

size_t FramesIn(const std::string& path, size_t& bytes) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    bytes = file.size();
    size_t frames = 0;
    for (const session::Record& r : session::ReadRecording(file).records)
        if (r.tag == session::Tag::Cooperative) ++frames; // one look at the device a frame
    return frames;
}

// A replay headless at full speed: on the device of the recording, or on the null device for a
// recording made on OpenGL (which needs a display, and whose frames are not compared anyway).
Ended Replay(const std::vector<std::string>& args, const std::string& file,
             const std::string& device = "") {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Start(args, {{"SDL_VIDEODRIVER", "dummy"},
                                   {"ZARVO_DEVICE", device},
                                   {"ZARVO_RECORD", ""},
                                   {"ZARVO_REPLAY", file},
                                   {"ZARVO_REPLAY_SPEED", "max"}});
    return Wait(pid, start);
}

void AtRest(const std::string& hello, const std::string& device, int seconds) {
    const std::string file = "/tmp/bench_at_rest." + std::to_string(getpid()) + ".zrec";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Start({hello}, {{"ZARVO_DEVICE", device},
                                      {"ZARVO_RECORD", file},
                                      {"ZARVO_REPLAY", ""},
                                      {"ZARVO_THREADS", ""}});
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = CpuSeconds(pid);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGTERM); // the window system's quit: the program ends as if closed
    Wait(pid, start);
    size_t bytes = 0;
    const size_t frames = FramesIn(file, bytes);
    std::printf("%-9s %5.1f s: %5.2f s of processor time (%4.1f %% of a core), %5.1f frames a "
                "second, recording %6.1f bytes a frame\n",
                device.c_str(), wall, cpu, cpu / wall * 100, double(frames) / wall,
                frames ? double(bytes) / double(frames) : 0.0);
    const std::string on = device == "opengl" ? "null" : "";
    const Ended replay = Replay({hello}, file, on);
    std::printf("          replayed at full speed headless%s in %.2f s (exit %d), at most %ld KB "
                "resident\n",
                on.empty() ? "" : " on the null device", replay.seconds, replay.code,
                replay.maxResidentKb);
    std::remove(file.c_str());
}

void LongRecordings(const std::string& loop) {
    const std::string file = "/tmp/bench_at_rest_loop." + std::to_string(getpid()) + ".zrec";
    for (long frames : {100'000L, 1'000'000L, 10'000'000L}) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid =
            Start({loop, std::to_string(frames)},
                  {{"SDL_VIDEODRIVER", "dummy"}, {"ZARVO_RECORD", file}, {"ZARVO_REPLAY", ""}});
        const Ended recorded = Wait(pid, start);
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        const auto bytes = static_cast<double>(in.tellg());
        const Ended replay = Replay({loop, std::to_string(frames)}, file);
        std::printf("%9ld frames: %7.1f MB (%.1f bytes a frame) recorded in %.1f s; replayed in "
                    "%.1f s (exit %d), at most %ld KB resident\n",
                    frames, bytes / 1e6, bytes / double(frames), recorded.seconds, replay.seconds,
                    replay.code, replay.maxResidentKb);
    }
    std::remove(file.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s HELLO [seconds=10] [SESSION_LOOP] [devices=reference,opengl]\n",
                     argv[0]);
        return 2;
    }
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    std::string devices = argc > 4 ? argv[4] : "reference,opengl";
    for (size_t at = 0; at <= devices.size();) {
        const size_t comma = std::min(devices.find(',', at), devices.size());
        AtRest(argv[1], devices.substr(at, comma - at), seconds);
        at = comma + 1;
    }
    if (argc > 3 && *argv[3]) LongRecordings(argv[3]);
    return 0;
}
