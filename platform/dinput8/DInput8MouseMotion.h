// Relative mouse motion as every back end counts it: each mouse device sums the motion and wheel
// turns that arrive while it is acquired and hands the sums over, cleared, on each read. A back
// end sends what it sees to its feed, which passes it to every mouse device open on it.
#pragma once

#include "dinput8/DInput8Source.h"

#include <vector>

namespace dinput8::detail {

constexpr LONG kWheelDelta = 120; // wheel units per notch

class MouseMotionFeed;

// The motion one mouse device has not read yet.
class MouseMotion {
public:
    // Joins `feed`, which must outlive it.
    explicit MouseMotion(MouseMotionFeed& feed);
    ~MouseMotion();
    MouseMotion(const MouseMotion&) = delete;
    MouseMotion& operator=(const MouseMotion&) = delete;

    // Acquisition begins: counting starts from nothing.
    void Start();
    // Acquisition ends: motion from now on is dropped.
    void Stop();
    // Moves the sums into `sample` and clears them.
    void Take(MouseSample& sample);

private:
    friend class MouseMotionFeed;
    void Add(LONG dx, LONG dy, LONG dz);

    MouseMotionFeed& feed_;
    bool counting_ = false;
    LONG dx_ = 0, dy_ = 0, dz_ = 0;
};

// The mouse devices of one back end.
class MouseMotionFeed {
public:
    MouseMotionFeed() = default;
    MouseMotionFeed(const MouseMotionFeed&) = delete;
    MouseMotionFeed& operator=(const MouseMotionFeed&) = delete;

    void Move(LONG dx, LONG dy);
    void TurnWheel(LONG notches); // away from the user positive

private:
    friend class MouseMotion;
    std::vector<MouseMotion*> mice_;
};

} // namespace dinput8::detail
