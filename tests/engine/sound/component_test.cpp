// The sound component over the seam's test double: handles, the voice rule, volumes and mute, the
// background rule, music, loading errors, stored settings and the pan of a screen position.
#include "support/FakeMixer.h"

#include "display/ZarvoScreen.h"
#include "sound/ZarvoSound.h"
#include "vcl/Forms.h"
#include "vcl/Streaming.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using zt::FakeMixer;

// Windows without a display or OpenGL.
const bool kDummyVideo = [] {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    return true;
}();

class TSoundForm : public vcl::TForm {
    VCL_CLASS(TSoundForm)
public:
    using vcl::TForm::TForm;
    TZarvoSound* ZarvoSound = nullptr;
};

} // namespace

const vcl::TClassInfo& TSoundForm::StaticClass() {
    static const vcl::TClassInfo info = vcl::ClassBuilder<TSoundForm, vcl::TForm>("TSoundForm")
                                            .Field("ZarvoSound", &TSoundForm::ZarvoSound)
                                            .Build();
    return info;
}

namespace {

// The double decodes nothing, but the component looks for the files: they are there, empty.
const std::string kDir = [] {
    const std::string dir = testing::TempDir() + "zarvo-sound-" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "music.ogg", "bad.ogg",
                             "other.wav", "boom.wav", "meadow.ogg", "x.wav"})
        std::ofstream(dir + name).put('\0');
    return dir;
}();

class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        form = vcl::Create<TSoundForm>(nullptr);
        sound = vcl::Create<TZarvoSound>(form);
        for (const char* name : {"a", "b", "c"}) {
            TSoundItem* item = sound->Sounds->Add();
            item->Name = name;
            item->SetFilepath(kDir + name + ".wav");
        }
    }
    void TearDown() override { delete form; }
    FakeMixer& mixer() { return *scope.mixer; }
    // The channel a handle's voice plays on, or -1: the newest play of its sample.
    const FakeMixer::Channel& On(int channel) { return mixer().channels.at(size_t(channel)); }
    // Every channel that plays something, by the name of its sample's file.
    std::vector<std::string> Sounding() {
        std::vector<std::string> out;
        for (const auto& c : mixer().channels)
            if (c.playing) out.push_back(mixer().samples[c.sample]);
        return out;
    }
    void Message(win::UINT msg, win::WPARAM wParam) {
        win::TMessage m{msg, wParam, 0, 0};
        form->WindowProc(m);
    }

    zt::FakeMixerScope scope; // in place before the component opens its mixer
    TSoundForm* form = nullptr;
    TZarvoSound* sound = nullptr;
};

TEST_F(Sound, PlayGivesANewHandleForEveryCallWithAnItem) {
    EXPECT_FALSE(sound->Initialized());
    const TSoundHandle first = sound->Play("a");
    EXPECT_TRUE(sound->Initialized());
    EXPECT_EQ(mixer().opens, 1);
    EXPECT_EQ(mixer().samples.size(), 3u) << "every item is read at the start";
    EXPECT_NE(first, 0u);
    EXPECT_EQ(sound->Play("a"), first + 1);
    EXPECT_EQ(sound->Play(sound->Sounds->Find("b"), 0.5f, -1), first + 2);
    EXPECT_EQ(sound->Play("none"), 0u);
    EXPECT_EQ(sound->Play(static_cast<TSoundItem*>(nullptr)), 0u);
    EXPECT_EQ(mixer().Playing(), 3);
    // Nothing heard still gives a handle: an item that could not be read...
    mixer().loadErrors[kDir + "d.wav"] = "broken";
    TSoundItem* d = sound->Sounds->Add();
    d->Name = "d";
    d->SetFilepath(kDir + "d.wav");
    testing::internal::CaptureStderr();
    EXPECT_EQ(sound->Play("d"), first + 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zarvo: the sound \"d\" cannot be loaded from " + kDir + "d.wav: broken\n");
    EXPECT_FALSE(sound->Playing(first + 3));
    EXPECT_EQ(mixer().Playing(), 3);
    // ... and a mixer that did not open.
    mixer().result.open = false;
    EXPECT_EQ(sound->Play("a"), first + 4);
}

TEST_F(Sound, HandlesOfEndedOrReplacedVoicesDoNothing) {
    sound->SetVoices(2);
    const TSoundHandle a = sound->Play("a", 1, 0, TZarvoSound::LoopForever);
    const TSoundHandle b = sound->Play("b");
    EXPECT_TRUE(sound->Playing(a));
    EXPECT_TRUE(sound->Playing(b));
    mixer().Finish(1);
    EXPECT_FALSE(sound->Playing(b));
    const TSoundHandle c = sound->Play("c"); // takes b's channel
    EXPECT_EQ(On(1).plays, 2);
    EXPECT_FALSE(sound->Playing(b));
    sound->Stop(b);
    sound->SetVoiceVolume(b, 0);
    sound->SetVoicePan(b, -1);
    EXPECT_TRUE(On(1).playing) << "b's handle reached c's voice";
    EXPECT_EQ(On(1).volume, 1);
    EXPECT_EQ(On(1).pan, 0);
    sound->SetVoiceVolume(c, 0.25f);
    sound->SetVoicePan(c, 0.5f);
    EXPECT_EQ(On(1).volume, 0.25f);
    EXPECT_EQ(On(1).pan, 0.5f);
    sound->Stop(c);
    EXPECT_FALSE(On(1).playing);
    EXPECT_FALSE(sound->Playing(c));
    sound->Stop(0);
    sound->Stop(12345);
    EXPECT_TRUE(sound->Playing(a));
    sound->StopAll();
    EXPECT_EQ(mixer().Playing(), 0);
}

// When every voice is busy the oldest voice that does not repeat for ever makes way; when all
// repeat for ever the new sound is not played. A free voice is always taken first.
TEST_F(Sound, TheVoiceRule) {
    struct Case {
        const char* what;
        std::vector<int> loops; // the plays that fill the three voices, in order
        int finished;           // a channel whose sound ended before the new play, or -1
        int taken;              // the channel the new sound takes, or -1
    };
    const Case cases[] = {
        {"the oldest one-shot makes way", {0, 0, 0}, -1, 0},
        {"repeating for ever is kept", {-1, 0, 0}, -1, 1},
        {"a finite repeat makes way", {-1, 3, 0}, -1, 1},
        {"only the one-shot makes way", {-1, -1, 0}, -1, 2},
        {"all repeat for ever: not played", {-1, -1, -1}, -1, -1},
        {"an ended voice is free", {0, 0, 0}, 2, 2},
        {"ended though repeating for ever", {-1, -1, -1}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sound->StopAll();
        sound->SetVoices(3);
        std::vector<TSoundHandle> handles;
        for (int loops : c.loops) handles.push_back(sound->Play("a", 1, 0, loops));
        if (c.finished >= 0) mixer().Finish(c.finished);
        std::vector<int> plays;
        for (const auto& ch : mixer().channels) plays.push_back(ch.plays);
        const TSoundHandle h = sound->Play("b");
        EXPECT_NE(h, 0u);
        EXPECT_EQ(sound->Playing(h), c.taken >= 0);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(On(ch).plays, plays[size_t(ch)] + (ch == c.taken)) << "channel " << ch;
            if (ch != c.taken && ch != c.finished) {
                EXPECT_TRUE(sound->Playing(handles[size_t(ch)])) << "channel " << ch;
            }
        }
        if (c.taken >= 0) {
            EXPECT_FALSE(sound->Playing(handles[size_t(c.taken)]));
        }
    }
    // Play after play, the oldest goes first: three voices take plays 1-3, then plays 4, 5, 6
    // and 7 replace plays 1, 2, 3 and 4.
    sound->StopAll();
    std::vector<int> before;
    for (int ch = 0; ch < 3; ++ch) before.push_back(On(ch).plays);
    for (int i = 0; i < 7; ++i) sound->Play("a");
    EXPECT_EQ(On(0).plays - before[0], 3);
    EXPECT_EQ(On(1).plays - before[1], 2);
    EXPECT_EQ(On(2).plays - before[2], 2);
}

TEST_F(Sound, VolumesMultiplyAndMuteSilencesWithoutStopping) {
    sound->Sounds->Find("a")->SetVolume(0.5f);
    sound->SetMasterVolume(0.8f);
    sound->SetMusicVolume(0.5f);
    const TSoundHandle h = sound->Play("a", 0.5f, 2.0f); // a pan beyond the side is the side
    EXPECT_FLOAT_EQ(On(0).volume, 0.5f * 0.5f * 0.8f);
    EXPECT_EQ(On(0).pan, 1.0f);
    EXPECT_FLOAT_EQ(mixer().music.volume, 0.5f * 0.8f);
    sound->SetMute(true);
    EXPECT_EQ(On(0).volume, 0.0f);
    EXPECT_EQ(mixer().music.volume, 0.0f);
    EXPECT_TRUE(sound->Playing(h));
    const TSoundHandle h2 = sound->Play("b", 1);
    EXPECT_TRUE(sound->Playing(h2));
    EXPECT_EQ(On(1).volume, 0.0f);
    sound->SetMute(false);
    EXPECT_FLOAT_EQ(On(0).volume, 0.5f * 0.5f * 0.8f);
    EXPECT_FLOAT_EQ(On(1).volume, 0.8f);
    // The play's own volume changes; the item's share stays.
    sound->SetVoiceVolume(h, 1);
    EXPECT_FLOAT_EQ(On(0).volume, 0.5f * 0.8f);
    // Out of range: clamped, and not a number is silence.
    sound->SetMasterVolume(7);
    EXPECT_EQ(sound->MasterVolume(), 1.0f);
    sound->SetMasterVolume(std::nanf(""));
    EXPECT_EQ(sound->MasterVolume(), 0.0f);
}

// What the sound does in the background: (setting, messages) -> held, heard.
TEST_F(Sound, TheBackgroundRule) {
    EXPECT_EQ(sound->Background(), sbPauseMinimized);
    struct Step {
        win::UINT msg;
        win::WPARAM wParam;
    };
    const Step deactivate{win::WM_ACTIVATEAPP, 0}, activate{win::WM_ACTIVATEAPP, 1},
        minimise{win::WM_SIZE, win::SIZE_MINIMIZED}, restore{win::WM_SIZE, win::SIZE_RESTORED};
    struct Case {
        TSoundBackground setting;
        std::vector<Step> steps;
        bool held, heard;
    };
    const Case cases[] = {
        {sbPauseMinimized, {deactivate}, false, true},
        {sbPauseMinimized, {deactivate, minimise}, true, true},
        {sbPauseMinimized, {minimise, restore}, false, true},
        {sbPauseMinimized, {deactivate, minimise, restore, activate}, false, true},
        {sbPlay, {deactivate, minimise}, false, true},
        {sbMuteInactive, {deactivate}, false, false},
        {sbMuteInactive, {minimise}, false, false},
        {sbMuteInactive, {deactivate, activate}, false, true},
        {sbPauseInactive, {deactivate}, true, true},
        {sbPauseInactive, {deactivate, activate}, false, true},
    };
    sound->SetMusicFile(kDir + "music.ogg");
    sound->Initialize();
    for (const Case& c : cases) {
        SCOPED_TRACE(vcl::EnumTraits<TSoundBackground>::Names()[size_t(c.setting)] + " after " +
                     std::to_string(c.steps.size()) + " messages");
        Message(activate.msg, activate.wParam);
        Message(restore.msg, restore.wParam);
        sound->SetBackground(c.setting);
        sound->StopAll();
        const TSoundHandle h = sound->Play("a");
        sound->PlayMusic();
        for (const Step& s : c.steps) Message(s.msg, s.wParam);
        EXPECT_EQ(mixer().channelsPaused, c.held);
        EXPECT_EQ(mixer().music.paused, c.held);
        EXPECT_EQ(On(0).volume > 0, c.heard);
        EXPECT_EQ(mixer().music.volume > 0, c.heard);
        EXPECT_TRUE(sound->Playing(h));
        // Held, new sounds wait for nobody: they are not started.
        const int playing = mixer().Playing();
        EXPECT_NE(sound->Play("b"), 0u);
        EXPECT_EQ(mixer().Playing(), playing + (c.held ? 0 : 1));
    }
    // Music the program paused stays paused when the window comes back.
    sound->SetBackground(sbPauseMinimized);
    sound->PlayMusic();
    sound->PauseMusic();
    Message(minimise.msg, minimise.wParam);
    Message(restore.msg, restore.wParam);
    EXPECT_TRUE(mixer().music.paused);
    EXPECT_FALSE(mixer().channelsPaused);
    // And music resumed by the program while minimised waits for the window.
    Message(minimise.msg, minimise.wParam);
    sound->ResumeMusic();
    EXPECT_TRUE(mixer().music.paused);
    Message(restore.msg, restore.wParam);
    EXPECT_FALSE(mixer().music.paused);
}

TEST_F(Sound, Music) {
    sound->SetMusicFile(kDir + "music.ogg");
    EXPECT_FALSE(mixer().music.open) << "opened at Initialize";
    sound->PlayMusic(2, 1500);
    EXPECT_EQ(mixer().music.path, kDir + "music.ogg");
    EXPECT_TRUE(mixer().music.playing);
    EXPECT_EQ(mixer().music.loops, 2);
    EXPECT_EQ(mixer().music.fadeIn, 1500);
    EXPECT_TRUE(sound->MusicPlaying());
    mixer().music.position = 1.25;
    EXPECT_DOUBLE_EQ(sound->MusicPosition(), 1.25);
    sound->PauseMusic();
    EXPECT_TRUE(sound->MusicPaused());
    EXPECT_TRUE(mixer().music.paused);
    sound->ResumeMusic();
    EXPECT_FALSE(mixer().music.paused);
    sound->FadeOutMusic(700);
    EXPECT_EQ(mixer().music.fadeOut, 700);
    sound->StopMusic();
    EXPECT_FALSE(sound->MusicPlaying());
    // Another track by its path; a track that cannot be opened is named with the reason.
    mixer().loadErrors[kDir + "bad.ogg"] = "not an Ogg file";
    testing::internal::CaptureStderr();
    sound->PlayMusic(kDir + "bad.ogg");
    sound->PlayMusic("/nowhere/gone.ogg", TZarvoSound::LoopForever);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zarvo: the music cannot be loaded from " + kDir +
                  "bad.ogg: not an Ogg file\n"
                  "zarvo: the music cannot be loaded from /nowhere/gone.ogg: no such file\n");
    EXPECT_FALSE(sound->MusicPlaying());
    EXPECT_EQ(sound->MusicPosition(), 0);
}

TEST_F(Sound, LoadingFromMemoryAndFiles) {
    TSoundItem* a = sound->Sounds->Find("a");
    const char bytes[] = "RIFF....WAVE";
    EXPECT_TRUE(a->LoadFromMemory(bytes, sizeof bytes));
    sound->Play("a");
    EXPECT_EQ(mixer().samples[On(0).sample], "memory:13");
    EXPECT_EQ(mixer().samples.size(), 3u) << "a's file is not read over what it holds";
    // A new file replaces the decoded sound; the old one goes back to the mixer.
    a->SetFilepath(kDir + "other.wav");
    EXPECT_TRUE(a->Load());
    EXPECT_EQ(mixer().samples.size(), 3u);
    mixer().loadErrors["memory:4"] = "unknown format";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(a->LoadFromMemory("abcd", 4));
    EXPECT_FALSE(a->LoadFromMemory(nullptr, 0));
    EXPECT_FALSE(a->LoadFromFile("/no/such/file.wav"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zarvo: the sound \"a\" cannot be loaded from memory: unknown format\n"
              "zarvo: the sound \"a\" cannot be loaded from memory: no data\n"
              "zarvo: the sound \"a\" cannot be loaded from /no/such/file.wav: no such file\n");
    EXPECT_FALSE(a->Loaded());
    EXPECT_TRUE(sound->Sounds->Find("b")->Loaded()) << "nothing else is lost";
    // A file relative to the program's folder.
    EXPECT_EQ(TZarvoSound::ResolvePath("sound\\x.wav"),
              vcl::ExtractFilePath(vcl::Application->ExeName()) + "sound/x.wav");
    EXPECT_EQ(TZarvoSound::ResolvePath("/abs/x.wav"), "/abs/x.wav");
}

TEST_F(Sound, EachComponentHasVoicesOfItsOwn) {
    TZarvoSound* other = vcl::Create<TZarvoSound>(form);
    other->SetVoices(4);
    sound->SetVoices(8);
    other->Sounds->Add()->Name = "x";
    other->Sounds->Find("x")->SetFilepath(kDir + "x.wav");
    sound->Initialize();
    other->Initialize();
    EXPECT_EQ(mixer().opens, 2);
    EXPECT_EQ(mixer().ChannelCount(), 12);
    for (int i = 0; i < 10; ++i) other->Play("x");
    for (int i = 0; i < 20; ++i) sound->Play("a");
    EXPECT_EQ(mixer().Playing(), 12);
    delete other;
    EXPECT_EQ(mixer().Playing(), 8) << "the other's voices went with it";
    sound->SetVoices(2);
    EXPECT_EQ(mixer().Playing(), 0) << "changing the number of voices stops them";
}

TEST_F(Sound, ThePanOfAScreenPosition) {
    const std::pair<float, float> cases[] = {{0, -1},  {200, -0.5f}, {400, 0}, {600, 0.5f},
                                             {800, 1}, {-50, -1},    {1000, 1}};
    for (auto [x, pan] : cases) EXPECT_FLOAT_EQ(TZarvoSound::PanOf(x, 800), pan) << x;
    EXPECT_EQ(TZarvoSound::PanOf(100, 0), 0);
    EXPECT_EQ(sound->ScreenPan(0), 0) << "no screen, the middle";
    TZarvoScreen* screen = vcl::Create<TZarvoScreen>(form);
    EXPECT_EQ(sound->ZarvoScreen, screen);
    screen->Width = 640;
    EXPECT_FLOAT_EQ(sound->ScreenPan(160), -0.5f);
    // A sound made after the screen finds it too.
    TZarvoSound* later = vcl::Create<TZarvoSound>(form);
    EXPECT_EQ(later->ZarvoScreen, screen);
    delete screen;
    EXPECT_EQ(sound->ZarvoScreen, nullptr);
    EXPECT_EQ(later->ZarvoScreen, nullptr);
}

// A form description names the sounds, the settings and the music; a missing file is named once
// and the rest is read.
TEST_F(Sound, StoredSettingsReadAndWrittenBack) {
    delete form;
    form = vcl::Create<TSoundForm>(nullptr);
    const std::string text = "object Form1: TSoundForm\n"
                             "  object ZarvoSound: TZarvoSound\n"
                             "    Sounds = <\n"
                             "      item\n"
                             "        Name = 'boom'\n"
                             "        Filepath = '" +
                             kDir +
                             "boom.wav'\n"
                             "        Volume = 0.5\n"
                             "      end\n"
                             "      item\n"
                             "        Name = 'gone'\n"
                             "        Filepath = '" +
                             kDir +
                             "gone.wav'\n"
                             "      end>\n"
                             "    Voices = 8\n"
                             "    MasterVolume = 0.75\n"
                             "    Mute = True\n"
                             "    MusicFile = '" +
                             kDir +
                             "meadow.ogg'\n"
                             "    Background = sbMuteInactive\n"
                             "  end\n"
                             "end\n";
    testing::internal::CaptureStderr();
    vcl::ReadFormFromText(*form, text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zarvo: the sound \"gone\" cannot be loaded from " + kDir +
                  "gone.wav: no such file\n");
    TZarvoSound* s = form->ZarvoSound;
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Initialized()) << "initialised once read";
    ASSERT_EQ(s->Sounds->Count(), 2);
    EXPECT_TRUE(s->Sounds->Find("boom")->Loaded());
    EXPECT_FALSE(s->Sounds->Find("gone")->Loaded());
    EXPECT_EQ(s->Sounds->Find("boom")->Volume(), 0.5f);
    EXPECT_EQ(s->Voices(), 8);
    EXPECT_EQ(s->MasterVolume(), 0.75f);
    EXPECT_TRUE(s->Mute());
    EXPECT_EQ(s->Background(), sbMuteInactive);
    EXPECT_EQ(mixer().music.path, kDir + "meadow.ogg");
    vcl::TMemoryStream out;
    vcl::WriteComponent(out, *form);
    const std::string written = vcl::ObjectBinaryToText(out.Bytes());
    const size_t from = written.find("  object ZarvoSound");
    ASSERT_NE(from, std::string::npos) << written;
    EXPECT_EQ("object Form1: TSoundForm\n" + written.substr(from), text);
}

} // namespace
