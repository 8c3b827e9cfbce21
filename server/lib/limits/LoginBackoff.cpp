/*
 * Keeps a failure count and an end of waiting for each key in a counter table. Every operation
 * runs as one callback inside the table's Change, so reading and updating a record are a single
 * step. Login code reserves an attempt first, then takes it back with Forgive or clears the key
 * with Succeeded when the password was right.
 */
#include "limits/LoginBackoff.h"

#include <algorithm>

#include "storage/MemoryCounterTable.h"

namespace citydrive::server {

namespace {
constexpr std::int64_t kForgetAfterMs = 24LL * 3600 * 1000;
}

// own_ is declared before table_ and so is built first, which lets the reference bind to it. The
// longest wait is raised to at least the first one.
LoginBackoff::LoginBackoff(int freeFailures, std::int64_t firstWaitMs, std::int64_t maxWaitMs,
                           std::size_t maxKeys)
    : freeFailures_(freeFailures),
      firstWaitMs_(firstWaitMs),
      maxWaitMs_(std::max(maxWaitMs, firstWaitMs)),
      own_(std::make_unique<MemoryCounterTable>(maxKeys)),
      table_(*own_) {}

// The name and ":" prefix keep this guard's keys apart from others in the same table.
LoginBackoff::LoginBackoff(int freeFailures, std::int64_t firstWaitMs, std::int64_t maxWaitMs,
                           CounterTable& table, std::string name)
    : freeFailures_(freeFailures),
      firstWaitMs_(firstWaitMs),
      maxWaitMs_(std::max(maxWaitMs, firstWaitMs)),
      table_(table),
      name_(std::move(name) + ":") {}

// With 3 free failures, a first wait of 1000 ms and a maximum of 5000, failures 4, 5 and 6 wait
// 1000, 2000 and 4000 ms; the 7th doubles to 8000 and is cut to 5000. The loop stops at the
// maximum, so a high count costs no more rounds.
void LoginBackoff::Count(CounterRecord& record, std::int64_t nowMs) const {
    ++record.count;
    record.sinceMs = nowMs;
    // Each failure moves the moment of forgetting a full day ahead.
    record.forgetAtMs = nowMs + kForgetAfterMs;
    const std::int64_t over = record.count - freeFailures_;
    if (over > 0) {
        std::int64_t wait = firstWaitMs_;
        for (std::int64_t i = 1; i < over && wait < maxWaitMs_; ++i) {
            wait *= 2;
        }
        record.untilMs = nowMs + std::min(wait, maxWaitMs_);
    }
}

std::int64_t LoginBackoff::WaitMs(const std::string& key, std::int64_t nowMs) {
    return table_.Change(name_ + key, nowMs, [&](CounterRecord& record) {
        return std::max<std::int64_t>(0, record.untilMs - nowMs);
    });
}

void LoginBackoff::Failed(const std::string& key, std::int64_t nowMs) {
    table_.Change(name_ + key, nowMs, [&](CounterRecord& record) -> std::int64_t {
        Count(record, nowMs);
        return 0;
    });
}

// Checking and counting happen in the same Change call; split in two, simultaneous attempts could
// all pass the check before one was counted.
std::int64_t LoginBackoff::Reserve(const std::string& key, std::int64_t nowMs) {
    return table_.Change(name_ + key, nowMs, [&](CounterRecord& record) -> std::int64_t {
        if (record.untilMs > nowMs) {
            return record.untilMs - nowMs;
        }
        Count(record, nowMs);
        return 0;
    });
}

// The account goes first; if it must wait, the address is left untouched. If the address then
// refuses, the account's count is taken back, so a blocked address does not use up the account's
// free failures.
std::int64_t LoginBackoff::ReserveBoth(LoginBackoff& accounts, const std::string& account,
                                       LoginBackoff& addresses, const std::string& address,
                                       std::int64_t nowMs) {
    std::int64_t wait = accounts.Reserve(account, nowMs);
    if (wait == 0) {
        wait = addresses.Reserve(address, nowMs);
        if (wait > 0) {
            accounts.Forgive(account, nowMs);
        }
    }
    return wait;
}

void LoginBackoff::Forgive(const std::string& key, std::int64_t nowMs) {
    table_.Change(name_ + key, nowMs, [&](CounterRecord& record) -> std::int64_t {
        // The record may have been forgotten since the attempt was reserved, so the count must not
        // drop below zero.
        if (record.count > 0) {
            --record.count;
        }
        // The wait this attempt began ends with it.
        if (record.count <= freeFailures_) {
            record.untilMs = 0;
        }
        if (record.count == 0) {
            record.forgetAtMs = 0;
        }
        return 0;
    });
}

void LoginBackoff::Succeeded(const std::string& key, std::int64_t nowMs) {
    table_.Change(name_ + key, nowMs, [](CounterRecord& record) -> std::int64_t {
        // Drops the key's whole history by ending its record's lifetime, where Forgive takes back
        // a single failure.
        record.forgetAtMs = 0;
        return 0;
    });
}

}  // namespace citydrive::server
