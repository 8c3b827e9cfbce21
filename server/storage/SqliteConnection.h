#pragma once
#include <sqlite3.h>

#include <filesystem>
#include <string_view>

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

    SqliteStatement Prepare(std::string_view sql);
    // For fixed statements without values (pragmas, schema).
    void Exec(std::string_view sql);
    std::int64_t LastInsertId() const;
    int Changes() const;
    sqlite3* handle() { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace citydrive::server
