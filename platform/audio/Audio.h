/// @file
/// The sound seam: one mixer per program that plays decoded samples on numbered channels and
/// streams one music track, over SDL2_mixer. The engine's sound component drives it; tests put a
/// mixer of their own in its place (SetMixerMaker).
///
/// Volumes run from 0 (silent) to 1 (as recorded), pans from -1 (left only) through 0 (both sides
/// at full level) to +1 (right only). Loops count the repeats after the first play: 0 plays once,
/// -1 repeats until stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace audio {

/// A decoded sound held by the mixer; 0 is none.
using SampleId = uint32_t;

/// How the mixer's output came up.
struct OpenResult {
    /// The mixer runs: channels play and end in real time, music streams.
    bool open = false;
    /// Nothing reaches a loudspeaker: no sound device could be opened, or ZARVO_MUTE=1.
    bool silent = false;
    std::string driver; ///< SDL's audio driver: "pulseaudio", "alsa", "disk", "dummy"...
    int rate = 0;       ///< frames per second
    int chunk = 0;      ///< frames mixed per pass of the mixer
};

/// A mixer. Every call is valid in every state: before Open, after a failed Open and for channels
/// or samples that do not exist, calls do nothing and queries answer false or 0.
class Mixer {
public:
    virtual ~Mixer() = default;

    /// Opens the output, once; later calls give the first answer.
    virtual OpenResult Open() = 0;

    /// Sets aside `count` channels for one user and gives the first of them: they are that user's
    /// until released. The mixer grows to hold them.
    int ReserveChannels(int count);
    void ReleaseChannels(int first, int count);
    /// Channels 0 .. count - 1 exist (reserved or not).
    int ChannelCount() const { return static_cast<int>(reserved_.size()); }

    /// Decodes a whole file (WAV, Ogg Vorbis, FLAC, MP3) or file image in memory; 0 and the
    /// reason in `error` when it cannot.
    virtual SampleId LoadSample(const std::string& path, std::string& error) = 0;
    virtual SampleId LoadSample(const void* data, size_t size, std::string& error) = 0;
    /// Stops the channels playing it, then frees it.
    virtual void FreeSample(SampleId sample) = 0;

    /// Starts `sample` on `channel`, stopping what the channel played.
    virtual bool Play(int channel, SampleId sample, float volume, float pan, int loops) = 0;
    virtual void Stop(int channel) = 0;
    virtual void SetVolume(int channel, float volume) = 0;
    virtual void SetPan(int channel, float pan) = 0;
    /// Playing or paused.
    virtual bool Playing(int channel) = 0;
    /// Holds or resumes every channel.
    virtual void PauseChannels(bool paused) = 0;

    /// Opens a track to be streamed from its file (closing the one before).
    virtual bool OpenMusic(const std::string& path, std::string& error) = 0;
    virtual void CloseMusic() = 0;
    /// Plays the open track from its start, rising from silence over `fadeInMs`.
    virtual bool PlayMusic(int loops, int fadeInMs) = 0;
    /// Falls to silence over `ms`, then stops.
    virtual void FadeOutMusic(int ms) = 0;
    virtual void StopMusic() = 0;
    virtual void PauseMusic(bool paused) = 0;
    /// Playing or paused.
    virtual bool MusicPlaying() = 0;
    /// Seconds into the track (into the current pass when it loops).
    virtual double MusicPosition() = 0;
    virtual void SetMusicVolume(float volume) = 0;

protected:
    /// Makes channels 0 .. count - 1 exist.
    virtual void SetChannelCount(int count) = 0;

private:
    std::vector<bool> reserved_;
};

/// The program's mixer, shared by its users and closed when the last one lets go of it.
std::shared_ptr<Mixer> SharedMixer();
/// Makes the mixers SharedMixer gives from now on (tests); an empty maker restores SDL2_mixer's.
using MixerMaker = std::function<std::shared_ptr<Mixer>()>;
void SetMixerMaker(MixerMaker maker);

/// The program's sound reaches no loudspeaker, though everything runs as with sound: the program
/// chose so (SetMuted, from its command line, say), or ZARVO_MUTE=1. Read when the mixer opens.
bool Muted();
void SetMuted(bool muted);

/// What a program reads back from the sound side, which a recorded session keeps (win/Session.h):
/// `live` is asked when the run is live or recording, and a replay answers from the recording.
enum class Question { DeviceOpen, VoicePlaying, MusicPlaying, MusicPosition };
int64_t Ask(Question question, const std::function<int64_t()>& live);

} // namespace audio
