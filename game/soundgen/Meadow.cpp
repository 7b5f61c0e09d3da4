// The meadow: wind in the grass, gusting on a cycle of the loop's length, and groups of bird
// chirps. Made longer than the loop by half a second, which is blended into its start, so the end
// runs into the start without a seam.
#include "Synth.h"

namespace soundgen {

using namespace synth;

namespace {

// A bird's group of chirps from `start`: each a quick sweep with a warble, a little lower or
// higher than the one before.
void AddBird(std::vector<double>& out, int rate, double start, Rng& rng) {
    const int chirps = 2 + int(rng.Unit() * 4);
    double pitch = rng.Range(2400, 4200);
    const double sweep = rng.Range(-0.35, 0.35);
    const double level = rng.Range(0.8, 1.4);
    double t0 = start;
    for (int c = 0; c < chirps; ++c) {
        const double length = rng.Range(0.05, 0.12);
        Phase phase(rate);
        const auto first = size_t(t0 * rate), count = size_t(length * rate);
        for (size_t i = 0; i < count && first + i < out.size(); ++i) {
            const double t = double(i) / rate, u = t / length;
            const double hz = pitch * (1 + sweep * u) * (1 + 0.03 * Sine(t * 38));
            out[first + i] += level * Window(t, length) * Sine(phase.Step(hz));
        }
        pitch *= rng.Range(0.9, 1.08);
        t0 += length + rng.Range(0.04, 0.11);
    }
}

} // namespace

Sound Meadow(int rate, double seconds) {
    const auto loop = size_t(seconds * rate), blend = size_t(rate / 2);
    std::vector<double> x(loop + blend, 0.0);
    Rng rng(1207);
    // Wind: noise through two low-passes, plus a little of the brighter rustle, under gusts whose
    // cycles divide the loop.
    LowPass low1(380, rate), low2(380, rate), dull(2500, rate);
    const double phaseA = rng.Unit(), phaseB = rng.Unit();
    for (size_t i = 0; i < x.size(); ++i) {
        const double n = rng.Range(-1, 1);
        const double t = double(i) / rate / seconds;
        const double gust =
            0.6 + 0.25 * Sine(t + phaseA) + 0.15 * Sine(3 * t + phaseB) * Sine(2 * t + phaseA);
        const double body = low2(low1(n)) * 9;
        const double rustle = (n - dull(n)) * 0.08;
        x[i] = gust * (body + rustle * gust * gust);
    }
    // Birds, clear of the blended stretches at either end.
    const int birds = std::max(2, int(seconds * 0.6));
    for (int b = 0; b < birds; ++b) {
        const double at = 0.6 + (seconds - 1.8) * (b + rng.Range(0.1, 0.7)) / birds;
        AddBird(x, rate, at, rng);
    }
    std::vector<double> out(loop);
    for (size_t i = 0; i < loop; ++i) {
        if (i < blend) {
            const double w = double(i) / double(blend);
            out[i] = x[i] * w + x[loop + i] * (1 - w);
        } else {
            out[i] = x[i];
        }
    }
    return ToSound(out, rate, 0.35);
}

} // namespace soundgen
