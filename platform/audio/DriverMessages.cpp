// ALSA's library prints its own lines on standard error when it finds no sound card (eight of them
// on a machine without one), before SDL reports the failure that the mixer then reports in one
// line of its own. While the mixer opens, ALSA's error handler is one that says nothing. SDL
// loads the library at run time; loading it here first gives SDL the same instance.
#include "audio/SdlMixer.h"

#include <dlfcn.h>

namespace audio {

namespace {

using Handler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                         ...);
using SetHandler = int (*)(Handler handler);

void Silent(const char*, int, const char*, int, const char*, ...) {}

SetHandler AlsaSetHandler() {
    static const SetHandler set = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        return alsa ? reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))
                    : nullptr;
    }();
    return set;
}

} // namespace

void QuietDriverMessages(bool quiet) {
    // A null handler puts ALSA's own back.
    if (SetHandler set = AlsaSetHandler()) set(quiet ? Silent : nullptr);
}

} // namespace audio
