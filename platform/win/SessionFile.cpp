/*
 * Turns session answers into the bytes of a recording and back. On the way out, records are
 * encoded into a raw buffer, which AppendBlock deflates into a length, a checksum and packed
 * bytes. On the way in, RecordReader pulls the same layers apart on demand: ReadBlock checks one
 * block, MoreBytes inflates it behind the bytes still undecoded, and Peek decodes one record. The
 * deflate stream and the last clock readings run on across block borders, so blocks and records
 * must be read from the first one, in order.
 */
#include "win/SessionFormat.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace win::session {

namespace {

// The tag byte's high bit marks a block of bytes; a record without it holds a number.
constexpr uint8_t kBytesBit = 0x80;

// Encoder and reader both ask here, so the two must agree on the set of clocks: adding a tag would
// make existing recordings of it decode as sums.
bool IsDelta(Tag tag) {
    return tag == Tag::PerfCounter || tag == Tag::Milliseconds;
}

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 1
// becomes 2, and -3 becomes 5.
uint64_t Zigzag(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t Unzigzag(uint64_t v) {
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 is written as AC
// 02. A full 64-bit value takes ten bytes.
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
    // readlink writes no terminating zero, so the string is built from the returned length.
    const std::string full(path, static_cast<size_t>(n));
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

// The header of format version 1, which kept the device as a number.
struct HeaderVersion1 {
    char magic[8];
    uint32_t version;
    uint32_t device; // 0 none yet, 1 reference, 2 OpenGL
    uint32_t width;
    uint32_t height;
    uint32_t windowed;
    char program[36];
};
// Equal sizes let one length check serve both versions, and the first block starts at byte 64 in
// either.
static_assert(sizeof(HeaderVersion1) == sizeof(FileHeader));

// Copies at most N - 1 bytes, so a zero always remains at the end. `from` must not lie inside
// `to`, which is cleared first.
template <size_t N> void CopyName(char (&to)[N], const char* from) {
    std::memset(to, 0, N);
    std::memcpy(to, from, std::min(std::strlen(from), N - 1));
}

} // namespace

namespace format {

void RecordEncoder::Number(Tag tag, int64_t value) {
    out_.push_back(static_cast<uint8_t>(tag));
    if (IsDelta(tag)) {
        int64_t& last = last_[static_cast<size_t>(tag)];
        // The subtraction is unsigned because it may wrap, which is undefined for signed numbers;
        // the reader's sum wraps back. Readings of 1000 and 1016 are stored as 1000, since `last`
        // starts at 0, and then 16.
        PutVarint(out_, Zigzag(static_cast<int64_t>(static_cast<uint64_t>(value) -
                                                    static_cast<uint64_t>(last))));
        last = value;
    } else {
        PutVarint(out_, Zigzag(value));
    }
}

// A size of 0 is a valid record of just the tag and a zero length; AnswerEvent writes one for a
// poll that found no event.
void RecordEncoder::Bytes(Tag tag, const void* data, size_t size) {
    out_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(tag) | kBytesBit));
    PutVarint(out_, size);
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
}

void AppendBlock(z_stream& z, const std::vector<uint8_t>& raw, std::vector<uint8_t>& out) {
    // deflate is called once below, so the whole output has to fit here, including what the flush
    // adds beyond the bound.
    std::vector<uint8_t> packed(deflateBound(&z, static_cast<uLong>(raw.size())) + 64);
    z.next_in = const_cast<uint8_t*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    // A sync flush pushes out all input so far on a byte boundary but keeps the stream's history,
    // so later blocks may refer back to this one.
    deflate(&z, Z_SYNC_FLUSH);
    packed.resize(packed.size() - z.avail_out);
    PutLe32(out, static_cast<uint32_t>(packed.size()));
    // The checksum covers the packed bytes, which lets CheckBlocks verify a file without inflating
    // it.
    PutLe32(out, static_cast<uint32_t>(crc32(0, packed.data(), static_cast<uInt>(packed.size()))));
    out.insert(out.end(), packed.begin(), packed.end());
}

FileHeader NewHeader() {
    FileHeader header{};
    std::memcpy(header.magic, "ZARVOREC", 8);
    header.version = kFormatVersion;
    CopyName(header.program, ProgramName().c_str());
    return header;
}

FileHeader ReadHeader(const std::vector<uint8_t>& file) {
    if (file.size() < sizeof(FileHeader) || std::memcmp(file.data(), "ZARVOREC", 8) != 0)
        throw std::runtime_error("not a recording (no header at byte 0)");
    FileHeader header{};
    std::memcpy(&header, file.data(), sizeof header);
    // The version sits at byte 8 in both layouts, so it can be read through today's struct before
    // the layout is known. The fields after it differ and are all filled again from the old
    // struct.
    if (header.version == 1) {
        HeaderVersion1 old{};
        std::memcpy(&old, file.data(), sizeof old);
        // CopyName measures the name with strlen, so it needs a terminator even if the file filled
        // the whole array.
        old.program[sizeof old.program - 1] = 0;
        header.width = old.width;
        header.height = old.height;
        header.windowed = old.windowed;
        CopyName(header.device, old.device == 1 ? "reference" : old.device == 2 ? "opengl" : "");
        CopyName(header.program, old.program);
        header.version = kFormatVersion; // in today's layout now
    } else if (header.version != kFormatVersion) {
        throw std::runtime_error("format version " + std::to_string(header.version) +
                                 " at byte 8, this program reads versions 1 to " +
                                 std::to_string(kFormatVersion));
    }
    header.device[sizeof header.device - 1] = 0;
    header.program[sizeof header.program - 1] = 0;
    return header;
}

} // namespace format

// Record values of clocks are full readings, and the encoder works out the differences afresh, so
// a tool may remove records without shifting later readings. The `ended` flag is not written: the
// End record among the records carries it.
std::vector<uint8_t> EncodeRecording(const Recording& recording) {
    std::vector<uint8_t> raw;
    format::RecordEncoder encoder(raw);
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
    // Negative window bits mean raw deflate without the zlib header and trailer; the reader's
    // inflateInit2 must use the same -15.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    format::AppendBlock(z, raw, file);
    deflateEnd(&z);
    return file;
}

namespace format {

// A stream over bytes in memory, without copying them.
class MemoryBuffer : public std::streambuf {
public:
    // Only a get area is set, and its end reads as the end of the file. The bytes must outlive the
    // buffer.
    MemoryBuffer(const uint8_t* data, size_t size) {
        char* p = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
        setg(p, p, p + size);
    }
};

RecordReader::RecordReader(std::istream& in) : in_(in) {
    std::vector<uint8_t> bytes(sizeof(FileHeader));
    in_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in_.gcount()));
    header_ = ReadHeader(bytes);
    at_ = sizeof(FileHeader);
    // Comes after ReadHeader, which may throw: the destructor does not run for a half-built
    // reader, so inflate's memory would leak.
    inflateInit2(&z_, -15);
}

RecordReader::~RecordReader() {
    inflateEnd(&z_);
}

// False means the file ended exactly between blocks; one to seven bytes of a block's head count as
// a cut. `at` moves on only after the checksum matches, so errors name the block's first byte.
static bool ReadBlock(std::istream& in, size_t& at, size_t block, std::vector<uint8_t>& packed) {
    uint8_t head[8];
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = static_cast<size_t>(in.gcount());
    if (got == 0) return false;
    if (got < sizeof head)
        throw std::runtime_error("cut in the header of block " + std::to_string(block) +
                                 " at byte " + std::to_string(at));
    const uint32_t length = GetLe32(head);
    const uint32_t crc = GetLe32(head + 4);
    const auto cut = [&] {
        return std::runtime_error("cut in block " + std::to_string(block) + " at byte " +
                                  std::to_string(at) + " (" + std::to_string(length) +
                                  " bytes announced)");
    };
    // Checked before the resize, so that a damaged length cannot ask for gigabytes of memory.
    if (length > kMaxBlock) throw cut();
    packed.resize(length);
    in.read(reinterpret_cast<char*>(packed.data()), std::streamsize(length));
    if (static_cast<size_t>(in.gcount()) != length) throw cut();
    if (crc32(0, packed.data(), length) != crc)
        throw std::runtime_error("wrong checksum of block " + std::to_string(block) + " at byte " +
                                 std::to_string(at));
    at += 8 + length;
    return true;
}

// Leaves the stream at its end, so a caller must rewind or reopen it before reading records.
void CheckBlocks(std::istream& in) {
    std::vector<uint8_t> header(sizeof(FileHeader));
    in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<size_t>(in.gcount()));
    ReadHeader(header);
    size_t at = sizeof(FileHeader);
    std::vector<uint8_t> packed;
    for (size_t block = 0; ReadBlock(in, at, block, packed); ++block) {
    }
}

// Inflates the next block onto what is left of the raw records. False at the end of the file.
bool RecordReader::MoreBytes() {
    if (!ReadBlock(in_, at_, blocks_, packed_)) return false;
    const size_t block = blocks_++;
    // ReadBlock has already moved at_ past the block: with 100 packed bytes in the first one, at_
    // is 172 and the start 172 - 8 - 100 = 64.
    const size_t blockStart = at_ - 8 - packed_.size();
    // Dropping decoded bytes keeps memory bounded, but it moves the rest to the front: callers
    // must use pos_ and raw_ afresh after each call.
    raw_.erase(raw_.begin(), raw_.begin() + static_cast<ptrdiff_t>(pos_));
    pos_ = 0;
    const size_t before = raw_.size();
    z_.next_in = packed_.data();
    z_.avail_in = static_cast<uInt>(packed_.size());
    uint8_t out[64 * 1024];
    do {
        z_.next_out = out;
        z_.avail_out = sizeof out;
        const int r = inflate(&z_, Z_SYNC_FLUSH);
        // Z_BUF_ERROR is no damage here: when the output fills exactly, the loop runs once more
        // and inflate finds nothing left to do.
        if (r != Z_OK && r != Z_BUF_ERROR && r != Z_STREAM_END)
            throw std::runtime_error("block " + std::to_string(block) + " at byte " +
                                     std::to_string(blockStart) + " does not decompress");
        raw_.insert(raw_.end(), out, out + (sizeof out - z_.avail_out));
        if (raw_.size() - before > (1u << 30))
            throw std::runtime_error("block " + std::to_string(block) + " at byte " +
                                     std::to_string(blockStart) + " decompresses to too much");
    } while (z_.avail_out == 0);
    return true;
}

// The next raw byte, reading on into the next block when this one is used up.
bool RecordReader::Byte(uint8_t& b) {
    // A loop, because a block may inflate to no bytes at all.
    while (pos_ >= raw_.size())
        if (!MoreBytes()) return false;
    b = raw_[pos_++];
    return true;
}

// Repeated calls return the same record until Pop. The file may end before a tag byte, which gives
// nullptr, but an end inside a record throws.
const Record* RecordReader::Peek() {
    if (hasNext_) return &next_;
    if (ended_) {
        // Even a further block that inflates to nothing counts as data after the end.
        if (pos_ < raw_.size() || MoreBytes())
            throw std::runtime_error("records after the end" + Where());
        return nullptr;
    }
    while (pos_ >= raw_.size())
        if (!MoreBytes()) return nullptr;
    // Taken before decoding, since a long record may run on into later blocks.
    next_.block = blocks_ - 1;
    const uint8_t first = raw_[pos_++];
    const bool isBytes = (first & kBytesBit) != 0;
    const uint8_t tagByte = first & static_cast<uint8_t>(~kBytesBit);
    if (tagByte == 0 || tagByte > static_cast<uint8_t>(kLastTag))
        throw std::runtime_error("unknown record " + std::to_string(tagByte) + Where());
    const auto tag = static_cast<Tag>(tagByte);
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        uint8_t b = 0;
        // Shifts run from 0 to 63, so an eleventh byte is refused before it is read.
        if (shift > 63 || !Byte(b)) throw std::runtime_error("a cut or overlong number" + Where());
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    next_.tag = tag;
    next_.isBytes = isBytes;
    next_.value = 0;
    next_.bytes.clear();
    if (isBytes) {
        // Compares what remains with `v` rather than adding `v` to pos_, which could overflow for
        // a damaged length.
        while (raw_.size() - pos_ < v)
            if (!MoreBytes()) throw std::runtime_error("cut bytes" + Where());
        next_.bytes.assign(raw_.begin() + static_cast<ptrdiff_t>(pos_),
                           raw_.begin() + static_cast<ptrdiff_t>(pos_ + v));
        pos_ += v;
    } else if (IsDelta(tag)) {
        int64_t& previous = last_[static_cast<size_t>(tag)];
        previous = static_cast<int64_t>(static_cast<uint64_t>(previous) +
                                        static_cast<uint64_t>(Unzigzag(v)));
        next_.value = previous;
    } else {
        next_.value = Unzigzag(v);
    }
    if (tag == Tag::End) ended_ = true;
    hasNext_ = true;
    return &next_;
}

// A record popped without a Peek is still decoded, because later clock readings build on it.
void RecordReader::Pop() {
    if (!hasNext_) Peek();
    hasNext_ = false;
    ++index_;
}

// Names the block read last, which may lie after the one where the record began; records are
// numbered from 0.
std::string RecordReader::Where() const {
    return " in block " + std::to_string(blocks_ ? blocks_ - 1 : 0) + " (record " +
           std::to_string(index_) + ")";
}

} // namespace format

Recording ReadRecording(const std::vector<uint8_t>& file) {
    format::MemoryBuffer buffer(file.data(), file.size());
    std::istream in(&buffer);
    format::RecordReader reader(in);
    Recording rec;
    rec.header = reader.Header();
    while (const Record* r = reader.Peek()) {
        // Copied, because the reader reuses the same record for the next Peek.
        rec.records.push_back(*r);
        reader.Pop();
    }
    rec.ended = reader.Ended();
    return rec;
}

} // namespace win::session
