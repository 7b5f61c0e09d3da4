#include "audio/SdlMixer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>

namespace audio {

namespace {

constexpr int kRate = 44100;

int Level(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

// Pan as balance: the far side falls off linearly, the near side stays at full level, so a
// centred sound plays as recorded on both sides.
void ApplyPan(int channel, float pan) {
    const float p = std::clamp(pan, -1.0f, 1.0f);
    const auto side = [](float v) { return static_cast<Uint8>(std::lround(255.0f * v)); };
    Mix_SetPanning(channel, side(std::min(1.0f, 1.0f - p)), side(std::min(1.0f, 1.0f + p)));
}

// The muted output of a device that is not the dummy one: everything is mixed, then silenced.
void SDLCALL Silence(void*, Uint8* stream, int len) {
    std::fill_n(stream, len, Uint8(0));
}

bool PowerOfTwo(long v) {
    return v > 0 && (v & (v - 1)) == 0;
}

class SdlMixer final : public Mixer {
public:
    ~SdlMixer() override { Shut(); }

    OpenResult Open() override {
        if (tried_) return result_;
        tried_ = true;
        const bool mute = Muted();
        std::string reason;
        bool open = false;
        if (mute) {
            // Muted, the dummy driver keeps the pace of a device without touching one; where
            // there is none, a device plays silence.
            UseDummyDriver();
            open = Start(reason);
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
            if (!open) open = Start(reason);
        } else {
            open = Start(reason);
            if (open && Driver() == "dummy") reason = "SDL_AUDIODRIVER=dummy";
            if (!open) {
                std::string again;
                UseDummyDriver();
                open = Start(again);
                SDL_ResetHint(SDL_HINT_AUDIODRIVER);
            }
            if (!open || Driver() == "dummy") SayNoDevice(reason);
        }
        result_.open = open;
        if (!open) return result_;
        result_.driver = Driver();
        result_.silent = mute || result_.driver == "dummy";
        Uint16 format = 0;
        int channels = 0;
        Mix_QuerySpec(&result_.rate, &format, &channels);
        result_.chunk = ChunkFrames();
        if (mute && result_.driver != "dummy") Mix_SetPostMix(Silence, nullptr);
        Mix_AllocateChannels(ChannelCount());
        return result_;
    }

    SampleId LoadSample(const std::string& path, std::string& error) override {
        if (!result_.open) return 0;
        SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
        if (!rw) {
            error = SDL_GetError();
            return 0;
        }
        return Keep(Mix_LoadWAV_RW(rw, 1), error);
    }

    SampleId LoadSample(const void* data, size_t size, std::string& error) override {
        if (!result_.open) return 0;
        if (size > size_t(INT32_MAX)) {
            error = "too large";
            return 0;
        }
        return Keep(Mix_LoadWAV_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1), error);
    }

    void FreeSample(SampleId sample) override {
        const auto it = samples_.find(sample);
        if (it == samples_.end()) return;
        Mix_FreeChunk(it->second); // stops the channels that play it
        samples_.erase(it);
    }

    bool Play(int channel, SampleId sample, float volume, float pan, int loops) override {
        const auto it = samples_.find(sample);
        if (!Valid(channel) || it == samples_.end()) return false;
        // Halted first: a channel's effects (the pan) are reset when its sound ends, and a halted
        // channel is not mixed until it plays again.
        Mix_HaltChannel(channel);
        Mix_Volume(channel, Level(volume));
        ApplyPan(channel, pan);
        return Mix_PlayChannel(channel, it->second, std::max(loops, -1)) == channel;
    }

    void Stop(int channel) override {
        if (Valid(channel)) Mix_HaltChannel(channel);
    }

    void SetVolume(int channel, float volume) override {
        if (Valid(channel)) Mix_Volume(channel, Level(volume));
    }

    void SetPan(int channel, float pan) override {
        if (Valid(channel) && Mix_Playing(channel)) ApplyPan(channel, pan);
    }

    bool Playing(int channel) override { return Valid(channel) && Mix_Playing(channel) != 0; }

    void PauseChannels(bool paused) override {
        if (!result_.open) return;
        if (paused)
            Mix_Pause(-1);
        else
            Mix_Resume(-1);
    }

    bool OpenMusic(const std::string& path, std::string& error) override {
        CloseMusic();
        if (!result_.open) return false;
        music_ = Mix_LoadMUS(path.c_str());
        if (!music_) error = Mix_GetError();
        return music_ != nullptr;
    }

    void CloseMusic() override {
        if (!music_) return;
        Mix_HaltMusic();
        Mix_FreeMusic(music_);
        music_ = nullptr;
    }

    bool PlayMusic(int loops, int fadeInMs) override {
        if (!music_) return false;
        // A track still fading out would hold up the new start until its fade ends.
        Mix_HaltMusic();
        // The mixer counts the plays of music (0 and 1 both play once), not the repeats.
        return Mix_FadeInMusic(music_, loops < 0 ? -1 : loops + 1, std::max(fadeInMs, 0)) == 0;
    }

    void FadeOutMusic(int ms) override {
        if (!music_) return;
        if (ms > 0)
            Mix_FadeOutMusic(ms);
        else
            Mix_HaltMusic();
    }

    void StopMusic() override {
        if (music_) Mix_HaltMusic();
    }

    void PauseMusic(bool paused) override {
        if (!music_) return;
        if (paused)
            Mix_PauseMusic();
        else
            Mix_ResumeMusic();
    }

    bool MusicPlaying() override { return music_ && Mix_PlayingMusic() != 0; }

    double MusicPosition() override {
        if (!music_ || !Mix_PlayingMusic()) return 0;
        return std::max(0.0, Mix_GetMusicPosition(music_));
    }

    void SetMusicVolume(float volume) override {
        if (result_.open) Mix_VolumeMusic(Level(volume));
    }

protected:
    void SetChannelCount(int count) override {
        if (result_.open) Mix_AllocateChannels(count);
    }

private:
    static std::string Driver() {
        const char* name = SDL_GetCurrentAudioDriver();
        return name ? name : "";
    }

    // SDL's audio on its own subsystem: a failure leaves video and events as they were.
    static bool Start(std::string& reason) {
        QuietDriverMessages(true);
        bool open = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!open) {
            reason = SDL_GetError();
        } else if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, ChunkFrames()) != 0) {
            reason = Mix_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            open = false;
        }
        QuietDriverMessages(false);
        return open;
    }

    // Over the environment's SDL_AUDIODRIVER too, which a plain hint would lose to.
    static void UseDummyDriver() {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    }

    static void SayNoDevice(const std::string& reason) {
        static bool said = false;
        if (std::exchange(said, true)) return;
        std::fprintf(stderr, "zarvo: no sound device (%s); the program runs on without sound\n",
                     reason.empty() ? "none found" : reason.c_str());
        std::fflush(stderr);
    }

    SampleId Keep(Mix_Chunk* chunk, std::string& error) {
        if (!chunk) {
            error = Mix_GetError();
            return 0;
        }
        samples_[++lastSample_] = chunk;
        return lastSample_;
    }

    bool Valid(int channel) const {
        return result_.open && channel >= 0 && channel < ChannelCount();
    }

    void Shut() {
        if (!result_.open) return;
        Mix_HaltChannel(-1);
        CloseMusic();
        for (const auto& [id, chunk] : samples_) Mix_FreeChunk(chunk);
        samples_.clear();
        Mix_SetPostMix(nullptr, nullptr);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        result_.open = false;
    }

    bool tried_ = false;
    OpenResult result_;
    std::unordered_map<SampleId, Mix_Chunk*> samples_;
    SampleId lastSample_ = 0;
    Mix_Music* music_ = nullptr;
};

} // namespace

std::shared_ptr<Mixer> MakeSdlMixer() {
    return std::make_shared<SdlMixer>();
}

int ChunkFrames() {
    static const int frames = [] {
        const char* value = std::getenv("ZARVO_SOUND_BUFFER");
        if (!value || !*value) return DefaultChunkFrames();
        char* end = nullptr;
        const long v = std::strtol(value, &end, 10);
        if (*end == 0 && PowerOfTwo(v) && v >= 256 && v <= 16384) return static_cast<int>(v);
        std::fprintf(stderr,
                     "zarvo: ZARVO_SOUND_BUFFER=%s is not a power of two from 256 to 16384; using "
                     "%d\n",
                     value, DefaultChunkFrames());
        return DefaultChunkFrames();
    }();
    return frames;
}

} // namespace audio
