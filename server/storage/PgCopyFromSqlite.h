#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace citydrive::server {

// Moves an SQLite database into PostgreSQL: every table, ids kept.
class PgCopyFromSqlite {
  public:
    struct Report {
        std::vector<std::pair<std::string, std::int64_t>> rows;  // table, rows copied
        std::int64_t players = 0;
    };

    // Copies the file `from` into the database at `to`, whose schema is
    // brought up to date first and which must hold no player data yet (its
    // seeded currencies and settings give way to the file's). One
    // transaction: the identity counters move past the copied ids (and past
    // ids the file handed out before), and before it commits the row counts,
    // the ledger's sum and every player's kept totals are checked against
    // the file and the copied ledger. Throws StorageError on any difference.
    static Report Run(const std::filesystem::path& from, const std::string& to);
};

}  // namespace citydrive::server
