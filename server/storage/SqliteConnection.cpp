#include "storage/SqliteConnection.h"

#include <string>

#include "storage/SqliteError.h"

namespace citydrive::server {

namespace {
constexpr int kBusyTimeoutMs = 10000;

// SQLite counts every allocation under one process-wide mutex unless told
// not to; with the writer and the readers on their own threads, that mutex
// was where they met. Nothing here reads those counts. It can be said only
// before the library starts, which this does at load time; if something
// started it earlier the call fails and the counting stays.
[[maybe_unused]] const bool kUncountedAllocations =
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw SqliteError("cannot open " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec("PRAGMA foreign_keys=ON");
}

SqliteConnection::~SqliteConnection() {
    // A statement left unfinalized would keep the handle open.
    for (auto& [sql, kept] : kept_) {
        sqlite3_finalize(kept.statement);
    }
    sqlite3_close(db_);
}

SqliteStatement SqliteConnection::Prepare(std::string_view sql) {
    std::string text(sql);
    if (auto found = kept_.find(text); found != kept_.end()) {
        if (found->second.inUse) {
            return SqliteStatement(db_, sql);
        }
        return SqliteStatement(db_, found->second.statement, found->second.inUse);
    }
    if (kept_.size() >= kMaxKept) {
        return SqliteStatement(db_, sql);
    }
    // Compiled first: a text that does not compile is not kept.
    sqlite3_stmt* statement = SqliteStatement::Compile(db_, sql);
    auto& kept = kept_[std::move(text)];
    kept.statement = statement;
    return SqliteStatement(db_, kept.statement, kept.inUse);
}

void SqliteConnection::Exec(std::string_view sql) {
    char* error = nullptr;
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw SqliteError(message, sqlite3_extended_errcode(db_));
    }
}

std::int64_t SqliteConnection::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int SqliteConnection::Changes() const { return sqlite3_changes(db_); }

}  // namespace citydrive::server
