// What the readers and writers of form streams share: the signature, the integer tags and the
// guard against nesting (the layout itself is described in Streaming.h). Internal to vcl.
#pragma once

#include "vcl/Streaming.h"

#include <cstdint>

namespace vcl::detail {

inline constexpr char kFormSignature[4] = {'T', 'P', 'F', '0'};

inline bool IsIntTag(uint8_t tag) {
    return tag == vaInt8 || tag == vaInt16 || tag == vaInt32 || tag == vaInt64;
}

// Nesting deeper than any real form is refused, so that no input can exhaust the stack.
inline constexpr int kMaxFormDepth = 64;

// Counts one level of nesting for as long as it lives; one level too many calls `onTooDeep`,
// which raises the caller's own error.
class DepthGuard {
public:
    template <class F> DepthGuard(int& depth, F onTooDeep) : depth_(depth) {
        if (++depth_ > kMaxFormDepth) {
            --depth_;
            onTooDeep();
        }
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

} // namespace vcl::detail
