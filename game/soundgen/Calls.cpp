// The monsters' calls, one per kind, each under a second: hoots, a hiss, a growl, a chirp, a
// bellow, squeaks and a buzzing warble.
#include "Synth.h"

namespace soundgen {

using namespace synth;

const std::array<const char*, MonsterKindCount> MonsterKindNames = {"Ko", "Salt Viper", "Rn", "Vy",
                                                                    "Lh", "Pw",         "Xe"};

namespace {

using Voice = double (*)(double t, Phase& phase, Rng& rng, LowPass& filter);

// `length` seconds of `voice` at CallRate, at 70 % of full scale.
Sound Make(double length, double filterHz, uint64_t seed, Voice voice) {
    std::vector<double> out(size_t(length * CallRate));
    Phase phase(CallRate);
    Rng rng(seed);
    LowPass filter(filterHz, CallRate);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = voice(double(i) / CallRate, phase, rng, filter);
    // The last 20 ms fade out, so that no sound ends with a click.
    const size_t fade = std::min(out.size(), size_t(CallRate / 50));
    for (size_t i = 0; i < fade; ++i) out[out.size() - 1 - i] *= double(i) / double(fade);
    return ToSound(out, CallRate, 0.7);
}

// Two falling hoots.
double Ko(double t, Phase& phase, Rng&, LowPass&) {
    const double second = t >= 0.17 ? 0.17 : 0;
    const double u = t - second;
    const double hz = (second > 0 ? 440 : 520) - 400 * u;
    const double p = phase.Step(hz);
    return Envelope(u, 0.006, 0.05) * (Sine(p) + 0.3 * Sine(2 * p));
}

// A hiss that swells, with a rattle in it.
double SaltViper(double t, Phase&, Rng& rng, LowPass& filter) {
    const double n = rng.Range(-1, 1);
    const double bright = n - filter(n);
    return Window(t, 0.5) * (0.7 + 0.3 * Square(std::fmod(t * 28, 1.0))) * bright;
}

// A low growl with a shake.
double Rn(double t, Phase& phase, Rng& rng, LowPass& filter) {
    const double hz = 85 + 5 * Sine(t * 6);
    const double rough = 0.75 + 0.25 * rng.Range(-1, 1);
    return Window(t, 0.6) * filter(Saw(phase.Step(hz)) * rough);
}

// A chirp up and a short fall.
double Vy(double t, Phase& phase, Rng&, LowPass&) {
    const double hz = t < 0.2 ? 600 + 6000 * t : 1800 - 4000 * (t - 0.2);
    const double p = phase.Step(hz);
    return Window(t, 0.3) * (Sine(p) + 0.2 * Sine(3 * p));
}

// A deep bellow, falling.
double Lh(double t, Phase& phase, Rng&, LowPass&) {
    const double p = phase.Step(140 - 65 * t);
    return Envelope(t, 0.08, 0.3) * (Sine(p) + 0.5 * Sine(2 * p) + 0.25 * Sine(3 * p));
}

// Two quick squeaks.
double Pw(double t, Phase& phase, Rng&, LowPass&) {
    const double u = std::fmod(t, 0.11);
    const double p = phase.Step(1400 - 4500 * u);
    return Window(u, 0.09) * Sine(p);
}

// A buzzing warble.
double Xe(double t, Phase& phase, Rng&, LowPass& filter) {
    const double hz = 330 + 40 * Sine(t * 18);
    return Window(t, 0.45) * filter(Square(phase.Step(hz)));
}

} // namespace

Sound MonsterCall(int kind) {
    switch (kind) {
    case 0:
        return Make(0.35, 1, 1, Ko);
    case 1:
        return Make(0.5, 3500, 2, SaltViper);
    case 2:
        return Make(0.6, 600, 3, Rn);
    case 3:
        return Make(0.3, 1, 4, Vy);
    case 4:
        return Make(0.7, 1, 5, Lh);
    case 5:
        return Make(0.22, 1, 6, Pw);
    case 6:
        return Make(0.45, 2500, 7, Xe);
    default:
        return {};
    }
}

Sound Blip() {
    return Make(0.12, 4000, 8, [](double t, Phase& phase, Rng&, LowPass& filter) {
        return Envelope(t, 0.004, 0.04) * filter(Square(phase.Step(500 + 6000 * t)));
    });
}

// Partials of a small bell, each dying away at its own rate.
Sound Chime() {
    return Make(1.2, 1, 9, [](double t, Phase&, Rng&, LowPass&) {
        static const double partials[4][3] = {
            {880, 1.0, 0.5}, {2090, 0.5, 0.25}, {2600, 0.3, 0.15}, {3950, 0.2, 0.08}};
        double v = 0;
        for (const auto& p : partials) v += p[1] * Envelope(t, 0.002, p[2]) * Sine(p[0] * t);
        return v;
    });
}

} // namespace soundgen
