/*
 * Keeps one record of failures per key behind a mutex and derives the wait from it. A caller asks
 * WaitMs before an attempt and reports the outcome through Failed or Succeeded; WaitMs itself
 * counts nothing. The caller passes the time in, so one clock has to serve all calls.
 */
#include "LoginBackoff.h"

#include <algorithm>

namespace citydrive::server {

namespace {
constexpr std::int64_t kForgetAfterMs = 24LL * 3600 * 1000;
}

LoginBackoff::LoginBackoff(int freeFailures, std::int64_t firstWaitMs, std::int64_t maxWaitMs,
                           std::size_t maxKeys)
    : freeFailures_(freeFailures),
      firstWaitMs_(firstWaitMs),
      maxWaitMs_(std::max(maxWaitMs, firstWaitMs)),
      maxKeys_(std::max<std::size_t>(maxKeys, 1)) {}

std::int64_t LoginBackoff::WaitMs(const std::string& key, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    const auto it = records_.find(key);
    if (it == records_.end()) {
        return 0;
    }
    if (nowMs - it->second.lastFailureMs >= kForgetAfterMs) {
        records_.erase(it);
        return 0;
    }
    return std::max<std::int64_t>(0, it->second.blockedUntilMs - nowMs);
}

void LoginBackoff::Failed(const std::string& key, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    // Room is made only for a key that is not held yet, as a known key adds no record. Expired
    // records go first.
    if (records_.size() >= maxKeys_ && !records_.contains(key)) {
        std::erase_if(records_, [&](const auto& entry) {
            return nowMs - entry.second.lastFailureMs >= kForgetAfterMs;
        });
        if (records_.size() >= maxKeys_) {
            // Drop the key that failed longest ago; the ones guessing now stay.
            records_.erase(std::min_element(
                records_.begin(), records_.end(), [](const auto& a, const auto& b) {
                    return a.second.lastFailureMs < b.second.lastFailureMs;
                }));
        }
    }
    Record& record = records_[key];
    // A stale record restarts from zero, so failures a day or more old do not lengthen the wait.
    if (record.failures > 0 && nowMs - record.lastFailureMs >= kForgetAfterMs) {
        record = Record{};
    }
    ++record.failures;
    record.lastFailureMs = nowMs;
    const int over = record.failures - freeFailures_;
    if (over > 0) {
        std::int64_t wait = firstWaitMs_;
        // With 5 free failures and a first wait of 1000 ms, the 6th failure waits 1000, the 7th
        // 2000 and the 8th 4000. Doubling stops at the cap, and the min below trims any overshoot.
        for (int i = 1; i < over && wait < maxWaitMs_; ++i) {
            wait *= 2;
        }
        record.blockedUntilMs = nowMs + std::min(wait, maxWaitMs_);
    }
}

void LoginBackoff::Succeeded(const std::string& key) {
    std::lock_guard lock(mutex_);
    records_.erase(key);
}

}  // namespace citydrive::server
