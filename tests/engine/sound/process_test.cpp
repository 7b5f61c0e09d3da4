// The sound side as a whole program meets it, each in a process of its own (this test program run
// again with ZARVO_SOUND_CHILD naming what it does): no sound device is said once and the program
// runs on; a recorded session with sound replays on the recorded path, with the sound as recorded
// or, with ZARVO_MUTE=1, none.
#include "SoundTest.h"

#include "sound/ZarvoSound.h"
#include "support/Process.h"
#include "vcl/Forms.h"
#include "win/Session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Plays a 0.2 s tone and watches it to its end, then the music: what it reads back is printed.
int PlayAndWatch() {
    auto* sound = vcl::Create<TZarvoSound>(nullptr);
    TSoundItem* item = sound->Sounds->Add();
    item->Name = "tone";
    const std::vector<uint8_t> wav = st::ToneWav(440, 0.2, 0.5);
    item->LoadFromMemory(wav.data(), wav.size());
    const TSoundHandle h = sound->Play("tone");
    int polls = 0;
    while (sound->Playing(h) && polls < 200) {
        ++polls;
        std::this_thread::sleep_for(10ms);
    }
    const std::string track = zt::ArtifactPath("sound-child-track.wav");
    st::WriteFile(track, st::ToneWav(330, 1, 0.3, 22050));
    sound->PlayMusic(track, 0);
    std::this_thread::sleep_for(300ms);
    const double position = sound->MusicPosition();
    std::printf("handle %u, open %d, polls %d, position %.6f, music %d\n", h, sound->DeviceOpen(),
                polls, position, sound->MusicPlaying());
    delete sound;
    return 0;
}

// Two components one after the other: the missing device is said once.
int NoDevice() {
    for (int i = 0; i < 2; ++i) {
        auto* sound = vcl::Create<TZarvoSound>(nullptr);
        TSoundItem* item = sound->Sounds->Add();
        const std::vector<uint8_t> wav = st::ToneWav(440, 0.2, 0.5);
        item->LoadFromMemory(wav.data(), wav.size());
        const TSoundHandle h = sound->Play(item);
        const bool playing = sound->Playing(h);
        std::this_thread::sleep_for(400ms);
        std::printf("handle %u, open %d, playing %d then %d, loaded %d\n", h, sound->DeviceOpen(),
                    playing, sound->Playing(h), item->Loaded());
        sound->StopAll();
        sound->PlayMusic("/nowhere.ogg");
        delete sound;
    }
    return 0;
}

class Child : public ::testing::Environment {
public:
    void SetUp() override {
        const char* what = std::getenv("ZARVO_SOUND_CHILD");
        if (!what) return;
        const int code = std::strcmp(what, "watch") == 0 ? PlayAndWatch() : NoDevice();
        std::fflush(stdout);
        std::exit(code);
    }
};
[[maybe_unused]] testing::Environment* const kChild = testing::AddGlobalTestEnvironment(new Child);

struct ChildRun {
    int code = -1;
    std::string output;
};

ChildRun RunChild(const std::string& what, std::vector<std::pair<std::string, std::string>> env,
                  const std::string& name) {
    env.insert(env.begin(), {{"ZARVO_SOUND_CHILD", what},
                             {"ZARVO_RECORD", ""},
                             {"ZARVO_REPLAY", ""},
                             {"ZARVO_MUTE", ""},
                             {"SDL_AUDIODRIVER", ""},
                             {"SDL_DISKAUDIOFILE", ""}});
    const std::string out = zt::ArtifactPath("sound-" + name + ".txt");
    // Any one test to run, so that the environment is set up; the child ends there.
    zt::Process child({vcl::Application->ExeName(), "--gtest_filter=SoundProcess.*"}, env, out);
    ChildRun run;
    EXPECT_TRUE(child.Exited(run.code, 60s)) << name;
    run.output = zt::ReadText(out);
    return run;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The line the child printed with what it read back.
std::string Answers(const std::string& output) {
    const size_t at = output.find("handle ");
    return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
}

TEST(SoundProcess, NoDeviceIsSaidOnceAndTheProgramRunsOn) {
    for (const char* driver : {"nosuchdriver", "dummy"}) {
        const ChildRun run =
            RunChild("nodevice", {{"SDL_AUDIODRIVER", driver}}, std::string("nodevice-") + driver);
        EXPECT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(Count(run.output, "zarvo: no sound device ("), 1u) << run.output;
        EXPECT_EQ(Count(run.output, "the program runs on without sound\n"), 1u) << run.output;
        // The voices still run their length; nothing is heard.
        EXPECT_EQ(Count(run.output, "open 0, playing 1 then 0, loaded 1\n"), 2u) << run.output;
        EXPECT_EQ(Count(run.output, "the music cannot be loaded from /nowhere.ogg: no such file"),
                  2u)
            << run.output;
    }
}

TEST(SoundProcess, ARecordedSessionReplaysWithItsSound) {
    const std::string file = zt::ArtifactPath("sound-session.zrec");
    st::DiskOutput recorded("session-recorded");
    const ChildRun live = RunChild(
        "watch",
        {{"ZARVO_RECORD", file}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", recorded.path}},
        "session-record");
    ASSERT_EQ(live.code, 0) << live.output;
    const std::string answers = Answers(live.output);
    ASSERT_NE(answers, "") << live.output;
    EXPECT_NE(answers.find("open 1"), std::string::npos) << answers;
    EXPECT_NE(answers.find("music 1"), std::string::npos) << answers;

    // What it read back went into the recording.
    const win::session::Recording rec = win::session::ReadRecording(st::ReadFile(file));
    EXPECT_TRUE(rec.ended);
    int voices = 0, positions = 0;
    for (const win::session::Record& r : rec.records) {
        voices += r.tag == win::session::Tag::SoundVoice;
        positions += r.tag == win::session::Tag::MusicPosition;
    }
    EXPECT_GE(voices, 2);
    EXPECT_EQ(positions, 1);

    // Replayed: the same answers, whatever this run's device does, and the same sound out.
    st::DiskOutput replayed("session-replayed");
    const ChildRun replay = RunChild(
        "watch",
        {{"ZARVO_REPLAY", file}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", replayed.path}},
        "session-replay");
    EXPECT_EQ(replay.code, 0) << replay.output;
    EXPECT_EQ(Answers(replay.output), answers) << replay.output;
    EXPECT_NE(replay.output.find("zarvo: replayed " + file), std::string::npos) << replay.output;
    for (const st::DiskOutput* disk : {&recorded, &replayed}) {
        const st::Output out = disk->Read();
        const size_t on = st::Onset(out);
        ASSERT_NE(on, st::kNone) << disk->path;
        EXPECT_NEAR(st::Frequency(out.left, on, st::Frames(0.15)), 440, 1) << disk->path;
    }

    // Muted, nothing reaches the device and the path is the same.
    st::DiskOutput muted("session-muted");
    const ChildRun quiet = RunChild("watch",
                                    {{"ZARVO_REPLAY", file},
                                     {"ZARVO_MUTE", "1"},
                                     {"SDL_AUDIODRIVER", "disk"},
                                     {"SDL_DISKAUDIOFILE", muted.path}},
                                    "session-muted");
    EXPECT_EQ(quiet.code, 0) << quiet.output;
    EXPECT_EQ(Answers(quiet.output), answers) << quiet.output;
    EXPECT_EQ(quiet.output.find("no sound device"), std::string::npos) << quiet.output;
    EXPECT_TRUE(st::ReadFile(muted.path).empty()) << "the disk driver was not opened";

    // Live and muted, a program takes the path it takes with sound.
    const ChildRun mutedLive = RunChild("watch", {{"ZARVO_MUTE", "1"}}, "session-muted-live");
    EXPECT_EQ(mutedLive.code, 0) << mutedLive.output;
    EXPECT_NE(Answers(mutedLive.output).find("open 1"), std::string::npos) << mutedLive.output;
    EXPECT_NE(Answers(mutedLive.output).find("music 1"), std::string::npos) << mutedLive.output;
}

} // namespace
