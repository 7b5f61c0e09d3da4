/*
 * Adds up mouse motion between reads: the feed passes each move or wheel turn to its registered
 * MouseMotion objects, which count it only between Start and Stop. The feed must outlive them, as
 * their destructors use it.
 */
#include "dinput8/DInput8MouseMotion.h"

#include <algorithm>
#include <utility>

namespace dinput8::detail {

MouseMotion::MouseMotion(MouseMotionFeed& feed) : feed_(feed) {
    feed_.mice_.push_back(this);
}

MouseMotion::~MouseMotion() {
    auto& mice = feed_.mice_;
    mice.erase(std::remove(mice.begin(), mice.end(), this), mice.end());
}

void MouseMotion::Start() {
    counting_ = true;
    // Drops motion left untaken at the last Stop.
    dx_ = dy_ = dz_ = 0;
}

void MouseMotion::Stop() {
    counting_ = false;
}

void MouseMotion::Take(MouseSample& sample) {
    // Reading also zeroes, so motion is reported once.
    sample.dx = std::exchange(dx_, 0);
    sample.dy = std::exchange(dy_, 0);
    sample.dz = std::exchange(dz_, 0);
}

void MouseMotion::Add(LONG dx, LONG dy, LONG dz) {
    if (!counting_) return;
    dx_ += dx;
    dy_ += dy;
    dz_ += dz;
}

void MouseMotionFeed::Move(LONG dx, LONG dy) {
    for (MouseMotion* m : mice_) m->Add(dx, dy, 0);
}

void MouseMotionFeed::TurnWheel(LONG notches) {
    for (MouseMotion* m : mice_) m->Add(0, 0, notches * kWheelDelta);
}

} // namespace dinput8::detail
