// Streams: the stream interface and the memory stream that form streams are read from and
// written to.
#include "vcl/Streaming.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vcl {

// Turns a short read into an exception. The bytes that were available have already been copied and
// the position has moved by then.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    // A zero count passes, because Read returns 0 for it.
    if (count < 0 || Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count < 0 || Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || position_ < 0 || position_ >= Size()) return 0;
    // Cuts the request at the end: with 10 bytes stored, position 8 and count 5, n is 2.
    const int64_t n = std::min(count, Size() - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0 || position_ < 0) return 0;
    const auto end = static_cast<size_t>(position_ + count);
    // Only a write past the end grows the data: 4 bytes at position 8 of 10 give size 12. If the
    // position lies beyond the end, resize fills the gap with zeros.
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    return count;
}

void TMemoryStream::SetSize(int64_t size) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    // After shrinking, the position moves back to the new end. Growing leaves it alone.
    if (position_ > Size()) position_ = Size();
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    std::ifstream f(fileName, std::ios::binary);
    if (!f) throw EStreamError("Cannot open file \"" + fileName + "\"");
    data_.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (f.bad()) throw EStreamError("Cannot read file \"" + fileName + "\"");
    // Reading starts at the first byte of the newly loaded data.
    position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
    std::ofstream f(fileName, std::ios::binary);
    if (!f) throw EStreamError("Cannot create file \"" + fileName + "\"");
    // Writes the whole content, whatever the current position.
    f.write(reinterpret_cast<const char*>(data_.data()),
            static_cast<std::streamsize>(data_.size()));
    if (!f) throw EStreamError("Cannot write file \"" + fileName + "\"");
}

} // namespace vcl
