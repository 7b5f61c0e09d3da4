// The recording file on its own: what is encoded reads back the same (clock readings kept as
// differences, byte blocks, the end), and a file that cannot be read names the place.
#include "win/Session.h"

#include "support/Image.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace session = win::session;
using session::Tag;

namespace {

// The records cover the edge values of each kind. Both the round trip and the cases for broken
// files build on this list, so two things must hold: at least two records stand before the place
// where the unknown one is inserted, and End is the last.
session::Recording Sample() {
    session::Recording rec;
    // Copies just the eight characters, without the closing null that strcpy would add as a ninth
    // byte.
    std::memcpy(rec.header.magic, "ZARVOREC", 8);
    rec.header.version = session::kFormatVersion;
    std::strcpy(rec.header.device, "reference");
    rec.header.width = 800;
    rec.header.height = 600;
    std::strcpy(rec.header.program, "game");
    const auto number = [&](Tag tag, int64_t v) { rec.records.push_back({tag, v, {}, false, 0}); };
    number(Tag::PerfFrequency, 1'000'000'000);
    // Stored as differences, these readings work only if the arithmetic wraps at 64 bits: from the
    // largest value to the smallest is a step of 1, and from there to 5 is 2^63 + 5, which no
    // signed 64-bit number holds.
    number(Tag::PerfCounter, std::numeric_limits<int64_t>::max());
    number(Tag::PerfCounter, std::numeric_limits<int64_t>::min()); // the counter wrapped
    number(Tag::PerfCounter, 5);
    number(Tag::Seed, -1);
    rec.records.push_back({Tag::InputKeys, 0, std::vector<uint8_t>(256, 0x80), true, 0});
    // Has value 0 and no bytes, so only isBytes tells this record from a plain number 0.
    rec.records.push_back({Tag::Event, 0, {}, true, 0}); // an empty poll
    // The top bit is set, so the value is negative as int64_t and comes back right only if all 64
    // bits are kept.
    number(Tag::Frame, static_cast<int64_t>(0xFEDCBA9876543210ull));
    number(Tag::End, 0);
    return rec;
}

TEST(SessionFile, WhatIsEncodedReadsBackTheSame) {
    const session::Recording rec = Sample();
    const session::Recording back = session::ReadRecording(session::EncodeRecording(rec));
    EXPECT_TRUE(back.ended);
    EXPECT_EQ(back.header.width, 800u);
    EXPECT_STREQ(back.header.program, "game");
    // An assertion that stops the test, because the loop below indexes back.records by the size of
    // rec.records.
    ASSERT_EQ(back.records.size(), rec.records.size());
    for (size_t i = 0; i < rec.records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.records[i].tag, rec.records[i].tag);
        EXPECT_EQ(back.records[i].value, rec.records[i].value);
        EXPECT_EQ(back.records[i].bytes, rec.records[i].bytes);
        EXPECT_EQ(back.records[i].isBytes, rec.records[i].isBytes);
    }

    // Without its End record the file still reads without an exception; only `ended` tells that
    // the recording stopped early.
    session::Recording cut = rec;
    cut.records.pop_back();
    EXPECT_FALSE(session::ReadRecording(session::EncodeRecording(cut)).ended);
}

TEST(SessionFile, FilesThatCannotBeReadNameThePlace) {
    const std::vector<uint8_t> good = session::EncodeRecording(Sample());
    session::Recording unknown = Sample();
    // Record numbers in the messages count from 0: inserted at begin() + 2, the unknown record is
    // "record 2", and its tag 0x7F is printed as 127.
    unknown.records.insert(unknown.records.begin() + 2, {static_cast<Tag>(0x7F), 1, {}, false, 0});
    session::Recording afterEnd = Sample();
    afterEnd.records.push_back({Tag::Seed, 1, {}, false, 0});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    // The cuts follow the layout: the file header takes bytes 0 to 63 and block 0 starts at byte
    // 64. So 40 bytes end inside the file header, 68 leave four bytes of the block's header, and
    // dropping the last byte leaves block 0 one byte short. A change of either header's size means
    // choosing these numbers again.
    const Case cases[] = {
        {"empty", {}, "not a recording (no header at byte 0)"},
        {"header only cut", std::vector<uint8_t>(good.begin(), good.begin() + 40),
         "not a recording"},
        {"block header cut", std::vector<uint8_t>(good.begin(), good.begin() + 68),
         "cut in the header of block 0 at byte 64"},
        {"block cut", std::vector<uint8_t>(good.begin(), good.end() - 1),
         "cut in block 0 at byte 64"},
        {"unknown record", session::EncodeRecording(unknown),
         "unknown record 127 in block 0 (record 2)"},
        {"after the end", session::EncodeRecording(afterEnd), "records after the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            session::ReadRecording(c.bytes);
            // Reached only when ReadRecording returned instead of throwing.
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// A recording made on one processor replays on another: the vector paths and the plain one give
// the same hash, and a frame that differs in one bit hashes differently.
TEST(SessionFile, FrameHashesAgreeOnEveryPathAndSeeOneBit) {
    // The 13 extra bytes make the length 1,920,013, which is no multiple of 4, 8, 16, 32 or 64, so
    // a path that works in blocks of such a size also has a tail to hash.
    std::vector<uint8_t> frame(800 * 600 * 4 + 13);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    for (size_t size : {size_t{0}, size_t{7}, size_t{64}, size_t{1000}, frame.size()}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(session::FrameHash(frame.data(), size),
                  session::detail::FrameHashPortable(frame.data(), size));
    }
    const uint64_t before = session::FrameHash(frame.data(), frame.size());
    // Flips one bit, then flips it back, so each hash is compared with a frame that differs in
    // that bit alone. The last place lies in the 13-byte tail.
    for (size_t at : {size_t{0}, size_t{35}, size_t{777'777}, frame.size() - 1}) {
        frame[at] ^= 0x04;
        EXPECT_NE(session::FrameHash(frame.data(), frame.size()), before) << at;
        frame[at] ^= 0x04;
    }
}

// A long recording is written compactly and replayed a block at a time (the memory it takes is
// measured by bench/replay_memory.sh); a replay speed that means nothing is said and the recorded
// pace kept.
TEST(SessionFile, ALongRecordingReplaysToItsEnd) {
    const std::string file = zt::ArtifactPath("session-long.zrec");
    const std::string out = zt::ArtifactPath("session-long.txt");
    const auto run = [&](std::vector<std::pair<std::string, std::string>> env, long frames) {
        // The defaults go in front, so a pair from the caller with the same name comes after them;
        // the run relies on the later pair taking effect.
        env.insert(env.begin(), {{"SDL_VIDEODRIVER", "dummy"},
                                 {"ZARVO_RECORD", ""},
                                 {"ZARVO_REPLAY", ""},
                                 {"ZARVO_REPLAY_SPEED", ""}});
        zt::Process p({ZARVO_SESSION_LOOP, std::to_string(frames)}, env, out);
        // Starts at a value other than 0, so a run whose exit code was never filled in cannot pass
        // for a success.
        int code = -1;
        EXPECT_TRUE(p.Exited(code, std::chrono::seconds(120)));
        EXPECT_EQ(code, 0) << zt::ReadText(out);
        return zt::ReadText(out);
    };
    const long frames = 20000;
    run({{"ZARVO_RECORD", file}}, frames);
    // At most 64 bytes a frame on average, headers included: 20,000 frames must stay below
    // 1,280,000 bytes.
    EXPECT_LT(std::filesystem::file_size(file), 64u * frames);
    const std::string replayed =
        run({{"ZARVO_REPLAY", file}, {"ZARVO_REPLAY_SPEED", "max"}}, frames);
    EXPECT_NE(replayed.find("replayed " + file + ": 20000 frames"), std::string::npos) << replayed;

    // Records over the same file, and briefly, since the replay that follows keeps the recorded
    // pace. Finding 5 frames at the end also shows that the long recording was replaced.
    run({{"ZARVO_RECORD", file}}, 5);
    const std::string paced = run({{"ZARVO_REPLAY", file}, {"ZARVO_REPLAY_SPEED", "fast"}}, 5);
    EXPECT_NE(paced.find("ZARVO_REPLAY_SPEED=fast is not understood (max, or unset for the "
                         "recorded pace); replaying at the recorded pace"),
              std::string::npos)
        << paced;
    EXPECT_NE(paced.find(": 5 frames"), std::string::npos) << paced;
}

} // namespace
