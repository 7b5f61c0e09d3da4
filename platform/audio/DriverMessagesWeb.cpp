// The browser's audio has no library of its own that prints.
#include "audio/SdlMixer.h"

namespace audio {

void QuietDriverMessages(bool) {}

} // namespace audio
