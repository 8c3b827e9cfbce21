/*
 * Hands out a limited number of slots, each held by a Slot object from construction to
 * destruction. The free count and the per-address counts change together under one mutex, and a
 * released slot wakes the waiters to check both again.
 */
#include "limits/HashGate.h"

#include <algorithm>

namespace citydrive::server {

// At least one slot exists, and one address may hold between 1 and all of them.
HashGate::HashGate(int slots, int slotsPerAddress, std::chrono::milliseconds maxWait)
    : free_(std::max(slots, 1)),
      slotsPerAddress_(std::clamp(slotsPerAddress, 1, std::max(slots, 1))),
      maxWait_(maxWait) {}

// Reads the shared map, so the caller must hold the mutex.
int HashGate::HeldBy(const std::string& address) const {
    const auto it = held_.find(address);
    return it == held_.end() ? 0 : it->second;
}

HashGate::Slot::Slot(HashGate& gate, std::string address)
    : gate_(gate), address_(std::move(address)) {
    std::unique_lock lock(gate_.mutex_);
    ++gate_.waiting_;
    // The wait releases the mutex while sleeping and rechecks both limits on waking; on timeout
    // nothing is taken.
    acquired_ = gate_.freed_.wait_for(lock, gate_.maxWait_, [&] {
        return gate_.free_ > 0 && gate_.HeldBy(address_) < gate_.slotsPerAddress_;
    });
    --gate_.waiting_;
    if (acquired_) {
        --gate_.free_;
        ++gate_.held_[address_];
    }
}

HashGate::Slot::~Slot() {
    if (!acquired_) {
        return;
    }
    {
        std::lock_guard lock(gate_.mutex_);
        ++gate_.free_;
        // Erasing at zero keeps the map to addresses that hold a slot now.
        if (--gate_.held_[address_] == 0) {
            gate_.held_.erase(address_);
        }
    }
    // Everyone: a waiter of another address may not take what this frees.
    gate_.freed_.notify_all();
}

}  // namespace citydrive::server
