/*
 * Scales synthesised samples to 16 bits, packs them into WAV files and writes the game's and the
 * examples' sets of sounds. The set writers create their folder first, because SaveWav only opens
 * the file. Errors travel as strings: the first non-empty one ends the run, and files written
 * before it stay on disk.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace soundgen {

Sound synth::ToSound(const std::vector<double>& samples, int rate, double peak) {
    double loudest = 0;
    for (double v : samples) loudest = std::max(loudest, std::abs(v));
    // Silent input has no peak to divide by, so it gets scale 0 and stays silent. With peak 0.7
    // and a loudest sample of 2.0, the scale is about 11468 and that sample becomes 22937.
    const double scale = loudest > 0 ? peak * 32767 / loudest : 0;
    Sound s;
    s.Rate = rate;
    s.Samples.reserve(samples.size());
    for (double v : samples)
        s.Samples.push_back(int16_t(std::clamp(std::lround(v * scale), -32767l, 32767l)));
    return s;
}

namespace {

// Lowest byte first, as WAV requires: 0x1234 in 2 bytes goes out as 34 12.
void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

std::string SaveWav(const Sound& sound, const std::string& path) {
    if (sound.Rate <= 0 || sound.Samples.empty()) return "empty sound for " + path;
    const auto data = uint32_t(sound.Samples.size() * 2);
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    Put(out, 36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(out, 16, 4);
    Put(out, 1, 2); // PCM
    Put(out, 1, 2); // mono
    Put(out, uint32_t(sound.Rate), 4);
    // Bytes per second, then bytes per frame: one channel of 2 bytes.
    Put(out, uint32_t(sound.Rate) * 2, 4);
    Put(out, 2, 2);
    Put(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put(out, data, 4);
    for (int16_t v : sound.Samples) Put(out, uint16_t(v), 2);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "cannot write " + path;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first in the test so that the file is closed even after a short write; it also
    // reports failures in flushing buffered data.
    if (std::fclose(f) != 0 || !written) return "cannot write " + path;
    return "";
}

namespace {

std::string Folder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return ec ? "cannot create " + folder + ": " + ec.message() : "";
}

} // namespace

std::string WriteSounds(const std::string& folder) {
    const std::string dir = (std::filesystem::path(folder) / "sound").string();
    if (std::string error = Folder(dir); !error.empty()) return error;
    if (std::string error = SaveWav(Meadow(44100, 12), dir + "/meadow.wav"); !error.empty())
        return error;
    for (int kind = 0; kind < MonsterKindCount; ++kind)
        if (std::string error =
                SaveWav(MonsterCall(kind), dir + "/" + MonsterKindNames[size_t(kind)] + ".wav");
            !error.empty())
            return error;
    return "";
}

std::string WriteExampleSounds(const std::string& folder) {
    if (std::string error = Folder(folder); !error.empty()) return error;
    // The three sounds are built before the first is saved.
    const std::pair<const char*, Sound> sounds[] = {
        {"blip.wav", Blip()}, {"chime.wav", Chime()}, {"meadow.wav", Meadow(16000, 5)}};
    for (const auto& [name, sound] : sounds)
        if (std::string error = SaveWav(sound, folder + "/" + name); !error.empty()) return error;
    return "";
}

} // namespace soundgen
