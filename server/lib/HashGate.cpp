/*
 * Counts free slots under a mutex: a Slot takes one when built, waiting at most maxWait_, and
 * gives it back when destroyed.
 */
#include "HashGate.h"

#include <algorithm>

namespace citydrive::server {

HashGate::HashGate(int slots, std::chrono::milliseconds maxWait)
    : free_(std::max(slots, 1)), maxWait_(maxWait) {}

HashGate::Slot::Slot(HashGate& gate) : gate_(gate) {
    std::unique_lock lock(gate_.mutex_);
    ++gate_.waiting_;
    acquired_ = gate_.freed_.wait_for(lock, gate_.maxWait_, [&] { return gate_.free_ > 0; });
    --gate_.waiting_;
    if (acquired_) {
        --gate_.free_;
    }
}

HashGate::Slot::~Slot() {
    // A Slot that timed out took nothing, so giving one back here would raise the limit.
    if (!acquired_) {
        return;
    }
    {
        std::lock_guard lock(gate_.mutex_);
        ++gate_.free_;
    }
    gate_.freed_.notify_one();
}

}  // namespace citydrive::server
