#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace citydrive::server {

// Slows password guessing down: after `freeFailures` failed logins of a key
// (an account or a client address), each further failure makes the key wait
// before its next attempt, the wait doubling from `firstWaitMs` up to
// `maxWaitMs`. A day without failures forgets the key. Thread-safe.
class LoginBackoff {
  public:
    LoginBackoff(int freeFailures, std::int64_t firstWaitMs, std::int64_t maxWaitMs,
                 std::size_t maxKeys = 100000);

    // How long the key must still wait; 0 when it may try now.
    std::int64_t WaitMs(const std::string& key, std::int64_t nowMs);
    void Failed(const std::string& key, std::int64_t nowMs);
    void Succeeded(const std::string& key);

  private:
    struct Record {
        int failures = 0;
        std::int64_t lastFailureMs = 0;
        std::int64_t blockedUntilMs = 0;
    };

    int freeFailures_;
    std::int64_t firstWaitMs_;
    std::int64_t maxWaitMs_;
    std::size_t maxKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Record> records_;
};

}  // namespace citydrive::server
