// The sound seam's test double: a mixer that keeps what it was told (channels, samples, the music
// track) and lets the test say when a channel's sound has ended. FakeMixerScope puts one in place
// of SDL2_mixer's while it lives.
#pragma once

#include "audio/Audio.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zt {

// Nothing here runs by itself: no sound ends, no fade finishes and no position advances unless the
// test changes the public fields or calls Finish.
class FakeMixer final : public audio::Mixer {
public:
    // Play overwrites every field but `plays`, which counts the starts on this channel.
    struct Channel {
        audio::SampleId sample = 0;
        float volume = 0, pan = 0;
        int loops = 0;
        bool playing = false;
        int plays = 0;
    };
    // `paused` is kept apart from `playing`, so a paused track still reports that it is playing.
    struct Music {
        std::string path;
        bool open = false, playing = false, paused = false;
        int loops = 0, fadeIn = 0, fadeOut = 0;
        float volume = 1;
        double position = 0;
    };

    // Open returns this as it stands, so a test that wants another outcome changes it before the
    // mixer is opened.
    audio::OpenResult result{true, false, "fake", 44100, 1024};
    int opens = 0;
    std::vector<Channel> channels;
    bool channelsPaused = false;
    std::map<audio::SampleId, std::string> samples; // what each was made from
    // Ids count up from 1 and are not used again after FreeSample; 0 is what a failed load
    // returns.
    audio::SampleId lastSample = 0;
    std::map<std::string, std::string> loadErrors; // path (or "memory") -> reason
    Music music;

    // The sound on `channel` has ended by itself.
    void Finish(int channel) { channels.at(size_t(channel)).playing = false; }
    int Playing() const {
        int n = 0;
        for (const Channel& c : channels) n += c.playing;
        return n;
    }

    audio::OpenResult Open() override {
        ++opens;
        return result;
    }
    audio::SampleId LoadSample(const std::string& path, std::string& error) override {
        return Load(path, error);
    }
    // The bytes are not looked at. A block of 1000 bytes goes by the name "memory:1000", both as
    // its key in loadErrors and as its entry in `samples`.
    audio::SampleId LoadSample(const void*, size_t size, std::string& error) override {
        return Load("memory:" + std::to_string(size), error);
    }
    // Stops the channels that use the sample before forgetting it, so none is left playing an id
    // that `samples` no longer holds.
    void FreeSample(audio::SampleId sample) override {
        for (Channel& c : channels)
            if (c.sample == sample) c.playing = false;
        samples.erase(sample);
    }
    bool Play(int channel, audio::SampleId sample, float volume, float pan, int loops) override {
        // A refused call leaves the channel as it was, its count of plays included.
        if (!Valid(channel) || !samples.count(sample)) return false;
        Channel& c = channels[size_t(channel)];
        // The new value is built in full before it is assigned, so c.plays is still the old count:
        // the first play gives 1, the next 2.
        c = {sample, volume, pan, loops, true, c.plays + 1};
        return true;
    }
    void Stop(int channel) override {
        if (Valid(channel)) channels[size_t(channel)].playing = false;
    }
    void SetVolume(int channel, float volume) override {
        if (Valid(channel)) channels[size_t(channel)].volume = volume;
    }
    void SetPan(int channel, float pan) override {
        if (Valid(channel)) channels[size_t(channel)].pan = pan;
    }
    bool Playing(int channel) override {
        return Valid(channel) && channels[size_t(channel)].playing;
    }
    void PauseChannels(bool paused) override { channelsPaused = paused; }

    bool OpenMusic(const std::string& path, std::string& error) override {
        // Clears the old track before the path is looked up, so a failed open leaves no music
        // open. The volume goes back to 1 as well.
        music = {};
        if (const auto e = loadErrors.find(path); e != loadErrors.end()) {
            error = e->second;
            return false;
        }
        music.path = path;
        music.open = true;
        return true;
    }
    void CloseMusic() override { music.open = music.playing = false; }
    bool PlayMusic(int loops, int fadeInMs) override {
        if (!music.open) return false;
        music.playing = true;
        music.paused = false;
        music.loops = loops;
        music.fadeIn = fadeInMs;
        music.position = 0;
        return true;
    }
    // Only notes the length; the music goes on playing until it is stopped or closed.
    void FadeOutMusic(int ms) override { music.fadeOut = ms; }
    void StopMusic() override { music.playing = music.paused = false; }
    void PauseMusic(bool paused) override { music.paused = paused; }
    bool MusicPlaying() override { return music.playing; }
    double MusicPosition() override { return music.position; }
    void SetMusicVolume(float volume) override { music.volume = volume; }

protected:
    // Added channels start idle; shrinking drops the upper ones with their counts. A negative
    // count would turn into a huge size_t and make resize throw.
    void SetChannelCount(int count) override { channels.resize(size_t(count)); }

private:
    bool Valid(int channel) const { return channel >= 0 && channel < int(channels.size()); }
    audio::SampleId Load(const std::string& what, std::string& error) {
        if (const auto e = loadErrors.find(what); e != loadErrors.end()) {
            error = e->second;
            return 0;
        }
        samples[++lastSample] = what;
        return lastSample;
    }
};

// Scopes do not nest: the end of an inner one clears the maker altogether instead of bringing back
// the outer one's.
class FakeMixerScope {
public:
    FakeMixerScope() : mixer(std::make_shared<FakeMixer>()) {
        // The maker holds its own reference and hands out the same mixer at each call, so the test
        // sees through `mixer` whatever the audio code does to it.
        audio::SetMixerMaker([m = mixer] { return m; });
    }
    ~FakeMixerScope() { audio::SetMixerMaker(nullptr); }
    // A copy's destructor would clear the maker while the first scope is still in use.
    FakeMixerScope(const FakeMixerScope&) = delete;
    FakeMixerScope& operator=(const FakeMixerScope&) = delete;

    std::shared_ptr<FakeMixer> mixer;
};

} // namespace zt
