/*
 * Builds a binary form in one growing byte buffer, out_. Values start with a tag byte that tells
 * the reader what follows, while object, property and set member names are bare length-prefixed
 * strings. Nothing here checks the order of calls: the caller must pair each opening call with its
 * closing one and follow a property name with its value. Take ends the job by handing the buffer
 * over.
 */
#include "vcl/FormEncoder.h"
#include "vcl/Extended.h"

#include "vcl/FormStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vcl::detail {

FormEncoder::FormEncoder(TooLongHandler tooLong) : tooLong_(std::move(tooLong)) {}

void FormEncoder::tag(TValueType t) {
    out_.push_back(t);
}

void FormEncoder::shortString(const std::string& s) {
    // The length has to fit in one byte. The throw after the handler ensures that a handler which
    // returns cannot let a truncated length into the stream.
    if (s.size() > 255) {
        if (tooLong_) tooLong_(s);
        throw EFilerError("Name too long: " + s.substr(0, 40) + "...");
    }
    out_.push_back(static_cast<uint8_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
}

// Little-endian, as the stream is; so is every machine this runs on.
template <class T> void FormEncoder::little(T value) {
    // The width of T decides how many bytes are written, so callers cast to the exact size their
    // tag promises.
    uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out_.insert(out_.end(), bytes, bytes + sizeof value);
}

void FormEncoder::Signature() {
    for (char c : kFormSignature) out_.push_back(static_cast<uint8_t>(c));
}

void FormEncoder::BeginObject(const std::string& className, const std::string& objectName) {
    shortString(className);
    shortString(objectName);
}

void FormEncoder::PropertyName(const std::string& name) {
    shortString(name);
}

void FormEncoder::End() {
    tag(vaNull);
}

void FormEncoder::Integer(int64_t value) {
    // The limits are signed: 127 takes Int8, but 200 goes to Int16 as the tag followed by 0xC8 and
    // 0x00.
    if (value >= INT8_MIN && value <= INT8_MAX) {
        tag(vaInt8);
        little(static_cast<int8_t>(value));
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        tag(vaInt16);
        little(static_cast<int16_t>(value));
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        tag(vaInt32);
        little(static_cast<int32_t>(value));
    } else {
        tag(vaInt64);
        little(value);
    }
}

void FormEncoder::Float(long double value) {
    tag(vaExtended);
    uint8_t raw[10];
    PackExtended(value, raw);
    out_.insert(out_.end(), raw, raw + 10);
}

void FormEncoder::Boolean(bool value) {
    // The tag is the whole value; no payload follows.
    tag(value ? vaTrue : vaFalse);
}

void FormEncoder::Nil() {
    tag(vaNil);
}

void FormEncoder::String(const std::string& value) {
    // 255 bytes still take the short form, 256 the long one, so shortString cannot fail here.
    if (value.size() <= 255) {
        tag(vaString);
        shortString(value);
    } else {
        tag(vaLString);
        little(static_cast<uint32_t>(value.size()));
        out_.insert(out_.end(), value.begin(), value.end());
    }
}

void FormEncoder::Ident(const std::string& name) {
    tag(vaIdent);
    shortString(name);
}

void FormEncoder::Binary(const std::vector<uint8_t>& bytes) {
    tag(vaBinary);
    little(static_cast<uint32_t>(bytes.size()));
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void FormEncoder::BeginSet() {
    tag(vaSet);
}

void FormEncoder::SetMember(const std::string& name) {
    shortString(name);
}

void FormEncoder::EndSet() {
    // The terminator is a zero length byte, so a member with an empty name would end the set
    // early.
    shortString("");
}

void FormEncoder::BeginList() {
    tag(vaList);
}

void FormEncoder::BeginCollection() {
    tag(vaCollection);
}

void FormEncoder::BeginItem() {
    // An item opens with the same tag as a plain list; only its place inside a collection tells
    // them apart.
    tag(vaList);
}

std::vector<uint8_t> FormEncoder::Take() {
    return std::exchange(out_, {});
}

} // namespace vcl::detail
