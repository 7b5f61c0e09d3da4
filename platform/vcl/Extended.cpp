/*
 * Converts long double values to and from a 10-byte form and to and from text. The portable pair
 * works by arithmetic on any long double; the plain pair copies bytes where the compiler's long
 * double has the matching layout and otherwise forwards to the portable one. Text goes through
 * from_chars and to_chars when the library has them. The substitute FloatText depends on both
 * other parts, since it parses and packs its own output to test it.
 */
#include "vcl/Extended.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vcl {

namespace {

constexpr int kBias = 16383;
constexpr int kMaxExponent = 0x7FFF;
constexpr uint64_t kIntegerBit = uint64_t(1) << 63;

void Store(uint8_t out[10], bool negative, int exponent, uint64_t significand) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(significand >> (8 * i));
    const auto top = static_cast<unsigned>(exponent) | (negative ? 0x8000u : 0u);
    out[8] = static_cast<uint8_t>(top & 0xFFu);
    out[9] = static_cast<uint8_t>(top >> 8);
}

} // namespace

void PackExtendedPortable(long double value, uint8_t out[10]) {
    const bool negative = std::signbit(value);
    const long double a = std::fabs(value);
    // A NaN keeps its sign but not its payload.
    if (std::isnan(a)) return Store(out, negative, kMaxExponent, kIntegerBit | (kIntegerBit >> 1));
    if (std::isinf(a)) return Store(out, negative, kMaxExponent, kIntegerBit);
    if (a == 0) return Store(out, negative, 0, 0);
    int e = 0;
    const long double m = std::frexp(a, &e); // a = m * 2^e, m in [0.5, 1)
    // frexp's m lies in [0.5, 1) but the stored significand counts from 1, hence the minus one:
    // 1.0 is 0.5 * 2^1, so e is 1 and the exponent 16383.
    int exponent = e - 1 + kBias;
    // Below the smallest normal the significand has a fixed scale and no integer bit.
    const long double scaled =
        std::nearbyint(exponent > 0 ? std::ldexp(m, 64) : std::ldexp(a, kBias - 1 + 63));
    uint64_t significand = 0;
    // 2^64 does not fit in uint64_t, so this case must be caught before the cast below.
    if (scaled >= std::ldexp(1.0L, 64)) { // rounded up to the next power of two
        significand = kIntegerBit;
        ++exponent;
    } else {
        significand = static_cast<uint64_t>(scaled);
        // A subnormal that rounds up to 2^63 has become the smallest normal number and needs
        // exponent 1.
        if (exponent <= 0) exponent = (significand & kIntegerBit) ? 1 : 0;
    }
    // Tested after rounding, because the carry above can also push the exponent over the limit;
    // the result is infinity.
    if (exponent >= kMaxExponent) return Store(out, negative, kMaxExponent, kIntegerBit);
    Store(out, negative, exponent, significand);
}

long double UnpackExtendedPortable(const uint8_t in[10]) {
    uint64_t significand = 0;
    for (int i = 0; i < 8; ++i) significand |= uint64_t(in[i]) << (8 * i);
    const int exponent = ((in[9] & 0x7F) << 8) | in[8];
    const bool negative = (in[9] & 0x80) != 0;
    long double v = 0;
    if (exponent == kMaxExponent) {
        // The shift drops the integer bit, so only the bits below it tell infinity from NaN.
        v = (significand << 1) == 0 ? HUGE_VALL : static_cast<long double>(NAN);
    } else {
        // A zero exponent scales like exponent 1 (no integer bit).
        v = std::ldexp(static_cast<long double>(significand),
                       (exponent == 0 ? 1 : exponent) - kBias - 63);
    }
    return negative ? -v : v;
}

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
void PackExtended(long double value, uint8_t out[10]) {
    // A long double may occupy 12 or 16 bytes in memory; only the first 10 hold the value.
    std::memcpy(out, &value, 10);
}
long double UnpackExtended(const uint8_t in[10]) {
    long double v = 0;
    std::memcpy(&v, in, 10);
    return v;
}
#else
void PackExtended(long double value, uint8_t out[10]) {
    PackExtendedPortable(value, out);
}
long double UnpackExtended(const uint8_t in[10]) {
    return UnpackExtendedPortable(in);
}
#endif

// Floating-point from_chars and to_chars are missing from some standard libraries (LLVM's libc++
// of Emscripten's version): there strtold and printf stand in.
#if defined(__cpp_lib_to_chars)
bool ParseFloat(const char* first, const char* last, long double& value) {
    const auto r = std::from_chars(first, last, value);
    // The whole range must be consumed: "1.5x" stops at the x and is refused.
    return r.ec == std::errc() && r.ptr == last;
}

std::string FloatText(long double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}
#else
bool ParseFloat(const char* first, const char* last, long double& value) {
    // strtold needs a terminating null, which the range need not have.
    const std::string text(first, last);
    // from_chars takes neither leading blanks, a sign '+' nor a hexadecimal prefix.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || text[0] == '+' ||
        text.find_first_of("xX") != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    const long double v = std::strtold(text.c_str(), &end);
    // ERANGE is also set for values too close to zero; those are accepted, and only overflow is
    // refused.
    if (end != text.c_str() + text.size() || (errno == ERANGE && std::isinf(v))) return false;
    value = v;
    return true;
}

std::string FloatText(long double value) {
    uint8_t want[10];
    PackExtended(value, want);
    char buf[64];
    // Tries more digits until the text packs to the same 10 bytes; 0.1 already succeeds with one
    // digit.
    for (int precision = 1; precision <= 40; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*Lg", precision, value);
        long double back = 0;
        uint8_t got[10];
        if (!ParseFloat(buf, buf + std::strlen(buf), back)) break; // inf, nan
        PackExtended(back, got);
        if (std::memcmp(want, got, 10) == 0) break;
    }
    return buf;
}
#endif

} // namespace vcl
