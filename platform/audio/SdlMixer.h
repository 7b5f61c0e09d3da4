// The mixer over SDL2_mixer: 44.1 kHz 16-bit stereo, on SDL's audio driver (SDL_AUDIODRIVER
// chooses one). When no device opens, it says so once on standard error and runs on SDL's dummy
// driver, which keeps the pace of a device and is heard nowhere; where that driver does not work
// (the browser build has no audio thread) the mixer stays closed and every call does nothing.
#pragma once

#include "audio/Audio.h"

#include <memory>

namespace audio {

std::shared_ptr<Mixer> MakeSdlMixer();

// Frames mixed per pass: ZARVO_SOUND_BUFFER (a power of two, 256 to 16384) or the platform's own
// choice (AudioConfig.cpp, AudioConfigWeb.cpp).
int ChunkFrames();
int DefaultChunkFrames();

// Keeps the audio drivers' libraries from printing while the mixer opens: a missing device is
// reported in one line of the mixer's own (DriverMessages.cpp, DriverMessagesWeb.cpp).
void QuietDriverMessages(bool quiet);

} // namespace audio
