/*
 * Reads the system clock in milliseconds unless a pinned value overrides it.
 */
#include "platform/engine/UtcClock.h"

#include <chrono>

namespace citydrive {

namespace {
// Local static, so it is constructed before its first use, even during static initialisation.
std::optional<std::int64_t>& Pinned() {
    static std::optional<std::int64_t> pinned;
    return pinned;
}
}  // namespace

std::int64_t UtcNowMillis() {
    // Tests presence, not value: a pin of 0 still holds.
    if (Pinned()) {
        return *Pinned();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void PinUtcNowMillis(std::optional<std::int64_t> millis) { Pinned() = millis; }

}  // namespace citydrive
