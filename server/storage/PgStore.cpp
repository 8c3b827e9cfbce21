#include "storage/PgStore.h"

#include <chrono>

#include "storage/PgError.h"
#include "storage/PgQueries.h"
#include "storage/PgSchema.h"

namespace citydrive::server {

PgStore::PgStore(const std::string& address, std::size_t connections)
    : pool_(address, connections) {
    PgPool::Lease lease(pool_);
    PgSchema::Migrate(*lease);
}

// Each statement of a read sees what was committed when it started, as a
// read of SQLite's outside a transaction does; one statement a round trip.
void PgStore::RunRead(const std::function<void(StoreReads&)>& work) {
    pool_.Read([&](PgConnection& db) {
        PgQueries queries(db, false);
        work(queries);
    });
}

void PgStore::RunWrite(const std::function<void(StoreWrites&)>& work) {
    const auto started = std::chrono::steady_clock::now();
    pool_.Transaction([&](PgConnection& db) {
        // Fresh for each attempt: the locks of a lost attempt went with it.
        PgQueries queries(db, true);
        work(queries);
    });
    ++commits_;
    Committed(1, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

// One round trip where the unit of work takes one a statement: under load a
// post's time went to waiting for its own statements' answers while it held
// the player's row and a pooled connection.
std::optional<ScorePostOutcome> PgStore::TryPostScore(const ScorePost& post) {
    const auto outcome = pool_.Statement([&](PgConnection& db) {
        PgQueries queries(db, true);
        return queries.PostScore(post);
    });
    if (outcome) {
        ++commits_;
    }
    return outcome;
}

bool PgStore::Ping() {
    try {
        return pool_.Read([](PgConnection& db) { return db.Query("SELECT 1").Rows() == 1; });
    } catch (const std::exception&) {
        return false;
    }
}

void PgStore::Backup(const std::filesystem::path& /*target*/) {
    throw PgError(
        "a PostgreSQL store is backed up with PostgreSQL's own tools (pg_dump, pg_basebackup)");
}

std::string PgStore::Describe() const { return PgConnection::Redacted(pool_.address()); }

}  // namespace citydrive::server
