/*
 * Splits file names, converts ASCII text, queries the file system and draws pseudo-random numbers.
 * The name functions work on the string alone, while the folder and file queries ask the system
 * and report failure as an empty string or false. Randomize obtains a seed through the session
 * layer and passes it to RandSeed, which replaces the generator state that Random advances. That
 * state is shared by the whole process, so the sequence one caller sees depends on who else draws
 * from it.
 */
#include "vcl/SysUtils.h"

#include "win/Session.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace vcl {

char DecimalSeparator = '.';

namespace {
size_t lastSeparator(const std::string& fileName) {
    const size_t slash = fileName.find_last_of("/\\");
    return slash;
}
} // namespace

std::string ExtractFilePath(const std::string& fileName) {
    const size_t p = lastSeparator(fileName);
    // The separator is kept, so the path and ExtractFileName's result join back into the input.
    return p == std::string::npos ? std::string() : fileName.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& fileName) {
    const size_t p = lastSeparator(fileName);
    return p == std::string::npos ? fileName : fileName.substr(p + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
    const std::string name = ExtractFileName(fileName);
    // Searching the bare name keeps a dot in a folder from counting: "a.b/c" has no extension, and
    // "x.tar.gz" gives ".gz".
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string GetCurrentDir() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

bool SetCurrentDir(const std::string& dir) {
    return ::chdir(dir.c_str()) == 0;
}

bool FileExists(const std::string& fileName) {
    std::error_code ec;
    return std::filesystem::is_regular_file(fileName, ec);
}

std::string IntToStr(long long value) {
    return std::to_string(value);
}

std::string Trim(const std::string& s) {
    // Bytes up to the space character, control codes included, are cut from both ends. The
    // unsigned comparison keeps bytes above 127, such as UTF-8 text.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string UpperCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string LowerCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool SameText(const std::string& a, const std::string& b) {
    return UpperCase(a) == UpperCase(b);
}

namespace {
uint64_t randState = 0x853C49E6748FEA9BULL;

uint64_t splitmix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
} // namespace

namespace {
bool fixedSeedEnabled = false;
uint64_t fixedSeed = 0;
} // namespace

void SetRandomizeSeed(bool enabled, unsigned long long seed) {
    // Takes effect at the next Randomize; the current sequence goes on undisturbed.
    fixedSeedEnabled = enabled;
    fixedSeed = seed;
}

// The seed is an answer of the platform: a recorded session keeps it, its replay takes it back.
void Randomize() {
    const auto seed = win::session::Answer(win::session::Tag::Seed, [] {
        if (fixedSeedEnabled) return static_cast<int64_t>(fixedSeed);
        return static_cast<int64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
    });
    RandSeed(static_cast<unsigned long long>(seed));
}

void RandSeed(unsigned long long seed) {
    randState = seed;
}

unsigned long long RandSeedValue() {
    return randState;
}

int Random(int range) {
    // Returns before drawing, so an empty range does not advance the state.
    if (range <= 0) return 0;
    // Multiply-shift maps 32 random bits onto [0, range) without division; the bias is below
    // range / 2^32, far under anything the game could notice.
    const uint32_t bits = static_cast<uint32_t>(splitmix64(randState) >> 32);
    // With range 6 and bits 0x80000000 the product is 6 * 2^31, and the shift gives 3.
    return static_cast<int>((static_cast<uint64_t>(bits) * static_cast<uint32_t>(range)) >> 32);
}

} // namespace vcl
