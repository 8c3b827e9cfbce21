#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "SqliteConnection.h"

namespace citydrive::server {

// The server's database: a pool of connections to one SQLite file, whose
// schema is created or migrated when it opens.
class Database {
public:
    explicit Database(std::filesystem::path file);
    // Migrates only up to `schemaVersion`: for tests of the migrations.
    Database(std::filesystem::path file, std::size_t schemaVersion);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs `work` on a pooled connection outside any transaction (reads).
    template <class Work>
    auto Read(Work&& work) {
        Lease lease(*this);
        return work(*lease.connection);
    }

    // Runs `work` inside BEGIN IMMEDIATE ... COMMIT: the write lock is taken
    // up front, so a check and the write that depends on it cannot be
    // interleaved with another writer. Any exception rolls the whole work back.
    template <class Work>
    auto Write(Work&& work) {
        Lease lease(*this);
        SqliteConnection& db = *lease.connection;
        db.Exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work(db))>) {
                work(db);
                db.Exec("COMMIT");
            } else {
                auto result = work(db);
                db.Exec("COMMIT");
                return result;
            }
        } catch (...) {
            try {
                db.Exec("ROLLBACK");
            } catch (...) {
                // The failed statement may already have ended the transaction.
            }
            throw;
        }
    }

    const std::filesystem::path& file() const { return file_; }

private:
    struct Lease {
        explicit Lease(Database& owner);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Database& owner;
        std::unique_ptr<SqliteConnection> connection;
    };

    void Migrate(std::size_t upTo);

    std::filesystem::path file_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<SqliteConnection>> idle_;
};

}  // namespace citydrive::server
