// The form stream's 10-byte floating-point value (sign, 15-bit exponent biased by 16383, 64-bit
// significand with an explicit integer bit, little-endian) and its text, on any long double.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {

// Where long double is this very format (x86) the bytes are copied; elsewhere (WebAssembly's
// long double is IEEE binary128) the value is converted, rounding to nearest even.
void PackExtended(long double value, uint8_t out[10]);
long double UnpackExtended(const uint8_t in[10]);

// The conversions themselves, for any long double.
void PackExtendedPortable(long double value, uint8_t out[10]);
long double UnpackExtendedPortable(const uint8_t in[10]);

// [first, last) as a whole number in the C locale's syntax; false when it is not one or lies
// out of range.
bool ParseFloat(const char* first, const char* last, long double& value);

// The shortest text that reads back as the same 10-byte value.
std::string FloatText(long double value);

} // namespace vcl
