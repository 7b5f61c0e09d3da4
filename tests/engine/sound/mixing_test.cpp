// Real mixing on SDL2_mixer, measured in what SDL's disk driver wrote: tones made in the test come
// out at their frequency and level, mix, follow volume and pan on the right side, loop, make way
// by the voice rule and fall silent when muted; music streams, repeats and fades.
#include "SoundTest.h"

#include "sound/ZarvoSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using st::Frames;

// A sound component with no form, and its tones.
class Mixing : public ::testing::Test {
protected:
    void TearDown() override { Close(); }
    TZarvoSound* Open() {
        sound = vcl::Create<TZarvoSound>(nullptr);
        sound->Initialize();
        return sound;
    }
    // Closing the last component closes the mixer, and the disk driver's file with it.
    void Close() {
        delete sound;
        sound = nullptr;
    }
    TSoundItem* Tone(const std::string& name, double hz, double seconds, double amplitude) {
        TSoundItem* item = sound->Sounds->Add();
        item->Name = name;
        const std::vector<uint8_t> wav = st::ToneWav(hz, seconds, amplitude);
        EXPECT_TRUE(item->LoadFromMemory(wav.data(), wav.size()));
        return item;
    }
    TZarvoSound* sound = nullptr;
};

TEST_F(Mixing, OneToneAtItsFrequencyLevelAndLength) {
    st::DiskOutput disk("one-tone");
    Open();
    Tone("a", 440, 0.3, 0.5);
    const TSoundHandle h = sound->Play("a");
    EXPECT_TRUE(sound->Playing(h));
    EXPECT_TRUE(sound->DeviceOpen());
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(sound->Playing(h));
    Close();
    const st::Output out = disk.Read();
    const size_t on = st::Onset(out);
    ASSERT_NE(on, st::kNone) << "nothing in " << disk.path;
    for (int side : {0, 1}) {
        EXPECT_NEAR(st::Frequency(out.Side(side), on, Frames(0.25)), 440, 1) << side;
        EXPECT_NEAR(st::Rms(out.Side(side), on + Frames(0.01), Frames(0.25)), 0.5 / std::sqrt(2),
                    0.01)
            << side;
    }
    EXPECT_NEAR(double(st::End(out) - on) / st::kRate, 0.3, 0.005);
}

TEST_F(Mixing, TwoTonesMix) {
    st::DiskOutput disk("two-tones");
    Open();
    Tone("low", 440, 0.4, 0.3);
    Tone("high", 660, 0.4, 0.3);
    sound->Play("low");
    sound->Play("high");
    std::this_thread::sleep_for(600ms);
    Close();
    const st::Output out = disk.Read();
    const size_t on = st::Onset(out);
    ASSERT_NE(on, st::kNone);
    // Started within one pass of the mixer of each other: measured after both began.
    const size_t from = on + Frames(0.05), count = Frames(0.3);
    EXPECT_NEAR(st::Amplitude(out.left, from, count, 440), 0.3, 0.01);
    EXPECT_NEAR(st::Amplitude(out.left, from, count, 660), 0.3, 0.01);
    EXPECT_LT(st::Amplitude(out.left, from, count, 550), 0.01);
    EXPECT_NEAR(st::Rms(out.right, from, count), std::sqrt(0.3 * 0.3 / 2 * 2), 0.01);
}

// Six voices at once, each on a frequency of its own with its volume and pan; a seventh changed
// while it plays.
TEST_F(Mixing, VolumeAndPanOnTheRightSide) {
    struct Case {
        double hz;
        float volume, pan;
        double left, right; // of the tone's level
    };
    const Case cases[] = {
        {300, 1, 0, 1, 1}, {500, 0.5f, 0, 0.5, 0.5}, {700, 1, -1, 1, 0},
        {900, 1, 1, 0, 1}, {1100, 1, 0.5f, 0.5, 1},  {1300, 0.5f, -0.5f, 0.5, 0.25},
    };
    const double level = 0.1;
    st::DiskOutput disk("volume-pan");
    Open();
    for (const Case& c : cases) Tone(std::to_string(int(c.hz)), c.hz, 1.2, level);
    Tone("changed", 1500, 1.2, level);
    for (const Case& c : cases) sound->Play(std::to_string(int(c.hz)), c.volume, c.pan);
    const TSoundHandle changed = sound->Play("changed");
    std::this_thread::sleep_for(400ms);
    sound->SetVoiceVolume(changed, 0.5f);
    sound->SetVoicePan(changed, 1);
    std::this_thread::sleep_for(1100ms);
    Close();
    const st::Output out = disk.Read();
    const size_t on = st::Onset(out);
    ASSERT_NE(on, st::kNone);
    const size_t count = Frames(0.2);
    for (const Case& c : cases) {
        EXPECT_NEAR(st::Amplitude(out.left, on + Frames(0.05), count, c.hz), level * c.left, 0.004)
            << c.hz << " Hz left";
        EXPECT_NEAR(st::Amplitude(out.right, on + Frames(0.05), count, c.hz), level * c.right,
                    0.004)
            << c.hz << " Hz right";
    }
    // Before the change both sides at the full level; long after it, half and on the right.
    EXPECT_NEAR(st::Amplitude(out.left, on + Frames(0.05), count, 1500), level, 0.004);
    EXPECT_NEAR(st::Amplitude(out.right, on + Frames(0.05), count, 1500), level, 0.004);
    EXPECT_NEAR(st::Amplitude(out.left, on + Frames(0.9), count, 1500), 0, 0.004);
    EXPECT_NEAR(st::Amplitude(out.right, on + Frames(0.9), count, 1500), level / 2, 0.004);
}

TEST_F(Mixing, LoopsRepeatAndLoopingForeverEndsWhenStopped) {
    st::DiskOutput disk("loops");
    Open();
    Tone("a", 500, 0.1, 0.5);
    const TSoundHandle h = sound->Play("a", 1, 0, 3);
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(sound->Playing(h));
    Close();
    const st::Output out = disk.Read();
    const size_t on = st::Onset(out);
    ASSERT_NE(on, st::kNone);
    // Four passes back to back: 0.4 s, with no gap where one pass joins the next.
    EXPECT_NEAR(double(st::End(out) - on) / st::kRate, 0.4, 0.005);
    for (int pass = 1; pass < 4; ++pass) {
        const size_t join = on + Frames(0.1 * pass);
        EXPECT_NEAR(st::Rms(out.left, join - Frames(0.01), Frames(0.02)), 0.5 / std::sqrt(2), 0.02)
            << "join " << pass;
    }

    st::DiskOutput again("loop-forever");
    Open();
    Tone("a", 500, 0.1, 0.5);
    const TSoundHandle forever = sound->Play("a", 1, 0, TZarvoSound::LoopForever);
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(sound->Playing(forever));
    sound->Stop(forever);
    EXPECT_FALSE(sound->Playing(forever));
    std::this_thread::sleep_for(200ms);
    Close();
    const st::Output loop = again.Read();
    const size_t start = st::Onset(loop);
    ASSERT_NE(start, st::kNone);
    EXPECT_GT(double(st::End(loop) - start) / st::kRate, 0.6);
    EXPECT_LT(st::End(loop) + Frames(0.1), loop.Frames()) << "still sounding at the end";
}

// Two voices: a third sound cuts the older one-shot off; against two voices repeating for ever
// it is not played.
TEST_F(Mixing, TheVoiceLimit) {
    st::DiskOutput disk("voice-limit");
    Open();
    sound->SetVoices(2);
    Tone("a", 440, 1.5, 0.2);
    Tone("b", 660, 1.5, 0.2);
    Tone("c", 880, 1.5, 0.2);
    const TSoundHandle a = sound->Play("a");
    std::this_thread::sleep_for(50ms);
    const TSoundHandle b = sound->Play("b");
    std::this_thread::sleep_for(300ms);
    const TSoundHandle c = sound->Play("c");
    EXPECT_FALSE(sound->Playing(a));
    EXPECT_TRUE(sound->Playing(b));
    EXPECT_TRUE(sound->Playing(c));
    std::this_thread::sleep_for(400ms);
    sound->StopAll();
    sound->Play("a", 1, 0, TZarvoSound::LoopForever);
    sound->Play("b", 1, 0, TZarvoSound::LoopForever);
    const TSoundHandle refused = sound->Play("c");
    EXPECT_NE(refused, 0u);
    EXPECT_FALSE(sound->Playing(refused));
    std::this_thread::sleep_for(400ms);
    Close();
    const st::Output out = disk.Read();
    const size_t on = st::Onset(out);
    ASSERT_NE(on, st::kNone);
    const size_t count = Frames(0.1);
    // Before c: a and b.
    EXPECT_NEAR(st::Amplitude(out.left, on + Frames(0.15), count, 440), 0.2, 0.01);
    EXPECT_NEAR(st::Amplitude(out.left, on + Frames(0.15), count, 660), 0.2, 0.01);
    // After c (some 0.35 s in): b and c, a cut off.
    const size_t after = on + Frames(0.55);
    EXPECT_LT(st::Amplitude(out.left, after, count, 440), 0.01);
    EXPECT_NEAR(st::Amplitude(out.left, after, count, 660), 0.2, 0.01);
    EXPECT_NEAR(st::Amplitude(out.left, after, count, 880), 0.2, 0.01);
    // At the end: the two repeating ones, and no c.
    const size_t last = st::End(out) - Frames(0.15);
    EXPECT_NEAR(st::Amplitude(out.left, last, count, 440), 0.2, 0.01);
    EXPECT_NEAR(st::Amplitude(out.left, last, count, 660), 0.2, 0.01);
    EXPECT_LT(st::Amplitude(out.left, last, count, 880), 0.01);
}

TEST_F(Mixing, MuteSilencesWhatPlaysAndTheVoicesRunOn) {
    st::DiskOutput disk("mute");
    Open();
    Tone("a", 440, 1.0, 0.5);
    const TSoundHandle h = sound->Play("a");
    std::this_thread::sleep_for(300ms);
    sound->SetMute(true);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(sound->Playing(h));
    sound->SetMute(false);
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(sound->Playing(h));
    Close();
    const st::Output out = disk.Read();
    const size_t on = st::Onset(out);
    ASSERT_NE(on, st::kNone);
    // Heard, silent, heard again where the tone had got to, then its end: one second in all.
    const size_t window = Frames(0.01);
    size_t silent = on;
    while (silent + window < out.Frames() && st::Rms(out.left, silent, window) > 0.001) ++silent;
    size_t back = silent;
    while (back + window < out.Frames() && st::Rms(out.left, back, window) < 0.1) ++back;
    EXPECT_NEAR(double(silent - on) / st::kRate, 0.3, 0.1);
    EXPECT_NEAR(double(back - silent) / st::kRate, 0.3, 0.1);
    EXPECT_NEAR(double(st::End(out) - on) / st::kRate, 1.0, 0.005);
}

// Music streams from its file: it fades in, repeats as asked, tells its position, and fades out.
TEST_F(Mixing, MusicStreamsRepeatsAndFades) {
    const std::string track = zt::ArtifactPath("sound-music-track.wav");
    st::WriteFile(track, st::ToneWav(330, 0.3, 0.5));
    st::DiskOutput disk("music-repeat");
    Open();
    sound->PlayMusic(track, 1);
    EXPECT_TRUE(sound->MusicPlaying());
    std::this_thread::sleep_for(900ms);
    EXPECT_FALSE(sound->MusicPlaying());
    Close();
    st::Output out = disk.Read();
    size_t on = st::Onset(out);
    ASSERT_NE(on, st::kNone);
    EXPECT_NEAR(double(st::End(out) - on) / st::kRate, 0.6, 0.01) << "played twice";
    EXPECT_NEAR(st::Frequency(out.left, on, Frames(0.5)), 330, 1);

    const std::string longTrack = zt::ArtifactPath("sound-music-long.wav");
    st::WriteFile(longTrack, st::ToneWav(330, 4, 0.5, 22050));
    st::DiskOutput fading("music-fade");
    Open();
    sound->SetMusicFile(longTrack);
    sound->PlayMusic(0, 500);
    std::this_thread::sleep_for(1000ms);
    // As far as the track has been read: the disk driver runs a little ahead of the clock, and
    // the decoder ahead of the mix.
    const double position = sound->MusicPosition();
    EXPECT_GT(position, 0.7);
    EXPECT_LT(position, 1.6);
    sound->FadeOutMusic(300);
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(sound->MusicPlaying());
    EXPECT_EQ(sound->MusicPosition(), 0);
    Close();
    out = fading.Read();
    on = st::Onset(out, 0, 0.001);
    ASSERT_NE(on, st::kNone);
    const auto level = [&](double at) {
        return st::Amplitude(out.left, on + Frames(at), Frames(0.05), 330);
    };
    // Rising over the first half second, then level, then falling to silence in 0.3 s.
    EXPECT_LT(level(0.05), 0.2);
    EXPECT_GT(level(0.25), level(0.05) + 0.1);
    EXPECT_NEAR(level(0.6), 0.5, 0.02);
    const double heard = double(st::End(out, 0.001) - on) / st::kRate;
    EXPECT_NEAR(heard, position + 0.3, 0.25);
}

} // namespace
