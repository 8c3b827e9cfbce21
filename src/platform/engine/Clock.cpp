/*
 * Paces frames by sleeping until one target step after the previous frame's time, then reports the
 * time that really passed, up to a cap.
 */
#include "platform/engine/Clock.h"

#include <algorithm>
#include <thread>

namespace citydrive {

RealClock::RealClock(double targetFrameSeconds, double maxDelta)
    : target_(targetFrameSeconds), maxDelta_(maxDelta) {}

double RealClock::NextFrameDelta() {
    if (first_) {
        first_ = false;
        last_ = clock::now();
        return target_;
    }
    const auto due =
        last_ + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(target_));
    std::this_thread::sleep_until(due);
    const auto now = clock::now();
    const double delta = std::chrono::duration<double>(now - last_).count();
    // Keeps the uncapped time, so a stall's excess is dropped, not carried into later frames.
    last_ = now;
    return std::min(delta, maxDelta_);
}

}  // namespace citydrive
