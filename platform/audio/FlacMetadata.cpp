/*
 * Walks the chain of metadata blocks at the start of a FLAC file and returns the first reason
 * found to refuse it, or an empty string. FlacMetadataProblem steps from one block header to the
 * next; comment and picture blocks that lie whole in `head` also go through CommentsFit or
 * PictureFits, which check the lengths nested inside them. Positions are 64-bit, so adding the
 * file's 24-bit and 32-bit lengths cannot wrap round and slip under a comparison.
 */
#include "audio/FlacMetadata.h"

#include <cstring>

namespace audio {

namespace {

uint32_t Big(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

uint32_t Little32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The lengths inside a comment block: the vendor string, then a count of strings, each after its
// length.
bool CommentsFit(const uint8_t* b, uint64_t length) {
    uint64_t at = 0;
    // Moves past n bytes before testing, so a length is read back at `at - 4` only once it is
    // known to lie inside the block. A huge count cannot hold the loop for long, as each string
    // uses up at least 4 bytes.
    const auto take = [&](uint64_t n) { return (at += n) <= length; };
    if (!take(4)) return false;
    if (!take(Little32(b))) return false;
    if (!take(4)) return false;
    const uint32_t count = Little32(b + at - 4);
    for (uint32_t i = 0; i < count; ++i) {
        if (!take(4) || !take(Little32(b + at - 4))) return false;
    }
    return true;
}

// A picture block: type, MIME type, description, four numbers, then the picture.
bool PictureFits(const uint8_t* b, uint64_t length) {
    uint64_t at = 4;
    for (int text = 0; text < 2; ++text) {
        if (at + 4 > length) return false;
        at += 4 + uint64_t(Big(b + at, 4));
    }
    if (at + 20 > length) return false;
    return at + 20 + uint64_t(Big(b + at + 16, 4)) <= length;
}

} // namespace

std::string FlacMetadataProblem(const std::vector<uint8_t>& head, uint64_t fileSize) {
    if (head.size() < 4 || std::memcmp(head.data(), "fLaC", 4) != 0) return "";
    uint64_t at = 4;
    for (bool first = true;; first = false) {
        if (at + 4 > fileSize) return "the FLAC metadata is cut short";
        // Running past the file is an error, but running past `head` only means that no more of
        // the file was read, so the walk ends without complaint.
        if (at + 4 > head.size()) return "";
        const uint8_t* h = head.data() + at;
        const bool last = (h[0] & 0x80) != 0;
        const int type = h[0] & 0x7F;
        const uint64_t length = Big(h + 1, 3);
        if (at + 4 + length > fileSize) return "a FLAC metadata block runs past the end";
        if (first && (type != 0 || length != 34))
            return "the FLAC metadata does not begin with the stream's description";
        if (!first && type == 0) return "a second FLAC stream description";
        if (type == 127) return "a FLAC metadata block of an invalid type";
        if (at + 4 + length <= head.size()) {
            const uint8_t* b = h + 4;
            if (type == 3 && length % 18 != 0) return "a FLAC seek table of part of a point";
            if (type == 4 && !CommentsFit(b, length))
                return "FLAC comments longer than their block";
            if (type == 6 && !PictureFits(b, length)) return "a FLAC picture longer than its block";
        }
        at += 4 + length;
        if (last) return "";
    }
}

} // namespace audio
