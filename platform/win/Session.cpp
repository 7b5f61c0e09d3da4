/*
 * Records what a program was told by the outside world, or feeds a recording back so that the same
 * run can be followed again. The first call of CurrentMode reads the environment and creates a
 * Writer, a Player or neither; the other functions forward to whichever exists. Answers are kept
 * as one stream of tagged records, and a replay must ask for the same tags in the same order, or
 * the process ends with an error. Frame hashes travel in that stream too, which lets a replay
 * check the drawing. EndAtExit finishes the stream when the process exits normally.
 */
#include "win/Session.h"

#include "win/SessionFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace win::session {

namespace {

// _Exit skips the atexit handlers, so EndAtExit does not run after a failure. The codes used are 2
// for a file that cannot be opened or read, 4 for a frame that differs and 5 for a program that
// left the recorded path.
[[noreturn]] void Fail(int code, const std::string& message) {
    std::fprintf(stderr, "zarvo: %s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(code);
}

// The recording side: raw records gathered, then deflated into a block at each flush.
class Writer {
public:
    explicit Writer(std::string path) : path_(std::move(path)) {
        file_ = std::fopen(path_.c_str(), "wb");
        if (!file_) Fail(2, "cannot record to " + path_ + ": the file cannot be written");
        // The header goes out before the display device is known, which reserves its place at the
        // start of the file; SetDevice overwrites it there.
        header_ = format::NewHeader();
        std::fwrite(&header_, sizeof header_, 1, file_);
        std::fflush(file_);
        // Negative window bits make zlib produce raw deflate data, without its own header or
        // checksum, so the reading side must inflate it as raw data too.
        deflateInit2(&z_, 6, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    }

    void Put(Tag tag, int64_t value) {
        encoder_.Number(tag, value);
        // The size is tested after the record is added, so a block may pass kBlockBytes by part of
        // its last record, and no record is split between two blocks.
        if (raw_.size() > format::kBlockBytes) Flush();
    }

    void PutBytes(Tag tag, const void* data, size_t size) {
        encoder_.Bytes(tag, data, size);
        if (raw_.size() > format::kBlockBytes) Flush();
    }

    // The raw records so far become one block of the file, written at once.
    void Flush() {
        if (raw_.empty()) return;
        std::vector<uint8_t> block;
        format::AppendBlock(z_, raw_, block);
        raw_.clear();
        std::fwrite(block.data(), 1, block.size(), file_);
        std::fflush(file_);
    }

    void SetDevice(const char* device, uint32_t width, uint32_t height, bool windowed) {
        // Only the first device made is noted; later ones leave the header as it is.
        // Player::Device follows the same rule.
        if (header_.device[0] != 0) return;
        std::strncpy(header_.device, device, sizeof header_.device - 1);
        header_.width = width;
        header_.height = height;
        header_.windowed = windowed ? 1 : 0;
        // Blocks may already follow the header, so the writing position is kept and restored. This
        // relies on the file being opened with "wb": in append mode the header would land at the
        // end.
        const long at = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(&header_, sizeof header_, 1, file_);
        std::fseek(file_, at, SEEK_SET);
        std::fflush(file_);
    }

    void Close() {
        // The last block still needs both the deflate state and the open file, so it is flushed
        // before either is released.
        Flush();
        deflateEnd(&z_);
        std::fclose(file_);
        file_ = nullptr;
    }

private:
    std::string path_;
    FILE* file_ = nullptr;
    FileHeader header_{};
    z_stream z_{};
    std::vector<uint8_t> raw_;
    // Built over raw_, which must stay declared before it: members are initialised in the order of
    // their declaration.
    format::RecordEncoder encoder_{raw_};
};

// The replaying side: the recording read a block at a time as the program asks for its answers.
class Player {
public:
    explicit Player(std::string path) : path_(std::move(path)), file_(path_, std::ios::binary) {
        try {
            reader_ = std::make_unique<format::RecordReader>(file_);
        } catch (const std::exception& e) {
            Fail(2, "cannot replay " + path_ + ": " + e.what());
        }
        const char* speed = std::getenv("ZARVO_REPLAY_SPEED");
        const std::string value = speed ? speed : "";
        // Only "max" turns the waiting off. Other values, the empty one included, replay at the
        // recorded pace.
        paced_ = value != "max";
        if (!value.empty() && value != "max")
            std::fprintf(stderr,
                         "zarvo: ZARVO_REPLAY_SPEED=%s is not understood (max, or unset for the "
                         "recorded pace); replaying at the recorded pace\n",
                         speed);
        start_ = std::chrono::steady_clock::now();
    }

    // The next record, or nullptr after the last; a file that turns out unreadable here (a block
    // that does not decompress or decode) ends the replay as an unreadable file does at the start.
    const Record* Peek() {
        try {
            const Record* r = reader_->Peek();
            if (r) block_ = r->block;
            return r;
        } catch (const std::exception& e) {
            Fail(2, "cannot replay " + path_ + ": " + e.what());
        }
    }

    // Takes the next record if both its tag and its kind, number or bytes, are the ones asked for.
    // Otherwise the process ends here, so callers need no error path.
    const Record& Next(Tag tag, bool bytes) {
        const Record* r = Peek();
        if (!r) {
            // Running out of records without the recording's end means that it was cut off. That
            // is not counted as a failure of the replay, which exits with 0.
            if (!reader_->Ended()) {
                std::fprintf(stderr,
                             "zarvo: the recording %s stops at frame %zu: it was cut off while "
                             "recording; everything up to there was replayed%s\n",
                             path_.c_str(), frames_,
                             comparing_ && frames_ ? ", every frame the same"
                                                   : NotCompared().c_str());
                std::fflush(stderr);
                std::_Exit(0);
            }
            LeftPath(std::string("asked for ") + TagName(tag) + " after the end of the recording");
        }
        if (r->tag != tag || r->isBytes != bytes)
            LeftPath(std::string("asked for ") + TagName(tag) + " where the recording has " +
                     TagName(r->tag));
        reader_->Pop();
        return *r;
    }

    int64_t Value(Tag tag) {
        const int64_t v = Next(tag, false).value;
        if (paced_ && tag == Tag::PerfFrequency) frequency_ = v;
        // Until a frequency above zero has been replayed, counters pass without waiting; this also
        // keeps Pace from dividing by zero.
        if (paced_ && tag == Tag::PerfCounter && frequency_ > 0) Pace(v);
        return v;
    }

    void Bytes(Tag tag, void* data, size_t size) {
        const Record& r = Next(tag, true);
        if (r.bytes.size() != size)
            LeftPath(std::string(TagName(tag)) + " of " + std::to_string(size) +
                     " bytes where the recording has " + std::to_string(r.bytes.size()));
        // An empty vector's data() may be null, which memcpy must not be given even for a size of
        // zero.
        if (size) std::memcpy(data, r.bytes.data(), size);
    }

    std::vector<uint8_t> Blob(Tag tag) { return Next(tag, true).bytes; }

    // The next event, or false for an empty queue.
    bool Event(void* data, size_t size) {
        const Record& r = Next(Tag::Event, true);
        // An empty record stands for a poll that found no event, so it is a valid answer and is
        // tested before the size.
        if (r.bytes.empty()) return false;
        if (r.bytes.size() != size) LeftPath("an event of another size");
        std::memcpy(data, r.bytes.data(), size);
        return true;
    }

    void Frame(uint64_t hash, const FrameCheck& onMismatch) {
        const int64_t recorded = Next(Tag::Frame, false).value;
        const std::vector<uint8_t>* pixels = nullptr;
        // Pixels follow a frame's hash only if the recording kept pictures. They must be taken
        // even when the hashes agree, or the next request would meet them and seem to have left
        // the path.
        if (const Record* r = Peek(); r && r->tag == Tag::FramePixels) {
            pixels = &r->bytes;
            reader_->Pop();
        }
        ++frames_;
        if (static_cast<uint64_t>(recorded) == hash) return;
        // The callback gets the number of the frame, counted from 1, and the recorded pixels or
        // nullptr, before Fail ends the process.
        if (onMismatch) onMismatch(frames_, pixels);
        Fail(4, "replay of " + path_ + ": frame " + std::to_string(frames_) +
                    " differs from the recording");
    }

    // A frame not compared here (another device than the recording's): its records are passed.
    void SkipFrame() {
        ++frames_;
        // Either record may be absent, as when the recording's device did not hash its frames, so
        // each is popped only if it is next. The order matches the one FrameHashed writes.
        for (Tag t : {Tag::Frame, Tag::FramePixels})
            if (const Record* r = Peek(); r && r->tag == t) reader_->Pop();
    }

    void Device(const char* device, bool exactPixels, uint32_t width, uint32_t height,
                bool windowed) {
        if (!device_.empty()) return;
        device_ = device;
        const FileHeader& h = reader_->Header();
        // A different size or window mode is only reported, not refused; if the frames are
        // compared, the first differing hash ends the replay.
        if (h.width != width || h.height != height || (h.windowed != 0) != windowed)
            std::fprintf(stderr,
                         "zarvo: the replay's display (%u x %u, %s) is not the recording's "
                         "(%u x %u, %s); its frames will differ\n",
                         width, height, windowed ? "windowed" : "full screen", h.width, h.height,
                         h.windowed ? "windowed" : "full screen");
        exactPixels_ = exactPixels;
        comparing_ = exactPixels && device_ == h.device;
    }
    bool Comparing() const { return comparing_; }

    void End(int exitCode) {
        // A negative code means that the program ended without calling ProgramExits, as from
        // EndAtExit, so no Exit record is asked for. If the recording does hold one, it is still
        // next below and counts as leaving the path.
        if (exitCode >= 0) {
            const int64_t recorded = Next(Tag::Exit, false).value;
            if (recorded != exitCode)
                LeftPath("ended with exit code " + std::to_string(exitCode) +
                         " where the recording ended with " + std::to_string(recorded));
        }
        if (const Record* r = Peek(); r && r->tag == Tag::End) reader_->Pop();
        if (const Record* r = Peek())
            LeftPath("ended where the recording goes on with " + std::string(TagName(r->tag)));
        std::fprintf(stderr, "zarvo: replayed %s: %zu frames%s\n", path_.c_str(), frames_,
                     comparing_ ? ", every one the same" : NotCompared().c_str());
        std::fflush(stderr);
    }

    // Why the frames were not compared: only a device whose pixels are exact, the one the
    // recording was made on, compares them.
    std::string NotCompared() const {
        if (device_.empty()) return "";
        const std::string recorded = reader_->Header().device;
        return "; the path was followed, the pixels were not compared (" +
               (exactPixels_ ? "recorded on the " + recorded + " device, replayed on the " +
                                   device_ + " device"
                             : "the " + device_ + " device's frames are not compared") +
               ")";
    }

    const FileHeader& Header() const { return reader_->Header(); }

    [[noreturn]] void LeftPath(const std::string& what) {
        Fail(5, "replay of " + path_ + ": the program left the recorded path at record " +
                    std::to_string(reader_->Index()) + " (block " + std::to_string(block_) +
                    ", after frame " + std::to_string(frames_) + "): it " + what);
    }

private:
    // Waits until as much real time has passed since the start as the recording's clock says.
    void Pace(int64_t counter) {
        // The first counter only fixes the two origins, so time spent before it is not waited for.
        if (!firstCounterSet_) {
            firstCounter_ = counter;
            firstCounterSet_ = true;
            start_ = std::chrono::steady_clock::now();
            return;
        }
        // With a frequency of 1000000, a first counter of 5000000 and a counter of 5500000, the
        // answer is due 0.5 seconds after start_. The moment is measured from the start and not
        // from the last call, so small delays do not add up, and a late replay catches up by not
        // sleeping.
        const double due = double(counter - firstCounter_) / double(frequency_);
        const auto at = start_ + std::chrono::duration<double>(due);
        const auto now = std::chrono::steady_clock::now();
        if (at > now) std::this_thread::sleep_for(at - now);
    }

    std::string path_;
    std::ifstream file_;
    std::unique_ptr<format::RecordReader> reader_;
    size_t block_ = 0; // of the record last looked at, for messages
    size_t frames_ = 0;
    bool paced_ = true;
    int64_t frequency_ = 0;
    int64_t firstCounter_ = 0;
    bool firstCounterSet_ = false;
    std::string device_; // the replay's display device, once made
    bool exactPixels_ = false;
    bool comparing_ = false;
    std::chrono::steady_clock::time_point start_;
};

// At most one of these is set, by Decide, and neither is deleted: the atexit handler still needs
// them.
Writer* writer = nullptr;
Player* player = nullptr;

void EndAtExit() {
    if (writer) {
        // The End record tells a finished recording from one that was cut off, so it must be the
        // last one written before closing.
        writer->Put(Tag::End, 0);
        writer->Close();
    } else if (player) {
        player->End(-1);
    }
}

Mode Decide() {
    const char* record = std::getenv("ZARVO_RECORD");
    const char* replay = std::getenv("ZARVO_REPLAY");
    // A replay takes precedence when both variables are set, and an empty variable counts as
    // unset.
    if (replay && *replay) {
        // Every block is checked before the program runs; they are inflated as it goes.
        std::ifstream in(replay, std::ios::binary);
        if (!in) Fail(2, std::string("cannot replay ") + replay + ": the file cannot be read");
        try {
            format::CheckBlocks(in);
        } catch (const std::exception& e) {
            Fail(2, std::string("cannot replay ") + replay + ": " + e.what());
        }
        player = new Player(replay);
        std::atexit(EndAtExit);
        return Mode::Replay;
    }
    if (record && *record) {
        writer = new Writer(record);
        std::atexit(EndAtExit);
        return Mode::Record;
    }
    return Mode::Live;
}

} // namespace

const char* TagName(Tag tag) {
    // The names are worded to complete LeftPath's messages, as in "asked for the clock where the
    // recording has an event". The return after the switch covers tag values outside the list.
    switch (tag) {
    case Tag::PerfFrequency:
        return "the clock's frequency";
    case Tag::PerfCounter:
        return "the clock";
    case Tag::Milliseconds:
        return "the millisecond clock";
    case Tag::Event:
        return "an event";
    case Tag::CursorPos:
        return "the cursor";
    case Tag::WindowRect:
        return "a window's rectangle";
    case Tag::ClientRect:
        return "a client area";
    case Tag::WindowFocused:
        return "a window's focus";
    case Tag::WindowMinimized:
        return "a window's state";
    case Tag::MessageBox:
        return "a message box's answer";
    case Tag::Seed:
        return "the random seed";
    case Tag::InputDevices:
        return "the input devices";
    case Tag::InputOpen:
        return "an input device";
    case Tag::InputKeys:
        return "the keyboard";
    case Tag::InputMouse:
        return "the mouse";
    case Tag::InputJoystick:
        return "a game controller";
    case Tag::InputCaps:
        return "a controller's capabilities";
    case Tag::InputAttached:
        return "a device's presence";
    case Tag::InputAutocenter:
        return "a self-centring";
    case Tag::InputLoaded:
        return "the input library";
    case Tag::Cooperative:
        return "the display device's state";
    case Tag::DeviceCreated:
        return "the display device";
    case Tag::DeviceCaps:
        return "the display device's capabilities";
    case Tag::DisplayMode:
        return "the display mode";
    case Tag::Reset:
        return "a reset";
    case Tag::Frame:
        return "a frame";
    case Tag::FramePixels:
        return "a frame's pixels";
    case Tag::Exit:
        return "the exit code";
    case Tag::End:
        return "the end";
    case Tag::SoundDevice:
        return "the sound device";
    case Tag::SoundVoice:
        return "a voice's state";
    case Tag::MusicPlaying:
        return "the music's state";
    case Tag::MusicPosition:
        return "the music's position";
    }
    return "an unknown record";
}

Mode CurrentMode() {
    // The mode is fixed at the first call. Nothing that Decide runs may call CurrentMode, since
    // re-entering the initialisation of a static is undefined.
    static const Mode decided = Decide();
    return decided;
}

void DeviceMade(const char* device, bool exactPixels, uint32_t width, uint32_t height,
                bool windowed) {
    if (CurrentMode() == Mode::Record) writer->SetDevice(device, width, height, windowed);
    if (CurrentMode() == Mode::Replay) player->Device(device, exactPixels, width, height, windowed);
}

bool KeepsPictures() {
    static const bool keep = [] {
        const char* value = std::getenv("ZARVO_RECORD_PICTURES");
        // Pictures are kept only while recording and only for the value "1"; the answer is cached
        // like the mode.
        return CurrentMode() == Mode::Record && value && std::string(value) == "1";
    }();
    return keep;
}

bool HashesFrames(bool exactPixels) {
    switch (CurrentMode()) {
    case Mode::Record:
        return exactPixels;
    case Mode::Replay:
        // The player compares only after DeviceMade has named the device the recording was made
        // on; before that the answer is false.
        return exactPixels && player->Comparing();
    default:
        return false;
    }
}

void FrameHashed(uint64_t hash, const void* pixels, size_t size, const FrameCheck& onMismatch) {
    if (CurrentMode() == Mode::Record) {
        // The hash is stored as a signed number and cast back in Player::Frame, so its 64 bits
        // survive even when the top one is set.
        writer->Put(Tag::Frame, static_cast<int64_t>(hash));
        if (pixels && size) writer->PutBytes(Tag::FramePixels, pixels, size);
        // Flushing at each frame means that a recording cut short still holds the records up to
        // its last flushed frame.
        writer->Flush();
    } else if (CurrentMode() == Mode::Replay) {
        player->Frame(hash, onMismatch);
    }
}

void FrameNotHashed() {
    if (CurrentMode() == Mode::Record) writer->Flush();
    if (CurrentMode() == Mode::Replay) player->SkipFrame();
}

void ReplayCannotFollow(const std::string& what) {
    if (CurrentMode() == Mode::Replay) player->LeftPath(what);
}

void ProgramExits(int exitCode) {
    if (CurrentMode() == Mode::Record) {
        // Recording returns to the caller after this; the End record comes later, from EndAtExit,
        // and so follows the exit code as Player::End expects.
        writer->Put(Tag::Exit, exitCode);
        writer->Flush();
    } else if (CurrentMode() == Mode::Replay) {
        player->End(exitCode);
        // The stream has been read to its end, so _Exit is used to keep EndAtExit from calling
        // Player::End a second time.
        std::_Exit(exitCode);
    }
}

std::string ReplayDevice() {
    return CurrentMode() == Mode::Replay ? player->Header().device : "";
}

std::optional<bool> ReplayWindowed() {
    // No answer is given if the recording never had a display device, since its windowed field was
    // then never filled in by SetDevice.
    if (CurrentMode() != Mode::Replay || !player->Header().device[0]) return {};
    return player->Header().windowed != 0;
}

namespace detail {

void Write(Tag tag, int64_t value) {
    // These functions use the pointers untested: the writing ones need Record mode and the reading
    // ones Replay, and CurrentMode must have been called first, as it creates the objects.
    writer->Put(tag, value);
}
int64_t Read(Tag tag) {
    return player->Value(tag);
}
void WriteBytes(Tag tag, const void* data, size_t size) {
    writer->PutBytes(tag, data, size);
}
void ReadBytes(Tag tag, void* data, size_t size) {
    player->Bytes(tag, data, size);
}
bool ReadEvent(void* data, size_t size) {
    return player->Event(data, size);
}
std::vector<uint8_t> ReadBlob(Tag tag) {
    return player->Blob(tag);
}

} // namespace detail

} // namespace win::session
