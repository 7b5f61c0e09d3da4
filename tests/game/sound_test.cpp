// The game's sound over the seam's test double: the meadow plays from the start, and a monster the
// pointer first touches calls out once, from where it stands on the screen.
#include "GameFixture.h"

#include "support/FakeMixer.h"

#include <gtest/gtest.h>

namespace {

class GameSound : public zt::Game {
protected:
    zt::FakeMixer& mixer() { return *scope.mixer; }
    // Every play so far.
    int Plays() const {
        int n = 0;
        for (const auto& c : scope.mixer->channels) n += c.plays;
        return n;
    }
    zt::FakeMixerScope scope; // made before the fixture's SetUp makes the form
};

std::string SoundFile(const std::string& name) {
    return TZarvoSound::ResolvePath("sound/" + name + ".wav");
}

TEST_F(GameSound, TheMeadowPlaysAndEveryCallIsReadAtStart) {
    ASSERT_NE(Form1->ZarvoSound, nullptr);
    EXPECT_EQ(Form1->ZarvoSound->Owner(), Form1);
    EXPECT_EQ(mixer().music.path, SoundFile("meadow"));
    EXPECT_TRUE(mixer().music.playing);
    EXPECT_EQ(mixer().music.loops, TZarvoSound::LoopForever);
    EXPECT_EQ(mixer().music.fadeIn, 2000);
    EXPECT_FLOAT_EQ(mixer().music.volume, 0.5f);
    std::vector<std::string> calls;
    for (const auto& [id, file] : mixer().samples) calls.push_back(file);
    std::vector<std::string> expected;
    for (const TImageInfo& info : MonsterInfo) expected.push_back(SoundFile(info.Name));
    EXPECT_EQ(calls, expected);
}

TEST_F(GameSound, AMonsterCallsWhenThePointerFirstTouchesIt) {
    Frame();
    // A monster in view, with the pointer put over its middle until it touches. Nobody walks.
    TMonster* target = nullptr;
    for (auto& row : Monsters)
        for (TMonster* m : row) {
            m->Speed = m->Shadow->Speed = 0;
            if (!target && InView(Form1->ZarvoSprite, m->X + 100, m->Y + 100) &&
                InView(Form1->ZarvoSprite, m->X, m->Y))
                target = m;
        }
    ASSERT_NE(target, nullptr);
    const auto away = [] {
        Finger->SetX(-10000);
        Finger->SetY(-10000);
        Form1->DrawMonsters();
        Form1->DrawMonsters();
    };
    away();
    const int w = target->Image->TileWidth, h = target->Image->TileHeight;
    float fx = 0, fy = 0;
    for (int dy = h / 3; dy < 2 * h / 3 && target->Colors[0] != 0xFFFFFFFFu; dy += 3)
        for (int dx = w / 3; dx < 2 * w / 3 && target->Colors[0] != 0xFFFFFFFFu; dx += 3) {
            fx = target->X + float(dx);
            fy = target->Y + float(dy);
            Finger->SetX(fx);
            Finger->SetY(fy);
            Form1->DrawMonsters();
        }
    ASSERT_EQ(target->Colors[0], 0xFFFFFFFFu);
    // Its kind's call, panned by where its middle is on the 800-pixel screen.
    const float pan =
        TZarvoSound::PanOf(target->X - Form1->ZarvoSprite->WorldX + float(w) / 2, 800);
    bool heard = false;
    std::string sounding;
    for (const auto& c : mixer().channels) {
        heard |= c.playing && mixer().samples[c.sample] == SoundFile(target->KindName) &&
                 c.pan == pan && c.loops == 0;
        if (c.playing) sounding += mixer().samples[c.sample] + " " + std::to_string(c.pan) + "\n";
    }
    EXPECT_TRUE(heard) << target->KindName << " at pan " << pan << "; playing:\n" << sounding;

    // Touching on: no new call. Away and back: one more.
    const int plays = Plays();
    Form1->DrawMonsters();
    Form1->DrawMonsters();
    EXPECT_EQ(Plays(), plays);
    away();
    EXPECT_EQ(Plays(), plays);
    Finger->SetX(fx);
    Finger->SetY(fy);
    Form1->DrawMonsters();
    EXPECT_GT(Plays(), plays);
}

} // namespace
