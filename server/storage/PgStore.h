#pragma once
#include <atomic>
#include <cstddef>
#include <string>

#include "storage/PgCounterTable.h"
#include "storage/PgPool.h"
#include "storage/Store.h"

namespace citydrive::server {

// The store in a PostgreSQL database that several servers may share. Each
// unit of work is a transaction of its own on a pooled connection, its
// rules held by the database itself (row locks and unique keys), so they
// hold across servers; a unit that loses a race runs again. Commits are
// durable before a unit returns. The schema is brought up to date on open,
// once, by whichever server opens first.
class PgStore final : public Store {
  public:
    // The posts of a server that share one commit flush are at most its
    // connections: with 16, a server behind 32 clients had half of them
    // waiting for a connection while the other half waited for the flush.
    static constexpr std::size_t kDefaultConnections = 32;

    explicit PgStore(const std::string& address, std::size_t connections = kDefaultConnections);

    bool Ping() override;
    // Not offered: PostgreSQL's own tools (pg_dump, base backups) do it.
    void Backup(const std::filesystem::path& target) override;
    std::string Describe() const override;
    std::uint64_t Commits() const override { return commits_.load(); }
    std::optional<ScorePostOutcome> TryPostScore(const ScorePost& post) override;
    CounterTable* SharedCounters() override { return &counters_; }

    PgPool& pool() { return pool_; }

  protected:
    void RunRead(const std::function<void(StoreReads&)>& work) override;
    void RunWrite(const std::function<void(StoreWrites&)>& work) override;

  private:
    PgPool pool_;
    PgCounterTable counters_{pool_};
    std::atomic<std::uint64_t> commits_{0};
};

}  // namespace citydrive::server
