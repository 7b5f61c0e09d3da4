/*
 * Keeps the books on reserved mixer channels and hands out the one mixer the program shares. Only
 * a weak reference is held here, so the users' shared pointers decide how long the mixer lives.
 * Muting and the recorded answers are program-wide too.
 */
#include "audio/Audio.h"

#include "audio/SdlMixer.h"
#include "win/Session.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace audio {

namespace session = win::session;

int Mixer::ReserveChannels(int count) {
    if (count <= 0) return ChannelCount();
    // The first run of `count` free channels, else new ones at the end.
    int first = 0, run = 0;
    for (int c = 0; c < ChannelCount() && run < count; ++c) {
        if (reserved_[size_t(c)]) {
            run = 0;
            // A reserved channel breaks the run, so the search restarts just after it.
            first = c + 1;
        } else {
            ++run;
        }
    }
    // A free run at the end is extended, not skipped: with channel 0 taken, channel 1 free and
    // count 3, first is 1 and the mixer grows to 4.
    if (first + count > ChannelCount()) {
        reserved_.resize(size_t(first + count), false);
        SetChannelCount(ChannelCount());
    }
    std::fill_n(reserved_.begin() + first, count, true);
    return first;
}

void Mixer::ReleaseChannels(int first, int count) {
    // Clamping drops channels that do not exist: first -1 with count 3 releases 0 and 1.
    for (int c = std::max(first, 0); c < std::min(first + count, ChannelCount()); ++c) {
        Stop(c);
        reserved_[size_t(c)] = false;
    }
}

namespace {

MixerMaker& Maker() {
    static MixerMaker maker;
    return maker;
}

std::weak_ptr<Mixer>& Current() {
    static std::weak_ptr<Mixer> current;
    return current;
}

} // namespace

std::shared_ptr<Mixer> SharedMixer() {
    if (std::shared_ptr<Mixer> mixer = Current().lock()) return mixer;
    std::shared_ptr<Mixer> mixer = Maker() ? Maker()() : MakeSdlMixer();
    Current() = mixer;
    return mixer;
}

void SetMixerMaker(MixerMaker maker) {
    Maker() = std::move(maker);
    // Forgets the current mixer without closing it; those who hold it keep it, and the next
    // SharedMixer call makes another.
    Current().reset();
}

namespace {
bool programMuted = false;
}

bool Muted() {
    const char* value = std::getenv("ZARVO_MUTE");
    return programMuted || (value && std::strcmp(value, "1") == 0);
}

void SetMuted(bool muted) {
    programMuted = muted;
}

int64_t Ask(Question question, const std::function<int64_t()>& live) {
    // Indexed by Question, so the order must match that enum.
    static constexpr session::Tag kTags[] = {session::Tag::SoundDevice, session::Tag::SoundVoice,
                                             session::Tag::MusicPlaying,
                                             session::Tag::MusicPosition};
    return session::Answer(kTags[static_cast<size_t>(question)], live);
}

} // namespace audio
