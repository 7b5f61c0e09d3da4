// The generator of the game's and the examples' sounds: a meadow (wind and birds) that loops
// without a seam, a call for each of the seven monster kinds, and two effects for the examples.
// Every sound is made in code from fixed seeds, so two runs give the same samples.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace soundgen {

// A mono sound, 16-bit samples.
struct Sound {
    int Rate = 0;
    std::vector<int16_t> Samples;

    double Seconds() const { return Rate > 0 ? double(Samples.size()) / Rate : 0; }
    bool operator==(const Sound& other) const = default;
};

inline constexpr int CallRate = 22050;

// The monster kinds in the game's order (its MonsterInfo and the picture generator's).
inline constexpr int MonsterKindCount = 7;
extern const std::array<const char*, MonsterKindCount> MonsterKindNames;

// Wind in the grass with a few birds, `seconds` long at `rate`; its end runs into its start.
Sound Meadow(int rate, double seconds);
// kind indexes MonsterKindNames; out of range gives an empty sound.
Sound MonsterCall(int kind);
// A short rising blip and a bell, for the examples.
Sound Blip();
Sound Chime();

// Writes a 16-bit PCM WAV file. Returns an empty string or the error.
std::string SaveWav(const Sound& sound, const std::string& path);

// Writes the game's sounds below folder: sound/meadow.wav (12 s at 44.1 kHz, the mixer's own
// rate, so that it streams without resampling) and sound/<Kind>.wav, creating the folder.
// Returns an empty string or the first error.
std::string WriteSounds(const std::string& folder);
// Writes the examples' sounds into folder: blip.wav, chime.wav and meadow.wav (a shorter loop).
std::string WriteExampleSounds(const std::string& folder);

// The coins example's sounds: a coin's ring, the hero's bump, the end of a game, and a tune of
// four bars that loops without a seam.
Sound CoinRing();
Sound Bump();
Sound GameOverTune();
Sound CoinsTune();
// Writes them into folder: coin.wav, bump.wav, over.wav and tune.wav.
std::string WriteCoinsSounds(const std::string& folder);

} // namespace soundgen
