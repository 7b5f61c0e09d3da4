// What the sounds are made of: a seeded noise source, one-pole filters, envelopes, oscillators
// that keep their phase through a changing frequency, and the step to 16-bit samples.
#pragma once

#include "SoundGen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace soundgen::synth {

inline constexpr double kTau = 6.283185307179586;

// xorshift64*: the same numbers on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in [0, 1).
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [a, b).
    double Range(double a, double b) { return a + (b - a) * Unit(); }

private:
    uint64_t state_;
};

// A one-pole low-pass filter with its corner at `hz`.
class LowPass {
public:
    LowPass(double hz, int rate) : a_(1 - std::exp(-kTau * hz / rate)) {}
    double operator()(double x) { return y_ += a_ * (x - y_); }

private:
    double a_;
    double y_ = 0;
};

// An oscillator: Step(frequency) advances the phase (in turns) by one sample.
class Phase {
public:
    explicit Phase(int rate) : rate_(rate) {}
    double Step(double hz) {
        const double p = phase_;
        phase_ += hz / rate_;
        phase_ -= std::floor(phase_);
        return p;
    }

private:
    int rate_;
    double phase_ = 0;
};

inline double Sine(double turns) {
    return std::sin(kTau * turns);
}
inline double Saw(double turns) {
    return 2 * turns - 1;
}
inline double Square(double turns) {
    return turns < 0.5 ? 1 : -1;
}

// Rises over `attack` seconds, then falls away exponentially with time constant `decay`.
inline double Envelope(double t, double attack, double decay) {
    if (t < 0) return 0;
    const double rise = attack > 0 ? std::min(1.0, t / attack) : 1;
    return rise * std::exp(-std::max(0.0, t - attack) / decay);
}

// A smooth bump from 0 to 1 and back over [0, length].
inline double Window(double t, double length) {
    if (t <= 0 || t >= length) return 0;
    const double s = std::sin(kTau * 0.5 * t / length);
    return s * s;
}

// Scaled so that its loudest sample is `peak` (of full scale), then rounded to 16 bits.
Sound ToSound(const std::vector<double>& samples, int rate, double peak);

} // namespace soundgen::synth
