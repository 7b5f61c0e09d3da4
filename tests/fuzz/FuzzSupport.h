// What every fuzz target needs: a platform that never blocks or exits (no message boxes, no
// process exit, SDL's offscreen video driver) and a reader for the control bytes that lead an
// input.
#pragma once

#include "win/Windows.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// Message boxes answer at once, beeps are silent and ExitProcess returns. Windows go to SDL's
// offscreen driver unless the environment names another one.
inline void QuietPlatform() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    win::SetMessageBoxHandler(
        [](win::HWND, const std::string&, const std::string&, win::UINT) { return win::IDOK; });
    win::SetMessageBeepHandler([](win::UINT) {});
    win::SetExitHandler([](win::UINT) {});
}

// The control bytes at the front of an input; past the end every byte reads 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // What is left after the bytes taken so far.
    const uint8_t* Rest() const { return data_ + pos_; }
    size_t RestSize() const { return pos_ < size_ ? size_ - pos_ : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A broken promise of the code under test is a finding like a crash: report it and stop.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

} // namespace fuzz
