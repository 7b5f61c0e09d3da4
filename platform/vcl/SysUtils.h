/// @file
/// Exceptions and small system helpers of the form framework.
#pragma once

#include <stdexcept>
#include <string>

namespace vcl {

/// The type the engine's positions are summed and rounded in, standing in for the 80-bit
/// Extended: long double where that is the x87's 80-bit format. In WebAssembly long double is a
/// 128-bit format done in software (it took a tenth of a browser frame), so there it is double,
/// which gives the same results for the engine's sums and products of two floats (53 bits hold
/// them exactly, or round them as closely as the final float needs).
#if defined(__x86_64__) || defined(__i386__)
using Extended = long double;
#else
using Extended = double;
#endif

/// The framework's general exception class: every error it raises carries a message.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EComponentError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

/// Number formatting: the process-wide decimal separator (always '.' here unless changed).
extern char DecimalSeparator;

/// File-name functions. Both separators are accepted when splitting.
std::string
ExtractFilePath(const std::string& fileName); ///< folder part, ending with its separator
std::string ExtractFileName(const std::string& fileName);
std::string ExtractFileExt(const std::string& fileName); ///< with the dot, as written
std::string GetCurrentDir();
bool SetCurrentDir(const std::string& dir);
bool FileExists(const std::string& fileName);

std::string IntToStr(long long value);
std::string Trim(const std::string& s);
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
bool SameText(const std::string& a, const std::string& b); ///< ASCII case-insensitive

/// The pseudo-random generator: splitmix64, which gives
/// the same sequence for a seed on every platform and standard library.
void Randomize(); ///< seeds from the clock, or from the fixed seed when one is set
/// Makes Randomize use a fixed seed (tests); `enabled` false goes back to the clock.
void SetRandomizeSeed(bool enabled, unsigned long long seed = 0);
void RandSeed(unsigned long long seed);
int Random(int range);              ///< uniform in [0, range); 0 when range <= 0
unsigned long long RandSeedValue(); ///< the state, for tests

} // namespace vcl
