// RIFF WAVE files as the decoders are given them (found by tests/fuzz/sound_files):
// - each chunk's announced length cut to the bytes that follow it: SDL's WAV reader allocates a
//   data chunk at its announced length before reading it, and a 250-byte file announcing 2 GB of
//   samples took 2 GB;
// - a format of no channels, no rate or no block refused: opened as music, a file of no channels
//   divides by zero inside SDL, and one of a billion frames a second asks for memory it cannot
//   count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

// Fits the chunk lengths of a RIFF WAVE file image to its size; other files are left as they are.
void FitWaveChunks(std::vector<uint8_t>& file);

// The first bytes of a file (its format chunk among them): empty when the mixer may be given it,
// else why not. Files that are not WAV, and WAV files whose format is not in `head`, pass.
std::string WaveFormatProblem(const std::vector<uint8_t>& head);

} // namespace audio
