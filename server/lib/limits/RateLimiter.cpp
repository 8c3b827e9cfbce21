/*
 * Counts events per key in a fixed window kept in a counter table. TryTake and HasRoom share
 * Change, where the check and the count are one step, so concurrent callers cannot both take the
 * last place.
 */
#include "limits/RateLimiter.h"

#include "storage/MemoryCounterTable.h"

namespace citydrive::server {

RateLimiter::RateLimiter(int limit, std::int64_t windowMs, std::size_t maxKeys)
    : limit_(limit),
      windowMs_(windowMs),
      own_(std::make_unique<MemoryCounterTable>(maxKeys)),
      table_(*own_) {}

RateLimiter::RateLimiter(int limit, std::int64_t windowMs, CounterTable& table, std::string name)
    : limit_(limit), windowMs_(windowMs), table_(table), name_(std::move(name) + ":") {}

// The record's count is the window's events; it is forgotten when the
// window that began at its first event ends.
std::int64_t RateLimiter::Change(const std::string& key, std::int64_t nowMs, bool take) {
    return table_.Change(name_ + key, nowMs, [&](CounterRecord& window) -> std::int64_t {
        // A full window returns before anything is written, so refused events do not prolong it. A
        // limit of 0 refuses everything.
        if (window.count >= limit_) {
            return 0;
        }
        if (take) {
            if (window.count == 0) {
                // Only the first event sets the end: with a 60000 ms window begun at 5000, it
                // stays 65000 however many events follow.
                window = {0, nowMs, 0, nowMs + windowMs_};
            }
            ++window.count;
        }
        return 1;
    });
}

bool RateLimiter::TryTake(const std::string& key, std::int64_t nowMs) {
    return Change(key, nowMs, true) != 0;
}

bool RateLimiter::HasRoom(const std::string& key, std::int64_t nowMs) {
    return Change(key, nowMs, false) != 0;
}

}  // namespace citydrive::server
