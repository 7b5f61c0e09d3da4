// Record and replay of a program's session. With ZARVO_RECORD=FILE every answer the platform gives
// the engine and the program (clocks, window messages, the cursor, the window's state, input
// devices, message boxes, the random seed, the display device's answers) is written to FILE as
// the program runs, with a hash of every frame the reference device presents. With
// ZARVO_REPLAY=FILE the platform answers from FILE instead of asking the clock, the window system
// and the devices, so the program takes the same path again, and the frames are compared.
//
// The file: a header (see FileHeader), then blocks of records, each a 32-bit length, the CRC-32 of
// its bytes, and the bytes: the next piece of one deflate stream, flushed at every frame, so that
// a program that crashes leaves a file readable up to its last frame. A record is a tag byte (its
// high bit set for a block of bytes) and its value: integers as zigzag varints (clock readings as
// differences from the last one of their kind), byte blocks as a varint length and the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace win::session {

enum class Mode { Live, Record, Replay };

// What an answer is: a replay that leaves the recorded path says where, by these.
enum class Tag : uint8_t {
    PerfFrequency = 1,
    PerfCounter,
    Milliseconds,
    Event,
    CursorPos,
    WindowRect,
    ClientRect,
    WindowFocused,
    WindowMinimized,
    MessageBox,
    Seed,
    InputDevices,
    InputOpen,
    InputKeys,
    InputMouse,
    InputJoystick,
    InputCaps,
    InputAttached,
    InputAutocenter,
    InputLoaded,
    Cooperative,
    DeviceCreated,
    DeviceCaps,
    DisplayMode,
    Reset,
    Frame,
    FramePixels,
    Exit,
    End,
    SoundDevice,
    SoundVoice,
    MusicPlaying,
    MusicPosition,
};
// The highest tag a recording may hold.
inline constexpr Tag kLastTag = Tag::MusicPosition;
const char* TagName(Tag tag);

// Version 1 kept the device as a number (1 reference, 2 OpenGL); its files are still read.
inline constexpr uint32_t kFormatVersion = 2;

// The file's first bytes. Device and size are filled in when the program makes its first display
// device (empty and 0 until then).
struct FileHeader {
    char magic[8];     // "ZARVOREC"
    uint32_t version;  // kFormatVersion
    uint32_t width;    // the back buffer of the first device
    uint32_t height;   //
    uint32_t windowed; // 1 windowed, 0 full screen
    char device[16];   // the device's name as users choose it ("reference"), zero-padded
    char program[24];  // the program's file name, cut to fit, zero-padded
};
static_assert(sizeof(FileHeader) == 64);

// The mode of this run, decided at the first call from ZARVO_RECORD and ZARVO_REPLAY. A replay
// file that cannot be read (another format version, cut, a wrong checksum) is reported naming the
// file and the place, and the program ends with exit code 2 before it has done anything.
Mode CurrentMode();

// Records (Record mode) or replays (Replay mode) one answer; Live mode asks `live` and nothing
// else. In a replay `live` is not asked: the platform does not touch the real clock, window or
// device for an answer the file gives.
template <class F> int64_t Answer(Tag tag, F&& live);
// The same for a block of bytes (a device state, an event): `live` fills `data`.
template <class F> void AnswerBytes(Tag tag, void* data, size_t size, F&& live);

// The same for an answer of any length: `live` returns the bytes.
template <class F> std::vector<uint8_t> AnswerBlob(Tag tag, F&& live);
// One poll of the window system's event queue: true with the event in `data`, or false.
template <class F> bool AnswerEvent(void* data, size_t size, F&& live);

// The display device made, by name, and whether its pixels are exact (the same on every machine):
// written into the header (the first one); a replay says when its display differs from the
// recording's, and compares frames only on the device the recording was made on, if exact.
void DeviceMade(const char* device, bool exactPixels, uint32_t width, uint32_t height,
                bool windowed);

// Whether a frame the device presents is to be hashed: while recording on a device with exact
// pixels, and while replaying a recording of that device on it.
bool HashesFrames(bool exactPixels);
// Told, after a mismatch, the frame's number (from 1) and the recorded pixels if the recording
// kept them (ZARVO_RECORD_PICTURES=1), before the replay ends with exit code 4.
using FrameCheck = std::function<void(size_t frame, const std::vector<uint8_t>* recorded)>;
// The hash a presented frame's bytes are recorded and compared by: the same on every processor,
// and about as fast as reading the bytes.
uint64_t FrameHash(const void* data, size_t size);
// Whether the recording keeps every hashed frame's pixels too (ZARVO_RECORD_PICTURES=1).
bool KeepsPictures();
// A presented frame: its hash recorded or compared, and its pixels (ARGB, when KeepsPictures)
// kept.
void FrameHashed(uint64_t hash, const void* pixels, size_t size, const FrameCheck& onMismatch);
// A presented frame that is not hashed. Either call ends a block of the recording.
void FrameNotHashed();

// A replay that cannot go on the recorded path for a reason the platform knows (the recorded
// display device cannot be made here): says so with `what`, and the program ends with exit code 5.
void ReplayCannotFollow(const std::string& what);

// The program ends through the process's exit with this code.
void ProgramExits(int exitCode);

// The recorded session's display device (its name) and window mode, for the replay to take:
// empty when there is no replay or the recording made no device.
std::string ReplayDevice();
std::optional<bool> ReplayWindowed();

namespace detail {
// FrameHash without the vector units, for the tests that check they agree.
uint64_t FrameHashPortable(const void* data, size_t size);
void Write(Tag tag, int64_t value);
int64_t Read(Tag tag);
void WriteBytes(Tag tag, const void* data, size_t size);
void ReadBytes(Tag tag, void* data, size_t size);
bool ReadEvent(void* data, size_t size);
std::vector<uint8_t> ReadBlob(Tag tag);
} // namespace detail

template <class F> std::vector<uint8_t> AnswerBlob(Tag tag, F&& live) {
    switch (CurrentMode()) {
    case Mode::Live:
        return live();
    case Mode::Record: {
        std::vector<uint8_t> bytes = live();
        detail::WriteBytes(tag, bytes.data(), bytes.size());
        return bytes;
    }
    case Mode::Replay:
        return detail::ReadBlob(tag);
    }
    return {};
}

template <class F> int64_t Answer(Tag tag, F&& live) {
    switch (CurrentMode()) {
    case Mode::Live:
        return static_cast<int64_t>(live());
    case Mode::Record: {
        const auto value = static_cast<int64_t>(live());
        detail::Write(tag, value);
        return value;
    }
    case Mode::Replay:
        return detail::Read(tag);
    }
    return 0;
}

template <class F> void AnswerBytes(Tag tag, void* data, size_t size, F&& live) {
    switch (CurrentMode()) {
    case Mode::Live:
        live();
        return;
    case Mode::Record:
        live();
        detail::WriteBytes(tag, data, size);
        return;
    case Mode::Replay:
        detail::ReadBytes(tag, data, size);
        return;
    }
}

template <class F> bool AnswerEvent(void* data, size_t size, F&& live) {
    switch (CurrentMode()) {
    case Mode::Live:
        return live();
    case Mode::Record: {
        const bool got = live();
        detail::WriteBytes(Tag::Event, data, got ? size : 0);
        return got;
    }
    case Mode::Replay:
        return detail::ReadEvent(data, size);
    }
    return false;
}

// The reader of a recording, for the replay and for tools and tests: the whole file checked and
// its records decoded. Throws std::runtime_error with the place for a file it cannot read.
struct Record {
    Tag tag;
    int64_t value = 0;          // integers (clock readings already summed up)
    std::vector<uint8_t> bytes; // byte blocks
    bool isBytes = false;       // a byte block, not a number
    size_t block = 0;           // the block it came from, for messages
};
struct Recording {
    FileHeader header{};
    std::vector<Record> records;
    bool ended = false; // the file ends with the program's end, not cut off by a crash
};
Recording ReadRecording(const std::vector<uint8_t>& file);
// A recording as a file again, its records in one block (for tools that cut or change one).
std::vector<uint8_t> EncodeRecording(const Recording& recording);

} // namespace win::session
