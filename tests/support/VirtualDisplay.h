// A virtual X server of a test's own, for tests that take the focus, go full screen, move the
// mouse or take screenshots without disturbing tests that share the common display.
#pragma once

#include <sys/types.h>

#include <string>

namespace zt {

// Starts Xvfb on a display number it finds free, with the given screen ("WxHxDepth");
// stops it when destroyed. Ok() is false when no server could be started.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "1024x768x24");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Ok() const { return pid_ > 0; }
    const std::string& Name() const { return name_; } // ":3" and so on

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace zt
