#pragma once
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "storage/SqliteStatement.h"

namespace citydrive::server {

// One open database handle, set up for a ledger that must survive a crash:
// WAL, synchronous=FULL, foreign keys, and a busy timeout because the server
// answers from a thread pool and writers queue on the database lock.
class SqliteConnection {
  public:
    explicit SqliteConnection(const std::filesystem::path& file);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // The connection keeps each statement it prepared for the next use of
    // the same text: preparing costs more than running most of them. A text
    // whose kept statement is still in use is prepared afresh.
    SqliteStatement Prepare(std::string_view sql);
    // For fixed statements without values (pragmas, schema); may hold
    // several statements.
    void Exec(std::string_view sql);
    // One fixed statement without values, run often: kept prepared.
    void Run(std::string_view sql) { Prepare(sql).Run(); }
    std::int64_t LastInsertId() const;
    int Changes() const;
    sqlite3* handle() { return db_; }

  private:
    struct Kept {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };
    // Texts are the program's own, so few; the bound guards against a
    // caller that builds them.
    static constexpr std::size_t kMaxKept = 128;

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, Kept> kept_;
};

}  // namespace citydrive::server
