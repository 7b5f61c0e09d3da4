// What the tests of real mixing share: tones made as WAV file images, SDL's disk driver as the
// sound device (it writes the mixed output to a file at the pace of a device), and the measures
// taken on that output (onset, level, the level of one frequency, the frequency).
#pragma once

#include "support/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace st {

constexpr int kRate = 44100; // what the mixer opens
constexpr double kPi = 3.14159265358979323846;

inline void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A 16-bit PCM WAV file image of `samples` (full scale 1) at `rate`, mono.
inline std::vector<uint8_t> Wav(const std::vector<double>& samples, int rate = kRate) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    const auto data = uint32_t(samples.size() * 2);
    Put(out, 36 + data, 4);
    for (char c : std::string("WAVEfmt ")) out.push_back(uint8_t(c));
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, 1, 2);
    Put(out, uint32_t(rate), 4);
    Put(out, uint32_t(rate) * 2, 4);
    Put(out, 2, 2);
    Put(out, 16, 2);
    for (char c : std::string("data")) out.push_back(uint8_t(c));
    Put(out, data, 4);
    for (double v : samples)
        Put(out, uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767))), 2);
    return out;
}

// A sine tone of `seconds` at `hz`, peak `amplitude`.
inline std::vector<double> Sine(double hz, double seconds, double amplitude, int rate = kRate) {
    std::vector<double> s(size_t(std::lround(seconds * rate)));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * std::sin(2 * kPi * hz * double(i) / rate);
    return s;
}

inline std::vector<uint8_t> ToneWav(double hz, double seconds, double amplitude, int rate = kRate) {
    return Wav(Sine(hz, seconds, amplitude, rate), rate);
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// What the disk driver wrote: 16-bit stereo at kRate, as -1..1.
struct Output {
    std::vector<double> left, right;
    size_t Frames() const { return left.size(); }
    const std::vector<double>& Side(int side) const { return side == 0 ? left : right; }
};

inline Output ReadOutput(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    Output out;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const auto at = [&](size_t k) {
            return double(int16_t(uint16_t(bytes[k] | (bytes[k + 1] << 8)))) / 32768.0;
        };
        out.left.push_back(at(i));
        out.right.push_back(at(i + 2));
    }
    return out;
}

constexpr size_t kNone = size_t(-1);

// The first frame from `from` on where either side rises above `threshold`, or kNone.
inline size_t Onset(const Output& o, size_t from = 0, double threshold = 0.01) {
    for (size_t i = from; i < o.Frames(); ++i)
        if (std::abs(o.left[i]) > threshold || std::abs(o.right[i]) > threshold) return i;
    return kNone;
}

// One past the last frame above `threshold`.
inline size_t End(const Output& o, double threshold = 0.01) {
    for (size_t i = o.Frames(); i > 0; --i)
        if (std::abs(o.left[i - 1]) > threshold || std::abs(o.right[i - 1]) > threshold) return i;
    return 0;
}

// The peak amplitude of the `hz` component of frames [from, from + count) (Goertzel).
inline double Amplitude(const std::vector<double>& s, size_t from, size_t count, double hz) {
    const double w = 2 * kPi * hz / kRate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i) {
        const double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
    return 2 * std::sqrt(re * re + im * im) / double(count);
}

inline double Rms(const std::vector<double>& s, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i) sum += s[i] * s[i];
    return std::sqrt(sum / double(count));
}

// Rising zero crossings per second.
inline double Frequency(const std::vector<double>& s, size_t from, size_t count) {
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = from + 1; i < from + count && i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings++ == 0) first = i;
            last = i;
        }
    return crossings > 1 ? double(crossings - 1) * kRate / double(last - first) : 0;
}

// Frames in `seconds`.
inline size_t Frames(double seconds) {
    return size_t(std::lround(seconds * kRate));
}

// The mixers opened while it lives write to test-output/sound-<name>.raw through SDL's disk
// driver, at the pace of a device.
class DiskOutput {
public:
    explicit DiskOutput(const std::string& name)
        : path(zt::ArtifactPath("sound-" + name + ".raw")) {
        std::remove(path.c_str());
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        ::unsetenv("SDL_DISKAUDIODELAY");
    }
    ~DiskOutput() {
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }
    DiskOutput(const DiskOutput&) = delete;
    DiskOutput& operator=(const DiskOutput&) = delete;
    Output Read() const { return ReadOutput(path); }

    std::string path;
};

} // namespace st
