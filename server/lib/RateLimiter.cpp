/*
 * Counts events per key in fixed windows held in one map under a mutex. TryTake opens or renews
 * the key's window and calls MakeRoom when a new key meets a full map.
 */
#include "RateLimiter.h"

#include <algorithm>

namespace citydrive::server {

RateLimiter::RateLimiter(int limit, std::int64_t windowMs, std::size_t maxKeys)
    : limit_(limit), windowMs_(windowMs), maxKeys_(std::max<std::size_t>(maxKeys, 1)) {}

// Expects the caller to hold mutex_, which it does not lock itself.
void RateLimiter::MakeRoom(std::int64_t nowMs) {
    std::erase_if(windows_,
                  [&](const auto& entry) { return nowMs - entry.second.startMs >= windowMs_; });
    // Still full of live windows: the oldest one goes, so memory stays bounded
    // whatever the number of keys an attacker invents.
    if (windows_.size() >= maxKeys_) {
        const auto oldest = std::min_element(
            windows_.begin(), windows_.end(),
            [](const auto& a, const auto& b) { return a.second.startMs < b.second.startMs; });
        windows_.erase(oldest);
    }
}

bool RateLimiter::TryTake(const std::string& key, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(key);
    if (it == windows_.end()) {
        if (windows_.size() >= maxKeys_) {
            MakeRoom(nowMs);
        }
        it = windows_.emplace(key, Window{nowMs, 0}).first;
    } else if (nowMs - it->second.startMs >= windowMs_) {
        it->second = Window{nowMs, 0};
    }
    // With a limit of 3, counts of 0, 1 and 2 pass and 3 is refused. Refusals leave startMs alone,
    // so repeated tries do not prolong the window.
    if (it->second.count >= limit_) {
        return false;
    }
    ++it->second.count;
    return true;
}

}  // namespace citydrive::server
