#include "audio/SdlMixer.h"

namespace audio {

// The browser mixes on the page's main thread between frames: 4,096 frames (93 ms) carry the sound
// over a slow frame of up to about 100 ms, where 1,024 would break up at 50 ms.
int DefaultChunkFrames() {
    return 4096;
}

} // namespace audio
