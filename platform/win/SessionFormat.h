// The bytes of a recording (win/Session.h): records encoded one after another, and the encoded
// records deflated into checked blocks. Shared by the recording, the replay and the whole-file
// reader.
#pragma once

#include "win/Session.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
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

} // namespace win::session::format
