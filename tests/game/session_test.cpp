// Record and replay of the game: the short session kept in tests/data replays with every frame the
// same, headless and as fast as the device draws; a file that cannot be replayed is refused before
// anything runs, and a replay that draws another frame or takes another path says where.
#include "support/Image.h"
#include "support/Process.h"
#include "vcl/Forms.h"
#include "win/Session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace session = win::session;

namespace {

const std::string kRecording = std::string(ZARVO_SOURCE_DIR) + "/tests/data/sessions/game.zrec";

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

struct Replayed {
    int code = -1;
    std::string output;
};

// The game replaying `file` headless at full speed, with `extra` added to its environment.
Replayed Replay(const std::string& file,
                std::vector<std::pair<std::string, std::string>> extra = {}) {
    const std::string exe = vcl::ExtractFilePath(vcl::Application->ExeName()) + "game";
    // Tests of this file may run at once: each writes its own output.
    const std::string out =
        zt::ArtifactPath(std::string("session-output-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
    // The extra settings come last, so that they win.
    extra.insert(extra.begin(), {{"SDL_VIDEODRIVER", "dummy"},
                                 {"ZARVO_REPLAY", file},
                                 {"ZARVO_REPLAY_SPEED", "max"},
                                 {"ZARVO_DEVICE", ""},
                                 {"ZARVO_RECORD", ""}});
    zt::Process game({exe}, extra, out);
    Replayed run;
    EXPECT_TRUE(game.Exited(run.code, std::chrono::seconds(120)));
    run.output = zt::ReadText(out);
    return run;
}

TEST(GameSession, TheKeptRecordingReplaysFrameForFrame) {
    const session::Recording rec = session::ReadRecording(ReadFile(kRecording));
    ASSERT_TRUE(rec.ended);
    EXPECT_STREQ(rec.header.device, "reference"); // a recording of the first format version
    EXPECT_EQ(std::string(rec.header.program), "game");
    const Replayed run = Replay(kRecording);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("frames, every one the same"), std::string::npos) << run.output;
}

// On a device that draws nothing the replay follows the recorded path to its end at full speed,
// and says that it did not compare the pixels.
TEST(GameSession, TheNullDeviceFollowsThePathWithoutComparingPixels) {
    const Replayed run = Replay(kRecording, {{"ZARVO_DEVICE", "null"}});
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("null device,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("frames; the path was followed, the pixels were not compared"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("the same"), std::string::npos) << run.output;
}

TEST(GameSession, FilesThatCannotBeReplayedAreRefused) {
    const std::vector<uint8_t> good = ReadFile(kRecording);
    ASSERT_GT(good.size(), 1000u);
    std::vector<uint8_t> version = good;
    version[8] = 9;
    std::vector<uint8_t> flipped = good;
    flipped[sizeof(session::FileHeader) + 9] ^= 0x10; // in the first block's bytes
    const std::vector<uint8_t> cut(good.begin(),
                                   good.begin() + static_cast<ptrdiff_t>(good.size() - 5));
    const std::vector<uint8_t> notOne = {'h', 'e', 'l', 'l', 'o'};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    const Case cases[] = {
        {"version", version, "format version 9 at byte 8"},
        {"flipped", flipped, "wrong checksum of block 0 at byte 64"},
        {"cut", cut, "cut in block"},
        {"not-one", notOne, "not a recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = zt::ArtifactPath(std::string("session-") + c.name + ".zrec");
        WriteFile(path, c.bytes);
        const Replayed run = Replay(path);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.output.find("cannot replay " + path + ": " + c.says), std::string::npos)
            << run.output;
        // Refused before anything ran: no device was made.
        EXPECT_EQ(run.output.find("reference device"), std::string::npos) << run.output;
    }
    const Replayed missing = Replay(zt::ArtifactPath("no-such-recording.zrec"));
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.output.find("the file cannot be read"), std::string::npos);
}

// A recording changed where a replay must notice: a frame's hash, a missing answer, a file cut
// where a crashed program would have left it.
TEST(GameSession, AReplayThatDiffersSaysWhere) {
    const session::Recording good = session::ReadRecording(ReadFile(kRecording));

    session::Recording frame = good;
    size_t frames = 0;
    for (session::Record& r : frame.records)
        if (r.tag == session::Tag::Frame && ++frames == 40) r.value ^= 1;
    const std::string framePath = zt::ArtifactPath("session-frame.zrec");
    WriteFile(framePath, session::EncodeRecording(frame));
    const std::string diffs = zt::ArtifactPath("session-diff");
    std::filesystem::create_directories(diffs);
    std::filesystem::remove(diffs + "/frame-40-replayed.png");
    Replayed run = Replay(framePath, {{"ZARVO_REPLAY_DIFF", diffs}});
    EXPECT_EQ(run.code, 4);
    EXPECT_NE(run.output.find("frame 40 differs from the recording"), std::string::npos)
        << run.output;
    EXPECT_TRUE(std::filesystem::exists(diffs + "/frame-40-replayed.png"));

    session::Recording path = good;
    for (size_t i = path.records.size() / 2; i < path.records.size(); ++i)
        if (path.records[i].tag == session::Tag::Event) {
            path.records.erase(path.records.begin() + static_cast<ptrdiff_t>(i));
            break;
        }
    const std::string pathFile = zt::ArtifactPath("session-path.zrec");
    WriteFile(pathFile, session::EncodeRecording(path));
    run = Replay(pathFile);
    EXPECT_EQ(run.code, 5);
    EXPECT_NE(run.output.find("left the recorded path at record"), std::string::npos) << run.output;

    // Cut where a crash leaves it: after a frame, without the end. Everything up to there replays.
    session::Recording crashed = good;
    frames = 0;
    for (size_t i = 0; i < crashed.records.size(); ++i)
        if (crashed.records[i].tag == session::Tag::Frame && ++frames == 100) {
            crashed.records.resize(i + 1);
            break;
        }
    const std::string crashedFile = zt::ArtifactPath("session-crashed.zrec");
    WriteFile(crashedFile, session::EncodeRecording(crashed));
    run = Replay(crashedFile);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("stops at frame 100: it was cut off while recording"),
              std::string::npos)
        << run.output;
}

// A program killed while it records leaves a file that replays up to its last whole frame.
TEST(GameSession, ARunKilledWhileRecordingReplaysUpToItsLastFrame) {
    const std::string exe = vcl::ExtractFilePath(vcl::Application->ExeName()) + "game";
    const std::string file = zt::ArtifactPath("session-killed.zrec");
    std::filesystem::remove(file);
    {
        zt::Process game({exe},
                         {{"SDL_VIDEODRIVER", "dummy"},
                          {"ZARVO_DEVICE", "reference"},
                          {"ZARVO_RECORD", file},
                          {"ZARVO_REPLAY", ""}},
                         zt::ArtifactPath("session-killed-output.txt"));
        // Killed (by the destructor) once some frames are in the file.
        ASSERT_TRUE(zt::WaitUntil(
            [&] {
                return std::filesystem::exists(file) && std::filesystem::file_size(file) > 4000;
            },
            std::chrono::seconds(60)));
    }
    const session::Recording rec = session::ReadRecording(ReadFile(file));
    EXPECT_FALSE(rec.ended);
    const Replayed run = Replay(file);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("it was cut off while recording; everything up to there was "
                              "replayed, every frame the same"),
              std::string::npos)
        << run.output;
}

} // namespace
