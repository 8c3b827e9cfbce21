#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "storage/CounterTable.h"

namespace citydrive::server {

// Slows password guessing down: after `freeFailures` failed logins of a key
// (an account or a client address), each further failure makes the key wait
// before its next attempt, the wait doubling from `firstWaitMs` up to
// `maxWaitMs`. A day without failures forgets the key. Counted in a table
// that all servers share (`table`, under the guard's own `name`), or in
// memory of its own. Thread-safe.
class LoginBackoff {
  public:
    LoginBackoff(int freeFailures, std::int64_t firstWaitMs, std::int64_t maxWaitMs,
                 std::size_t maxKeys = 100000);
    LoginBackoff(int freeFailures, std::int64_t firstWaitMs, std::int64_t maxWaitMs,
                 CounterTable& table, std::string name);

    // How long the key must still wait; 0 when it may try now.
    std::int64_t WaitMs(const std::string& key, std::int64_t nowMs);
    void Failed(const std::string& key, std::int64_t nowMs);
    void Succeeded(const std::string& key, std::int64_t nowMs);

    // An attempt is counted as failed before it is checked, so that a burst
    // of attempts sent at once cannot all be checked: returns how long the
    // key must still wait (then nothing is counted), or 0 once the failure is
    // counted. Forgive() takes one such failure back when the attempt was right.
    std::int64_t Reserve(const std::string& key, std::int64_t nowMs);
    void Forgive(const std::string& key, std::int64_t nowMs);
    // Reserves an attempt of an account and of the client address alike:
    // the wait of either (then neither is counted), or 0 with both counted.
    static std::int64_t ReserveBoth(LoginBackoff& accounts, const std::string& account,
                                    LoginBackoff& addresses, const std::string& address,
                                    std::int64_t nowMs);

  private:
    // Counts a failure in the record; sinceMs is the last failure, untilMs
    // the end of the wait.
    void Count(CounterRecord& record, std::int64_t nowMs) const;

    int freeFailures_;
    std::int64_t firstWaitMs_;
    std::int64_t maxWaitMs_;
    std::unique_ptr<CounterTable> own_;
    CounterTable& table_;
    std::string name_;
};

}  // namespace citydrive::server
