/*
 * Wraps one SQLite statement from compiling through binding and stepping to reading columns, and
 * turns failed calls into SqliteError. Values are bound before the first Step, and columns are
 * read only after a Step that returned true. keptInUse_ decides the ending: null means the
 * statement is finalized, otherwise it goes back to its keeper.
 */
#include "storage/SqliteStatement.h"

#include "storage/SqliteError.h"

namespace citydrive::server {

sqlite3_stmt* SqliteStatement::Compile(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        // A failed prepare leaves the pointer null, and finalizing null does nothing.
        sqlite3_finalize(statement);
        throw SqliteError(sqlite3_errmsg(db));
    }
    return statement;
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql)
    : db_(db), statement_(Compile(db, sql)) {}

SqliteStatement::SqliteStatement(sqlite3* db, sqlite3_stmt* kept, bool& inUse)
    : db_(db), statement_(kept), keptInUse_(&inUse) {
    inUse = true;
}

SqliteStatement::~SqliteStatement() {
    if (keptInUse_ == nullptr) {
        sqlite3_finalize(statement_);
        return;
    }
    // A reset statement holds no read snapshot and no lock; its error, if
    // any, was thrown by the step that met it.
    sqlite3_reset(statement_);
    // A reset alone keeps the bound values, and the next borrower would inherit any it does not
    // bind itself.
    sqlite3_clear_bindings(statement_);
    *keptInUse_ = false;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
        throw SqliteError(sqlite3_errmsg(db_));
    }
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, double value) {
    if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) {
        throw SqliteError(sqlite3_errmsg(db_));
    }
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's string may end
    // before Step.
    if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        throw SqliteError(sqlite3_errmsg(db_));
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) {
        throw SqliteError(sqlite3_errmsg(db_));
    }
    return *this;
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // The extended code keeps the exact cause; its low byte is the primary one, as in 266 & 0xff =
    // 10, SQLITE_IOERR.
    throw SqliteError(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

void SqliteStatement::Run() {
    while (Step()) {
    }
}

std::int64_t SqliteStatement::Int(int column) const {
    // NULL reads as 0 here; only IsNull tells the two apart.
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::Real(int column) const { return sqlite3_column_double(statement_, column); }

std::string SqliteStatement::Text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) {
        return {};
    }
    // The byte count is asked after the text, once any conversion to UTF-8 is done, and keeps
    // embedded zero bytes.
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

}  // namespace citydrive::server
