// Sound files into the mixer: any file a sound item is given (WAV, Ogg Vorbis, FLAC, MP3, or what
// else SDL2_mixer reads) decoded whole through TSoundItem::LoadFromMemory, or the same bytes
// opened from a file as the music track.
//
// Input: one control byte, then the file. Byte 0: bit 0 opens the bytes as music too; bit 1
// plays a decoded sound (and the music) before they are let go.
//
// The same bytes decode, or fail, the same way twice; a sound that decoded plays and stops; one
// that did not leaves its item silent, and the item takes a good sound after it.
#include "FuzzSupport.h"

#include "audio/Audio.h"
#include "sound/ZarvoSound.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The component lives for the whole run, on the silent driver (nothing to hear, the mixer runs).
TZarvoSound* Sound() {
    static TZarvoSound* sound = [] {
        fuzz::QuietPlatform();
        setenv("ZARVO_MUTE", "1", 1);
        auto* s = vcl::Create<TZarvoSound>(nullptr);
        s->SetVoices(4);
        s->Initialize();
        return s;
    }();
    return sound;
}

// A 16-bit mono WAV of 64 silent frames at 44.1 kHz: always decodes.
const std::vector<uint8_t>& Good() {
    static const std::vector<uint8_t> wav = [] {
        const uint8_t head[] = {'R', 'I', 'F',  'F',  164, 0,   0,    0,    'W', 'A', 'V',
                                'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58, 1,   0,   2,
                                0,   16,  0,    'd',  'a', 't', 'a',  128,  0,   0,   0};
        std::vector<uint8_t> w(sizeof head + 128, 0);
        std::copy(std::begin(head), std::end(head), w.begin());
        return w;
    }();
    return wav;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TZarvoSound* sound = Sound();
    fuzz::Input in(data, size);
    const uint8_t flags = in.Byte();
    TSoundItem* item = sound->Sounds->Add();
    item->Name = "fuzz";
    const bool loaded = item->LoadFromMemory(in.Rest(), in.RestSize());
    fuzz::Check(loaded == item->Loaded(), "the item holds what decoded");
    fuzz::Check(item->LoadFromMemory(in.Rest(), in.RestSize()) == loaded,
                "the same bytes, the same verdict");
    if (loaded && (flags & 2)) {
        const TSoundHandle voice = sound->Play(item, 1, 0.5f, 1);
        fuzz::Check(voice != 0, "a handle for a play");
        sound->Stop(voice);
        fuzz::Check(!sound->Playing(voice), "stopped");
    }
    if (flags & 1) {
        static const std::string path = "/tmp/zarvo-fuzz-music-" + std::to_string(getpid());
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(in.Rest(), 1, in.RestSize(), f);
            std::fclose(f);
            sound->SetMusicFile(path);
            if (flags & 2) sound->PlayMusic(0);
            fuzz::Check(sound->MusicPosition() >= 0, "a position");
            sound->StopMusic();
            sound->SetMusicFile("");
        }
    }
    // After a sound that did not decode, the item takes a good one.
    fuzz::Check(item->LoadFromMemory(Good().data(), Good().size()), "a good sound after it");
    delete item;
    return 0;
}
