#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace citydrive::server {

// One prepared statement. Values are only ever bound, never spliced into
// the SQL text.
class SqliteStatement {
  public:
    // Prepares `sql` for this statement alone; finalized with it.
    SqliteStatement(sqlite3* db, std::string_view sql);
    // Borrows a statement its connection keeps prepared: handed back reset,
    // with its values cleared, when this ends.
    SqliteStatement(sqlite3* db, sqlite3_stmt* kept, bool& inUse);
    ~SqliteStatement();

    // A statement of `sql` that its caller finalizes; throws when it does not
    // compile.
    static sqlite3_stmt* Compile(sqlite3* db, std::string_view sql);
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Binds by 1-based position and returns *this so binds chain.
    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, double value);
    SqliteStatement& Bind(int index, std::string_view value);
    SqliteStatement& BindNull(int index);

    // Advances to the next row; false when there is none.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    bool* keptInUse_ = nullptr;  // set while borrowed from the connection
};

}  // namespace citydrive::server
