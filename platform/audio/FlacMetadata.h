// FLAC files as the decoders are given them: the metadata blocks at the start of the file walked
// first, and a file whose blocks do not fit refused. The mixer's FLAC reader does not free what it
// made when libFLAC refuses the metadata (Debian's SDL2_mixer 2.6.2: about 14 KB a file, found by
// tests/fuzz/sound_files), so what libFLAC would refuse for its lengths is refused here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

// The first bytes of a file of `fileSize` bytes: empty when the mixer may be given it, else why
// not. Files that are not FLAC pass; so do blocks beyond `head`, but for their lengths.
std::string FlacMetadataProblem(const std::vector<uint8_t>& head, uint64_t fileSize);

} // namespace audio
