// The sounds of the coins example: a coin's ring, the hero's bump, the end of a game and a short
// tune that loops without a seam.
#include "Synth.h"

#include <filesystem>

namespace soundgen {

using namespace synth;

namespace {

// The frequency of a note, in semitones from A4.
double Note(int semitones) {
    return 440 * std::pow(2.0, semitones / 12.0);
}

// A square-ish voice: a square wave softened by a low-pass filter.
struct Voice {
    Phase phase;
    LowPass soft;
    Voice(int rate, double hz) : phase(rate), soft(hz, rate) {}
    double operator()(double frequency) { return soft(Square(phase.Step(frequency))); }
};

} // namespace

Sound CoinRing() {
    const int rate = CallRate;
    const double length = 0.32;
    std::vector<double> out(size_t(length * rate));
    Voice voice(rate, 5000);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        // Two notes, the second a fourth above, as coins in games have rung for ever.
        const double hz = t < 0.07 ? Note(14) : Note(19);
        out[i] = voice(hz) * Envelope(t < 0.07 ? t : t - 0.07, 0.004, t < 0.07 ? 0.2 : 0.09);
    }
    return ToSound(out, rate, 0.6);
}

Sound Bump() {
    const int rate = CallRate;
    const double length = 0.4;
    std::vector<double> out(size_t(length * rate));
    Phase phase(rate);
    LowPass dull(900, rate);
    Rng rng(29);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        // A falling growl with a puff of noise.
        const double hz = 180 * std::exp(-t * 3.5);
        const double growl = Saw(phase.Step(hz)) + 0.5 * rng.Range(-1, 1) * std::exp(-t * 20);
        out[i] = dull(growl) * Envelope(t, 0.005, 0.12);
    }
    return ToSound(out, rate, 0.7);
}

Sound GameOverTune() {
    const int rate = CallRate;
    const int notes[] = {7, 2, -2, -5};
    const double step = 0.28, length = step * 4 + 0.6;
    std::vector<double> out(size_t(length * rate));
    Voice voice(rate, 2500);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        const int n = std::min(3, int(t / step));
        const double local = t - n * step;
        out[i] = voice(Note(notes[n])) * Envelope(local, 0.01, n == 3 ? 0.35 : 0.12);
    }
    return ToSound(out, rate, 0.6);
}

Sound CoinsTune() {
    const int rate = 16000;
    // Four bars of four beats at 144 beats a minute: a melody over a bass on the chords C,
    // A minor, F and G. Every note fades in and out within its beat, so the end runs into the
    // start.
    const double beat = 60.0 / 144;
    const int beats = 16;
    const int melody[beats] = {3, 7, 10, 7, 12, 10, 7, 3, 8, 12, 15, 12, 10, 14, 10, 5};
    const int bass[4] = {-21, -24, -28, -26};
    std::vector<double> out(size_t(beats * beat * rate));
    Voice lead(rate, 3000);
    Phase low(rate);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        const int b = std::min(beats - 1, int(t / beat));
        const double local = t - b * beat;
        const double gate = std::min({1.0, local / 0.01, (beat - local) / 0.04});
        const double leadPart = 0.45 * lead(Note(melody[b])) * Envelope(local, 0.01, 0.2);
        const double bassPart = 0.55 * Sine(low.Step(Note(bass[b / 4])));
        out[i] = (leadPart + bassPart) * std::max(0.0, gate);
    }
    return ToSound(out, rate, 0.5);
}

std::string WriteCoinsSounds(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return "cannot create " + folder + ": " + ec.message();
    const std::pair<const char*, Sound> sounds[] = {
        {"coin.wav", CoinRing()},
        {"bump.wav", Bump()},
        {"over.wav", GameOverTune()},
        {"tune.wav", CoinsTune()},
    };
    for (const auto& [name, sound] : sounds)
        if (std::string error = SaveWav(sound, folder + "/" + name); !error.empty()) return error;
    return "";
}

} // namespace soundgen
