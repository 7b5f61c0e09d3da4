// Sound files through SDL2_mixer: WAV, Ogg Vorbis, FLAC and MP3 decode and sound at their pitch;
// broken, cut and missing files are named in one line with the reason, their item stays silent and
// nothing else is lost.
#include "SoundTest.h"

#include "sound/ZarvoSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string kData = std::string(ZARVO_SOURCE_DIR) + "/tests/data/sound/";

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

// Lines on standard error that the engine wrote (SDL's disk driver adds its own).
std::vector<std::string> EngineLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.rfind("zarvo: ", 0) == 0) lines.push_back(line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(SoundFiles, EveryFormatDecodesAndSoundsAtItsPitch) {
    st::DiskOutput disk("formats");
    auto* sound = vcl::Create<TZarvoSound>(nullptr);
    const std::string wav = zt::ArtifactPath("sound-tone.wav");
    st::WriteFile(wav, st::ToneWav(440, 0.25, 0.5, 8000));
    // The same 0.25 s tone at 440 Hz in each format (tests/data/README.md says how they were made).
    const std::vector<std::string> files = {wav, kData + "tone.ogg", kData + "tone.flac",
                                            kData + "tone.mp3"};
    for (const std::string& file : files) {
        TSoundItem* item = sound->Sounds->Add();
        item->Name = file;
        EXPECT_TRUE(item->LoadFromFile(file)) << file;
    }
    for (const std::string& file : files) {
        sound->Play(file);
        std::this_thread::sleep_for(600ms);
    }
    delete sound;
    const st::Output out = disk.Read();
    size_t from = 0;
    for (const std::string& file : files) {
        const size_t on = st::Onset(out, from, 0.05);
        ASSERT_NE(on, st::kNone) << file;
        // Decoders differ (and MP3 pads its start): the pitch, in the middle of the tone.
        EXPECT_NEAR(st::Frequency(out.left, on + st::Frames(0.05), st::Frames(0.15)), 440, 2)
            << file;
        EXPECT_NEAR(st::Amplitude(out.left, on + st::Frames(0.05), st::Frames(0.15), 440), 0.5,
                    0.05)
            << file;
        from = on + st::Frames(0.45);
    }
}

TEST(SoundFiles, BrokenCutAndMissingFilesAreNamedAndStaySilent) {
    enum Verdict { Refused, Either };
    const std::vector<uint8_t> tone = st::ToneWav(440, 0.25, 0.5, 8000);
    const std::vector<uint8_t> ogg = st::ReadFile(kData + "tone.ogg");
    const std::vector<uint8_t> flac = st::ReadFile(kData + "tone.flac");
    const std::vector<uint8_t> mp3 = st::ReadFile(kData + "tone.mp3");
    ASSERT_FALSE(ogg.empty() || flac.empty() || mp3.empty());
    std::vector<uint8_t> format = tone;
    format[20] = 0x34; // a format tag nobody knows
    format[21] = 0x12;
    std::vector<uint8_t> garbage(3000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 7919 >> 3);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Verdict verdict;
    };
    const std::vector<Case> cases = {
        {"empty.wav", {}, Refused},
        {"garbage.ogg", garbage, Refused},
        {"format.wav", format, Refused},
        {"header.wav", Cut(tone, 44), Either}, // the data announced is not there
        {"cut.wav", Cut(tone, 1000), Either},  // part of it is
        {"cut.ogg", Cut(ogg, 100), Refused},   // inside the headers
        {"half.ogg", Cut(ogg, ogg.size() / 2), Either},
        {"cut.flac", Cut(flac, 30), Refused},
        {"half.flac", Cut(flac, flac.size() / 2), Either},
        {"cut.mp3", Cut(mp3, 40), Either},
        {"half.mp3", Cut(mp3, mp3.size() / 2), Either},
    };
    st::DiskOutput disk("broken");
    auto* sound = vcl::Create<TZarvoSound>(nullptr);
    sound->Initialize();
    TSoundItem* good = sound->Sounds->Add();
    good->Name = "good";
    ASSERT_TRUE(good->LoadFromMemory(tone.data(), tone.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = zt::ArtifactPath(std::string("sound-broken-") + c.name);
        st::WriteFile(path, c.bytes);
        TSoundItem* item = sound->Sounds->Add();
        item->Name = c.name;
        item->SetFilepath(path);
        testing::internal::CaptureStderr();
        const bool loaded = item->Load();
        const std::vector<std::string> lines = EngineLines(testing::internal::GetCapturedStderr());
        if (c.verdict == Refused) {
            EXPECT_FALSE(loaded);
        }
        EXPECT_EQ(item->Loaded(), loaded);
        if (loaded) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            const std::string head = "zarvo: the sound \"" + std::string(c.name) +
                                     "\" cannot be loaded from " + path + ": ";
            EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
            EXPECT_GT(lines[0].size(), head.size()) << "a reason";
            EXPECT_EQ(sound->Playing(sound->Play(c.name)), false);
        }
    }
    // A file that is not there, from the program's folder as a stored Filepath would name it.
    TSoundItem* missing = sound->Sounds->Add();
    missing->Name = "missing";
    missing->SetFilepath("no/such/sound.ogg");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(missing->Load());
    EXPECT_EQ(EngineLines(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"zarvo: the sound \"missing\" cannot be loaded from " +
                                       TZarvoSound::ResolvePath("no/such/sound.ogg") +
                                       ": no such file"});
    // Nothing else was lost.
    EXPECT_TRUE(good->Loaded());
    EXPECT_TRUE(sound->Playing(sound->Play("good")));
    delete sound;
}

} // namespace
