#include "audio/SdlMixer.h"

namespace audio {

// 1,024 frames at 44.1 kHz: a pass every 23 ms, well within the 50 ms a sound may take from Play
// to the loudspeaker (docs/performance.md).
int DefaultChunkFrames() {
    return 1024;
}

} // namespace audio
