#pragma once
#include <atomic>
#include <cstdint>

#include "storage/CounterTable.h"
#include "storage/PgPool.h"

namespace citydrive::server {

// The counters in the database, so that every server of one deployment
// counts against the same limits. They are kept in an unlogged table: a
// change costs no flush to disk, and a crash of the database forgets them,
// which costs an attacker one window at most, as a restart of a server with
// counters in memory does.
class PgCounterTable final : public CounterTable {
  public:
    explicit PgCounterTable(PgPool& pool) : pool_(pool) {}

    std::int64_t Change(const std::string& key, std::int64_t nowMs,
                        const std::function<std::int64_t(CounterRecord&)>& change) override;

  private:
    // Drops forgotten records now and then, not with every change.
    void SweepNowAndThen(std::int64_t nowMs);

    PgPool& pool_;
    std::atomic<std::int64_t> sweptAtMs_{0};
};

}  // namespace citydrive::server
