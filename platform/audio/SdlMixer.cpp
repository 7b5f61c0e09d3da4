#include "audio/SdlMixer.h"

#include "audio/FlacMetadata.h"
#include "audio/WaveChunks.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace audio {

namespace {

constexpr int kRate = 44100;

int Level(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

// Pan as balance: the far side falls off linearly, the near side stays at full level, so a
// centred sound plays as recorded on both sides. Gains in 1/32768.
struct Balance {
    int left, right;
};
Balance BalanceOf(float pan) {
    const float p = std::clamp(pan, -1.0f, 1.0f);
    const auto side = [](float v) { return static_cast<int>(std::lround(32768.0f * v)); };
    return {side(std::min(1.0f, 1.0f - p)), side(std::min(1.0f, 1.0f + p))};
}

// A channel's pan as the mixer's thread reads it.
struct PanGains {
    std::atomic<int> left{32768}, right{32768};
};

// The pan of 16-bit stereo in place: an integer multiply a sample, a third of the cost of the
// mixer's own panning, which works in floating point.
void SDLCALL PanEffect(int, void* stream, int len, void* gains) {
    const auto* g = static_cast<const PanGains*>(gains);
    const int left = g->left.load(std::memory_order_relaxed);
    const int right = g->right.load(std::memory_order_relaxed);
    auto* s = static_cast<Sint16*>(stream);
    const int samples = len / int(sizeof(Sint16));
    for (int i = 0; i + 1 < samples; i += 2) {
        s[i] = static_cast<Sint16>((s[i] * left) >> 15);
        s[i + 1] = static_cast<Sint16>((s[i + 1] * right) >> 15);
    }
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
        ownPan_ = format == AUDIO_S16SYS && channels == 2;
        result_.chunk = ChunkFrames();
        if (mute && result_.driver != "dummy") Mix_SetPostMix(Silence, nullptr);
        Mix_AllocateChannels(ChannelCount());
        return result_;
    }

    SampleId LoadSample(const std::string& path, std::string& error) override {
        if (!result_.open) return 0;
        // Read whole, as the sound is decoded whole anyway.
        SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
        if (!rw) {
            error = SDL_GetError();
            return 0;
        }
        std::vector<uint8_t> file;
        uint8_t buffer[65536];
        for (size_t n; (n = SDL_RWread(rw, buffer, 1, sizeof buffer)) > 0;)
            file.insert(file.end(), buffer, buffer + n);
        SDL_RWclose(rw);
        return Decode(std::move(file), error);
    }

    SampleId LoadSample(const void* data, size_t size, std::string& error) override {
        if (!result_.open) return 0;
        const auto* bytes = static_cast<const uint8_t*>(data);
        return Decode(std::vector<uint8_t>(bytes, bytes + size), error);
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
        panned_[size_t(channel)] = false;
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

    // A centred channel has no effect (its sound is mixed straight from the sample); the first pan
    // off the centre registers one, which lasts until the channel's sound ends or is halted.
    void ApplyPan(int channel, float pan) {
        const Balance b = BalanceOf(pan);
        if (!ownPan_) {
            Mix_SetPanning(channel, static_cast<Uint8>(b.left * 255 / 32768),
                           static_cast<Uint8>(b.right * 255 / 32768));
            return;
        }
        PanGains& g = *gains_[size_t(channel)];
        g.left.store(b.left, std::memory_order_relaxed);
        g.right.store(b.right, std::memory_order_relaxed);
        if (!panned_[size_t(channel)] && (b.left != 32768 || b.right != 32768))
            panned_[size_t(channel)] = Mix_RegisterEffect(channel, PanEffect, nullptr, &g) != 0;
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
        // A look at its format first (WaveChunks.h, FlacMetadata.h): the music's readers trust
        // it. The metadata of a FLAC file may hold pictures: up to 1 MB is looked at.
        if (SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb")) {
            const Sint64 size = SDL_RWsize(rw);
            std::vector<uint8_t> head(size_t(std::clamp<Sint64>(size, 0, 1 << 20)));
            head.resize(SDL_RWread(rw, head.data(), 1, head.size()));
            SDL_RWclose(rw);
            if (error = WaveFormatProblem(head); !error.empty()) return false;
            if (error = FlacMetadataProblem(head, uint64_t(std::max<Sint64>(size, 0)));
                !error.empty())
                return false;
        }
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
        while (gains_.size() < size_t(count)) gains_.push_back(std::make_unique<PanGains>());
        panned_.resize(size_t(count), false);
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

    SampleId Decode(std::vector<uint8_t> file, std::string& error) {
        if (file.empty() || file.size() > size_t(INT32_MAX)) {
            error = file.empty() ? "the file is empty" : "too large";
            return 0;
        }
        FitWaveChunks(file);
        if (error = WaveFormatProblem(file); !error.empty()) return 0;
        if (error = FlacMetadataProblem(file, file.size()); !error.empty()) return 0;
        // The stream is closed here, not by the decoder: given the stream to close, it leaves it
        // open on some files it refuses (a short file beginning "RIF", found by
        // tests/fuzz/sound_files).
        SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
        Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 0);
        SDL_RWclose(rw);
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
    // The output is 16-bit stereo, which PanEffect pans; else the mixer's own panning.
    bool ownPan_ = false;
    // By channel: its pan (stable addresses: the mixer's thread holds them), and whether its
    // effect is registered.
    std::vector<std::unique_ptr<PanGains>> gains_;
    std::vector<bool> panned_;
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
