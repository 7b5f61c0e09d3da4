// What sound costs, on SDL's disk driver at the pace of a device (the mixed output written to a
// file every pass of the mixer, as a sound card would take it):
//
// - mixing: processor time of the whole process (getrusage: the mixer's thread, the driver's
//   writes) per second of sound, with nothing playing, and with 32 voices (each its own tone,
//   repeating, 28 of them panned) plus the music (a 44.1 kHz track like the game's meadow, which
//   the mixer takes as it is; MUSIC_RATE=22050 measures a track it resamples);
// - latency: the time from Play to the moment the first pass that holds the sound is written,
//   for Play calls at random moments between passes.
//
//   ./bench_sound [seconds per mixing run] [latency samples]
//   ZARVO_SOUND_BUFFER=512 ./bench_sound      (the mixer's pass in frames; 1,024 unless set)
#include "sound/ZarvoSound.h"
#include "vcl/SysUtils.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A mono 16-bit WAV of a sine tone.
std::vector<uint8_t> Tone(double hz, double seconds, double amplitude, int rate) {
    const auto n = size_t(seconds * rate);
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    Put(out, uint32_t(36 + 2 * n), 4);
    for (char c : std::string("WAVEfmt ")) out.push_back(uint8_t(c));
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, 1, 2);
    Put(out, uint32_t(rate), 4);
    Put(out, uint32_t(rate * 2), 4);
    Put(out, 2, 2);
    Put(out, 16, 2);
    for (char c : std::string("data")) out.push_back(uint8_t(c));
    Put(out, uint32_t(2 * n), 4);
    for (size_t i = 0; i < n; ++i)
        Put(out,
            uint16_t(int16_t(std::lround(amplitude * 32767 *
                                         std::sin(2 * 3.14159265358979 * hz * double(i) / rate)))),
            2);
    return out;
}

// A rate from the environment (to measure what resampling costs), else `otherwise`.
int Rate(const char* name, int otherwise) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : otherwise;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor time per second of sound while `seconds` of it play.
double CpuShare(double seconds) {
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return (CpuSeconds() - cpu0) / wall;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

off_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// The first frame from `from` on whose left sample is loud.
long Onset(const std::string& path, off_t from) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    int16_t frame[2];
    for (long at = long(from / 4); in.read(reinterpret_cast<char*>(frame), sizeof frame); ++at)
        if (std::abs(int(frame[0])) > 3000) return at;
    return -1;
}

void Mixing(double seconds, int runs) {
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    const std::string track = "/tmp/zarvo-bench-sound-music.wav";
    {
        const std::vector<uint8_t> wav = Tone(220, 10, 0.3, Rate("MUSIC_RATE", 44100));
        std::ofstream(track, std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    }
    std::vector<double> idle, busy;
    for (int run = 0; run < runs; ++run) {
        auto* sound = vcl::Create<TZarvoSound>(nullptr);
        sound->Initialize();
        for (int v = 0; v < 32; ++v) {
            TSoundItem* item = sound->Sounds->Add();
            item->Name = std::to_string(v);
            const std::vector<uint8_t> wav = Tone(200 + 37 * v, 1.0 + 0.1 * v, 0.02, 44100);
            item->LoadFromMemory(wav.data(), wav.size());
        }
        idle.push_back(CpuShare(seconds));
        for (int v = 0; v < 32; ++v)
            sound->Play(std::to_string(v), 1, float(v % 9 - 4) / 4, TZarvoSound::LoopForever);
        sound->PlayMusic(track);
        busy.push_back(CpuShare(seconds));
        delete sound;
    }
    std::printf("mixing (%d runs of %.0f s): nothing playing %.2f %% of a core (%.2f-%.2f), "
                "32 voices and music %.2f %% (%.2f-%.2f)\n",
                runs, seconds, 100 * Median(idle),
                100 * *std::min_element(idle.begin(), idle.end()),
                100 * *std::max_element(idle.begin(), idle.end()), 100 * Median(busy),
                100 * *std::min_element(busy.begin(), busy.end()),
                100 * *std::max_element(busy.begin(), busy.end()));
}

void Latency(int samples) {
    const std::string path = "/tmp/zarvo-bench-sound-latency.raw";
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    auto* sound = vcl::Create<TZarvoSound>(nullptr);
    sound->Initialize();
    TSoundItem* item = sound->Sounds->Add();
    const std::vector<uint8_t> wav = Tone(1000, 0.02, 0.5, 44100);
    item->LoadFromMemory(wav.data(), wav.size());
    std::mt19937 random(7);
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        // A random moment between two passes of the mixer.
        std::this_thread::sleep_for(std::chrono::microseconds(60000 + random() % 30000));
        const off_t before = FileSize(path);
        const auto t0 = Clock::now();
        sound->Play(item);
        long onset = -1;
        while (Clock::now() - t0 < std::chrono::seconds(1)) {
            const off_t size = FileSize(path);
            if (size > before && (onset = Onset(path, before)) >= 0 && size >= (onset + 1) * 4)
                break;
            onset = -1;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (onset >= 0)
            ms.push_back(std::chrono::duration<double>(Clock::now() - t0).count() * 1e3);
    }
    delete sound;
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::printf("latency: no sound found\n");
        return;
    }
    std::printf("latency (%zu plays): median %.1f ms, 95th percentile %.1f ms, most %.1f ms\n",
                ms.size(), Median(ms), ms[ms.size() * 95 / 100], ms.back());
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const int samples = argc > 2 ? std::atoi(argv[2]) : 100;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    unsetenv("SDL_DISKAUDIODELAY");
    const char* buffer = std::getenv("ZARVO_SOUND_BUFFER");
    std::printf("SDL's disk driver at the pace of a device, 44.1 kHz, %s frames a pass\n",
                buffer ? buffer : "1024");
    Mixing(seconds, 3);
    Latency(samples);
}
