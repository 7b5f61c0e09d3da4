#include "win/Session.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace win::session {

namespace {

// Blocks are flushed at every frame, and before the raw records of one grow past this.
constexpr size_t kBlockBytes = 256 * 1024;
// The largest block a reader accepts (a block of raw records compresses to less than this).
constexpr uint32_t kMaxBlock = 64u << 20;

// The tag byte's high bit marks a block of bytes; a record without it holds a number.
constexpr uint8_t kBytesBit = 0x80;

// Clock readings are kept as differences from the last reading of the same clock.
bool IsDelta(Tag tag) {
    return tag == Tag::PerfCounter || tag == Tag::Milliseconds;
}

uint64_t Zigzag(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t Unzigzag(uint64_t v) {
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string ProgramName() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "program";
    const std::string full(path, static_cast<size_t>(n));
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

// Records as bytes: a tag byte, then a zigzag varint, or a length and the bytes.
class RecordEncoder {
public:
    explicit RecordEncoder(std::vector<uint8_t>& out) : out_(out) {}

    void Number(Tag tag, int64_t value) {
        out_.push_back(static_cast<uint8_t>(tag));
        if (IsDelta(tag)) {
            int64_t& last = last_[static_cast<size_t>(tag)];
            PutVarint(out_, Zigzag(static_cast<int64_t>(static_cast<uint64_t>(value) -
                                                        static_cast<uint64_t>(last))));
            last = value;
        } else {
            PutVarint(out_, Zigzag(value));
        }
    }

    void Bytes(Tag tag, const void* data, size_t size) {
        out_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(tag) | kBytesBit));
        PutVarint(out_, size);
        const auto* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }

private:
    std::vector<uint8_t>& out_;
    int64_t last_[256] = {};
};

// The next piece of the deflate stream `z` made of `raw`, as a block: length, CRC-32, bytes.
void AppendBlock(z_stream& z, const std::vector<uint8_t>& raw, std::vector<uint8_t>& out) {
    std::vector<uint8_t> packed(deflateBound(&z, static_cast<uLong>(raw.size())) + 64);
    z.next_in = const_cast<uint8_t*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_SYNC_FLUSH);
    packed.resize(packed.size() - z.avail_out);
    PutLe32(out, static_cast<uint32_t>(packed.size()));
    PutLe32(out, static_cast<uint32_t>(crc32(0, packed.data(), static_cast<uInt>(packed.size()))));
    out.insert(out.end(), packed.begin(), packed.end());
}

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
        std::memset(&header_, 0, sizeof header_);
        std::memcpy(header_.magic, "ZARVOREC", 8);
        header_.version = kFormatVersion;
        const std::string name = ProgramName();
        std::memcpy(header_.program, name.data(),
                    std::min(name.size(), sizeof header_.program - 1));
        std::fwrite(&header_, sizeof header_, 1, file_);
        std::fflush(file_);
        deflateInit2(&z_, 6, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    }

    void Put(Tag tag, int64_t value) {
        encoder_.Number(tag, value);
        if (raw_.size() > kBlockBytes) Flush();
    }

    void PutBytes(Tag tag, const void* data, size_t size) {
        encoder_.Bytes(tag, data, size);
        if (raw_.size() > kBlockBytes) Flush();
    }

    // The raw records so far become one block of the file, written at once.
    void Flush() {
        if (raw_.empty()) return;
        std::vector<uint8_t> block;
        AppendBlock(z_, raw_, block);
        raw_.clear();
        std::fwrite(block.data(), 1, block.size(), file_);
        std::fflush(file_);
    }

    void SetDevice(uint32_t device, uint32_t width, uint32_t height, bool windowed) {
        if (header_.device != 0) return;
        header_.device = device;
        header_.width = width;
        header_.height = height;
        header_.windowed = windowed ? 1 : 0;
        const long at = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(&header_, sizeof header_, 1, file_);
        std::fseek(file_, at, SEEK_SET);
        std::fflush(file_);
    }

    void Close() {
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
    RecordEncoder encoder_{raw_};
};

// The replaying side: the whole recording, checked and decoded before the program runs.
class Player {
public:
    Player(std::string path, Recording recording)
        : path_(std::move(path)), rec_(std::move(recording)) {
        const char* speed = std::getenv("ZARVO_REPLAY_SPEED");
        paced_ = !(speed && std::string(speed) == "max");
        start_ = std::chrono::steady_clock::now();
    }

    const Record& Next(Tag tag, bool bytes) {
        if (pos_ >= rec_.records.size()) {
            if (!rec_.ended) {
                std::fprintf(stderr,
                             "zarvo: the recording %s stops at frame %zu: it was cut off while "
                             "recording; everything up to there was replayed%s\n",
                             path_.c_str(), frames_, frames_ ? ", every frame the same" : "");
                std::fflush(stderr);
                std::_Exit(0);
            }
            LeftPath(std::string("asked for ") + TagName(tag) + " after the end of the recording");
        }
        const Record& r = rec_.records[pos_];
        if (r.tag != tag || r.isBytes != bytes)
            LeftPath(std::string("asked for ") + TagName(tag) + " where the recording has " +
                     TagName(r.tag));
        ++pos_;
        return r;
    }

    int64_t Value(Tag tag) {
        const int64_t v = Next(tag, false).value;
        if (paced_ && tag == Tag::PerfFrequency) frequency_ = v;
        if (paced_ && tag == Tag::PerfCounter && frequency_ > 0) Pace(v);
        return v;
    }

    void Bytes(Tag tag, void* data, size_t size) {
        const Record& r = Next(tag, true);
        if (r.bytes.size() != size)
            LeftPath(std::string(TagName(tag)) + " of " + std::to_string(size) +
                     " bytes where the recording has " + std::to_string(r.bytes.size()));
        if (size) std::memcpy(data, r.bytes.data(), size);
    }

    std::vector<uint8_t> Blob(Tag tag) { return Next(tag, true).bytes; }

    // The next event, or false for an empty queue.
    bool Event(void* data, size_t size) {
        const Record& r = Next(Tag::Event, true);
        if (r.bytes.empty()) return false;
        if (r.bytes.size() != size) LeftPath("an event of another size");
        std::memcpy(data, r.bytes.data(), size);
        return true;
    }

    void Frame(uint64_t hash, const FrameCheck& onMismatch) {
        const int64_t recorded = Next(Tag::Frame, false).value;
        const std::vector<uint8_t>* pixels = nullptr;
        if (pos_ < rec_.records.size() && rec_.records[pos_].tag == Tag::FramePixels)
            pixels = &rec_.records[pos_++].bytes;
        ++frames_;
        if (static_cast<uint64_t>(recorded) == hash) return;
        if (onMismatch) onMismatch(frames_, pixels);
        Fail(4, "replay of " + path_ + ": frame " + std::to_string(frames_) +
                    " differs from the recording");
    }

    // A frame not compared here (another device than the recording's): its records are passed.
    void SkipFrame() {
        ++frames_;
        for (Tag t : {Tag::Frame, Tag::FramePixels})
            if (pos_ < rec_.records.size() && rec_.records[pos_].tag == t) ++pos_;
    }

    void Device(uint32_t device, uint32_t width, uint32_t height, bool windowed) {
        if (deviceSeen_) return;
        deviceSeen_ = true;
        const FileHeader& h = rec_.header;
        if (h.width != width || h.height != height || (h.windowed != 0) != windowed)
            std::fprintf(stderr,
                         "zarvo: the replay's display (%u x %u, %s) is not the recording's "
                         "(%u x %u, %s); its frames will differ\n",
                         width, height, windowed ? "windowed" : "full screen", h.width, h.height,
                         h.windowed ? "windowed" : "full screen");
        comparing_ = device == 1 && h.device == 1;
    }
    bool Comparing() const { return comparing_; }

    void End(int exitCode) {
        if (exitCode >= 0) {
            const int64_t recorded = Next(Tag::Exit, false).value;
            if (recorded != exitCode)
                LeftPath("ended with exit code " + std::to_string(exitCode) +
                         " where the recording ended with " + std::to_string(recorded));
        }
        if (pos_ < rec_.records.size() && rec_.records[pos_].tag == Tag::End) ++pos_;
        if (pos_ < rec_.records.size())
            LeftPath("ended where the recording goes on with " +
                     std::string(TagName(rec_.records[pos_].tag)));
        std::fprintf(stderr, "zarvo: replayed %s: %zu frames%s\n", path_.c_str(), frames_,
                     comparing_ ? ", every one the same" : "");
        std::fflush(stderr);
    }

    const FileHeader& Header() const { return rec_.header; }

    [[noreturn]] void LeftPath(const std::string& what) {
        const size_t block = pos_ < rec_.records.size() ? rec_.records[pos_].block : 0;
        Fail(5, "replay of " + path_ + ": the program left the recorded path at record " +
                    std::to_string(pos_) + " (block " + std::to_string(block) + ", after frame " +
                    std::to_string(frames_) + "): it " + what);
    }

private:
    // Waits until as much real time has passed since the start as the recording's clock says.
    void Pace(int64_t counter) {
        if (!firstCounterSet_) {
            firstCounter_ = counter;
            firstCounterSet_ = true;
            start_ = std::chrono::steady_clock::now();
            return;
        }
        const double due = double(counter - firstCounter_) / double(frequency_);
        const auto at = start_ + std::chrono::duration<double>(due);
        const auto now = std::chrono::steady_clock::now();
        if (at > now) std::this_thread::sleep_for(at - now);
    }

    std::string path_;
    Recording rec_;
    size_t pos_ = 0;
    size_t frames_ = 0;
    bool paced_ = true;
    int64_t frequency_ = 0;
    int64_t firstCounter_ = 0;
    bool firstCounterSet_ = false;
    bool deviceSeen_ = false;
    bool comparing_ = false;
    std::chrono::steady_clock::time_point start_;
};

Writer* writer = nullptr;
Player* player = nullptr;

void EndAtExit() {
    if (writer) {
        writer->Put(Tag::End, 0);
        writer->Close();
    } else if (player) {
        player->End(-1);
    }
}

Mode Decide() {
    const char* record = std::getenv("ZARVO_RECORD");
    const char* replay = std::getenv("ZARVO_REPLAY");
    if (replay && *replay) {
        std::ifstream in(replay, std::ios::binary);
        if (!in) Fail(2, std::string("cannot replay ") + replay + ": the file cannot be read");
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        Recording rec;
        try {
            rec = ReadRecording(bytes);
        } catch (const std::exception& e) {
            Fail(2, std::string("cannot replay ") + replay + ": " + e.what());
        }
        player = new Player(replay, std::move(rec));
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
    }
    return "an unknown record";
}

Mode CurrentMode() {
    static const Mode decided = Decide();
    return decided;
}

void DeviceMade(uint32_t device, uint32_t width, uint32_t height, bool windowed) {
    if (CurrentMode() == Mode::Record) writer->SetDevice(device, width, height, windowed);
    if (CurrentMode() == Mode::Replay) player->Device(device, width, height, windowed);
}

bool KeepsPictures() {
    static const bool keep = [] {
        const char* value = std::getenv("ZARVO_RECORD_PICTURES");
        return CurrentMode() == Mode::Record && value && std::string(value) == "1";
    }();
    return keep;
}

bool HashesFrames(bool referenceDevice) {
    switch (CurrentMode()) {
    case Mode::Record:
        return referenceDevice;
    case Mode::Replay:
        return referenceDevice && player->Comparing();
    default:
        return false;
    }
}

void FrameHashed(uint64_t hash, const void* pixels, size_t size, const FrameCheck& onMismatch) {
    if (CurrentMode() == Mode::Record) {
        writer->Put(Tag::Frame, static_cast<int64_t>(hash));
        if (pixels && size) writer->PutBytes(Tag::FramePixels, pixels, size);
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
        writer->Put(Tag::Exit, exitCode);
        writer->Flush();
    } else if (CurrentMode() == Mode::Replay) {
        player->End(exitCode);
        std::_Exit(exitCode);
    }
}

std::string ReplayDevice() {
    if (CurrentMode() != Mode::Replay) return {};
    switch (player->Header().device) {
    case 1:
        return "reference";
    case 2:
        return "opengl";
    default:
        return {};
    }
}

std::string ReplayWindowed() {
    if (CurrentMode() != Mode::Replay || player->Header().device == 0) return {};
    return player->Header().windowed ? "1" : "0";
}

namespace detail {

void Write(Tag tag, int64_t value) {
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

std::vector<uint8_t> EncodeRecording(const Recording& recording) {
    std::vector<uint8_t> raw;
    RecordEncoder encoder(raw);
    for (const Record& r : recording.records) {
        if (r.isBytes)
            encoder.Bytes(r.tag, r.bytes.data(), r.bytes.size());
        else
            encoder.Number(r.tag, r.value);
    }
    std::vector<uint8_t> file(sizeof(FileHeader));
    std::memcpy(file.data(), &recording.header, sizeof(FileHeader));
    if (raw.empty()) return file;
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    AppendBlock(z, raw, file);
    deflateEnd(&z);
    return file;
}

Recording ReadRecording(const std::vector<uint8_t>& file) {
    Recording rec;
    if (file.size() < sizeof(FileHeader) || std::memcmp(file.data(), "ZARVOREC", 8) != 0)
        throw std::runtime_error("not a recording (no header at byte 0)");
    std::memcpy(&rec.header, file.data(), sizeof rec.header);
    if (rec.header.version != kFormatVersion)
        throw std::runtime_error("format version " + std::to_string(rec.header.version) +
                                 " at byte 8, this program reads version " +
                                 std::to_string(kFormatVersion));
    rec.header.program[sizeof rec.header.program - 1] = 0;

    z_stream z{};
    inflateInit2(&z, -15);
    struct Closer {
        z_stream* z;
        ~Closer() { inflateEnd(z); }
    } closer{&z};
    std::vector<uint8_t> raw;
    std::vector<size_t> blockAt; // where each block's records start in raw
    size_t at = sizeof(FileHeader);
    while (at < file.size()) {
        const size_t block = blockAt.size();
        if (file.size() - at < 8)
            throw std::runtime_error("cut in the header of block " + std::to_string(block) +
                                     " at byte " + std::to_string(at));
        const uint32_t length = GetLe32(&file[at]);
        const uint32_t crc = GetLe32(&file[at + 4]);
        if (length > kMaxBlock || length > file.size() - at - 8)
            throw std::runtime_error("cut in block " + std::to_string(block) + " at byte " +
                                     std::to_string(at) + " (" + std::to_string(length) +
                                     " bytes announced)");
        const uint8_t* data = &file[at + 8];
        if (crc32(0, data, length) != crc)
            throw std::runtime_error("wrong checksum of block " + std::to_string(block) +
                                     " at byte " + std::to_string(at));
        blockAt.push_back(raw.size());
        z.next_in = const_cast<uint8_t*>(data);
        z.avail_in = length;
        uint8_t out[64 * 1024];
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            const int r = inflate(&z, Z_SYNC_FLUSH);
            if (r != Z_OK && r != Z_BUF_ERROR && r != Z_STREAM_END)
                throw std::runtime_error("block " + std::to_string(block) + " at byte " +
                                         std::to_string(at) + " does not decompress");
            raw.insert(raw.end(), out, out + (sizeof out - z.avail_out));
            if (raw.size() > (1u << 30))
                throw std::runtime_error("block " + std::to_string(block) + " at byte " +
                                         std::to_string(at) + " decompresses to too much");
        } while (z.avail_out == 0);
        at += 8 + length;
    }

    int64_t last[256] = {};
    size_t block = 0;
    for (size_t p = 0; p < raw.size();) {
        while (block + 1 < blockAt.size() && blockAt[block + 1] <= p) ++block;
        const auto where = [&] {
            return " in block " + std::to_string(block) + " (record " +
                   std::to_string(rec.records.size()) + ")";
        };
        const bool isBytes = (raw[p] & kBytesBit) != 0;
        const uint8_t tagByte = raw[p++] & static_cast<uint8_t>(~kBytesBit);
        if (tagByte == 0 || tagByte > static_cast<uint8_t>(Tag::End))
            throw std::runtime_error("unknown record " + std::to_string(tagByte) + where());
        const auto tag = static_cast<Tag>(tagByte);
        uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            if (p >= raw.size() || shift > 63)
                throw std::runtime_error("a cut or overlong number" + where());
            const uint8_t b = raw[p++];
            v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        Record r{tag, 0, {}, isBytes, block};
        if (isBytes) {
            if (v > raw.size() - p) throw std::runtime_error("cut bytes" + where());
            r.bytes.assign(raw.begin() + static_cast<ptrdiff_t>(p),
                           raw.begin() + static_cast<ptrdiff_t>(p + v));
            p += v;
        } else if (IsDelta(tag)) {
            int64_t& previous = last[static_cast<size_t>(tag)];
            previous = static_cast<int64_t>(static_cast<uint64_t>(previous) +
                                            static_cast<uint64_t>(Unzigzag(v)));
            r.value = previous;
        } else {
            r.value = Unzigzag(v);
        }
        if (tag == Tag::End) {
            if (p != raw.size()) throw std::runtime_error("records after the end" + where());
            rec.ended = true;
        }
        rec.records.push_back(std::move(r));
    }
    return rec;
}

} // namespace win::session
