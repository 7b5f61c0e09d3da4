// The bytes of a recording (win/Session.h): records encoded one after another, and the encoded
// records deflated into checked blocks. Shared by the recording, the replay and the whole-file
// reader.
#pragma once

#include "win/Session.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace win::session::format {

// Blocks are flushed at every frame, and before the raw records of one grow past this.
constexpr size_t kBlockBytes = 256 * 1024;
// The largest block a reader accepts (a block of raw records compresses to less than this).
constexpr uint32_t kMaxBlock = 64u << 20;

// Records as bytes: a tag byte (its high bit set for a block of bytes), then a zigzag varint, or
// a length and the bytes. Clock readings are kept as differences from the last reading of the
// same clock.
class RecordEncoder {
public:
    explicit RecordEncoder(std::vector<uint8_t>& out) : out_(out) {}
    void Number(Tag tag, int64_t value);
    void Bytes(Tag tag, const void* data, size_t size);

private:
    std::vector<uint8_t>& out_;
    int64_t last_[256] = {};
};

// The next piece of the deflate stream `z` made of `raw`, appended to `out` as a block: length,
// CRC-32, bytes.
void AppendBlock(z_stream& z, const std::vector<uint8_t>& raw, std::vector<uint8_t>& out);

// A new header for this program, of this format version, with no device yet.
FileHeader NewHeader();
// The header at the start of `file` (of any version this program reads, in today's layout).
// Throws std::runtime_error with the place when there is none.
FileHeader ReadHeader(const std::vector<uint8_t>& file);

// Reads a recording's records one at a time as they are asked for, inflating one block at a time:
// memory stays the same whatever the recording's length. Throws std::runtime_error naming the
// place for bytes it cannot read.
class RecordReader {
public:
    // Reads the header; `in` must outlive the reader.
    explicit RecordReader(std::istream& in);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    const FileHeader& Header() const { return header_; }
    // The next record (valid until the next Peek after a Pop), or nullptr at the end of the file.
    const Record* Peek();
    void Pop();
    // The end record was read: the file ends with the program's end, not cut off by a crash.
    bool Ended() const { return ended_; }
    // Records popped so far.
    size_t Index() const { return index_; }

private:
    bool MoreBytes();
    bool Byte(uint8_t& b);
    std::string Where() const;

    std::istream& in_;
    FileHeader header_{};
    z_stream z_{};
    size_t at_ = 0;     // the file's next byte
    size_t blocks_ = 0; // blocks read so far
    std::vector<uint8_t> packed_;
    std::vector<uint8_t> raw_; // inflated records not yet decoded start at pos_
    size_t pos_ = 0;
    int64_t last_[256] = {};
    Record next_;
    bool hasNext_ = false;
    bool ended_ = false;
    size_t index_ = 0;
};

// Reads every block's length and checksum without inflating it, from the header on: a cut or
// damaged file is found before a replay starts. Throws as the reader does.
void CheckBlocks(std::istream& in);

} // namespace win::session::format
