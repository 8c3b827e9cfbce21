/*
 * Moves the data of an SQLite store into an empty PostgreSQL one. The target's schema is created
 * first; then one transaction locks and checks the tables, streams each through COPY, advances the
 * id counters and compares the result with the file. A failure at any of these steps is thrown out
 * of that transaction, which is what the messages saying that nothing was copied rest on. The file
 * is read within a single transaction too, so the copied rows and the counts compared later belong
 * together.
 */
#include "storage/PgCopyFromSqlite.h"

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <memory>
#include <optional>

#include "storage/PgConnection.h"
#include "storage/PgError.h"
#include "storage/PgQueries.h"
#include "storage/PgSchema.h"
#include "storage/PgTransaction.h"
#include "storage/SqliteError.h"
#include "storage/SqliteStore.h"

namespace citydrive::server {

namespace {

// The flags steer the run: seeded tables are emptied while others must be empty already, and
// identityId tables get their counter moved past the copied ids.
struct Table {
    const char* name;
    bool seeded;      // holds rows of a fresh database, which the file's replace
    bool identityId;  // its id comes from an identity counter
};

// Referenced tables before the ones that reference them.
constexpr std::array<Table, 13> kTables = {{
    {"users", false, true},
    {"currencies", true, true},
    {"ledger", false, true},
    {"withdrawals", false, true},
    {"events", false, true},
    {"winners", false, true},
    {"notifications", false, true},
    {"push_tokens", false, false},
    {"password_resets", false, true},
    {"settings", true, false},
    {"signed_bodies", false, false},
    // Operators and their trail move with the data; their sessions do not.
    {"operators", false, true},
    {"audit_log", false, true},
}};

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// The returned pointer finalizes the statement when it goes. A failed prepare leaves no statement
// behind, so the throw has nothing to release.
Statement Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw SqliteError(sqlite3_errmsg(db));
    }
    return {statement, sqlite3_finalize};
}

std::int64_t SqliteNumber(sqlite3* db, const std::string& sql) {
    const Statement row = Prepare(db, sql);
    return sqlite3_step(row.get()) == SQLITE_ROW ? sqlite3_column_int64(row.get(), 0) : 0;
}

// Takes the column list from the target, in its order. The same list is used for the SELECT and
// the COPY, so the file's own column order does not matter.
std::vector<std::string> Columns(PgConnection& db, const char* table) {
    const PgResult rows = db.Query(
        "SELECT column_name FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND table_name = $1 ORDER BY ordinal_position",
        {table});
    std::vector<std::string> columns;
    columns.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        columns.push_back(rows.Text(i, 0));
    }
    return columns;
}

std::string Joined(const std::vector<std::string>& columns) {
    std::string list;
    for (const auto& column : columns) {
        list += (list.empty() ? "" : ", ") + column;
    }
    return list;
}

// What PostgreSQL text can hold: UTF-8 without NUL.
bool IsPgText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length. 0 marks bytes that cannot start one:
        // continuation bytes, 0xc0 and 0xc1, which could only be overlong forms, and those from
        // 0xf5 on, which lie past the last code point.
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xc2 && lead < 0xe0 ? 2
                                   : lead >= 0xe0 && lead < 0xf0 ? 3
                                   : lead >= 0xf0 && lead < 0xf5 ? 4
                                                                 : 0;
        if (lead == 0 || length == 0 || i + length > text.size()) {
            return false;
        }
        // The mask keeps the payload bits of the lead byte. For c3 a9 it is 0x1f, leaving 3;
        // shifting by six and adding 0x29 gives 0xe9.
        std::uint32_t point = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3f);
        }
        // The smallest code point that needs each length, indexed by that length. The bytes e0 9f
        // bf decode to 0x7ff, below the 0x800 for three bytes, and are refused as overlong.
        // Surrogates and values past 0x10ffff are refused as well.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10ffff || (point >= 0xd800 && point < 0xe000)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The row a statement stands on, by its first column, for the operator.
std::string RowName(sqlite3_stmt* row, const std::vector<std::string>& columns) {
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
    return "the row with " + columns[0] + " " + (first != nullptr ? first : "NULL");
}

// One table through COPY; the names are ours, never input.
std::int64_t CopyTable(sqlite3* from, PgConnection& to, const char* table) {
    const std::vector<std::string> columns = Columns(to, table);
    const std::string list = Joined(columns);
    const Statement rows = Prepare(from, "SELECT " + list + " FROM " + table);
    const int count = static_cast<int>(columns.size());
    try {
        // Each call of the feed steps the SELECT once and writes one line, so the table is never
        // held in memory as a whole. An exception in here first passes through CopyIn, which ends
        // the copy as failed.
        return to.CopyIn(
            "COPY " + std::string(table) + " (" + list + ") FROM STDIN", [&](std::string& line) {
                const int stepped = sqlite3_step(rows.get());
                if (stepped == SQLITE_DONE) {
                    return false;
                }
                if (stepped != SQLITE_ROW) {
                    throw SqliteError(sqlite3_errmsg(from), stepped);
                }
                for (int c = 0; c < count; ++c) {
                    std::optional<std::string_view> value;
                    // Declared outside the switch because value may point into it until the field
                    // is appended.
                    std::array<char, 64> number{};
                    switch (sqlite3_column_type(rows.get(), c)) {
                        case SQLITE_NULL:
                            break;
                        case SQLITE_FLOAT: {
                            // The shortest text of the same double.
                            const auto [end, error] =
                                std::to_chars(number.data(), number.data() + number.size(),
                                              sqlite3_column_double(rows.get(), c));
                            value.emplace(number.data(), end - number.data());
                            break;
                        }
                        default:
                            // Integers, text and blobs are all read in their text form. The
                            // pointer is good until the next step, and AppendCopyField has copied
                            // the bytes by then.
                            value.emplace(
                                reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), c)),
                                sqlite3_column_bytes(rows.get(), c));
                            // Checked here so that the error can name the row and column.
                            if (!IsPgText(*value)) {
                                throw StorageError(RowName(rows.get(), columns) +
                                                   " holds a NUL or text that is not UTF-8 in " +
                                                   columns[c] + "; nothing was copied");
                            }
                    }
                    PgConnection::AppendCopyField(line, value, c + 1 == count);
                }
                return true;
            });
    } catch (const StorageError& error) {
        // Adds the table's name, which the errors from the feed do not carry.
        throw PgError(std::string("cannot copy ") + table + ": " + error.what());
    }
}

void Check(bool same, const std::string& what) {
    if (!same) {
        throw PgError("the copy differs from the file: " + what + "; nothing was copied");
    }
}

}  // namespace

PgCopyFromSqlite::Report PgCopyFromSqlite::Run(const std::filesystem::path& from,
                                               const std::string& to) {
    SqliteStore source(from);
    PgConnection target(to);
    // Needed before the copy, as Columns reads the tables it creates. It runs outside the
    // transaction below and so is not undone with it.
    PgSchema::Migrate(target);
    return source.ReadSql([&](SqliteConnection& file) {
        // One read transaction: every table of the same moment.
        file.Exec("BEGIN");
        sqlite3* db = file.handle();
        Report report = PgTransaction::Run(target, [&](PgConnection& tx) {
            Report copied;
            // All tables are locked and checked before the first row moves, so a target in use is
            // refused early. The locks last until the transaction ends.
            for (const Table& table : kTables) {
                // No server may write while the data moves in.
                tx.Exec(std::string("LOCK TABLE ") + table.name + " IN ACCESS EXCLUSIVE MODE");
                // Rows that a fresh schema brings along are no sign of use; they are deleted so
                // that the file's rows take their place.
                if (table.seeded) {
                    tx.Exec(std::string("DELETE FROM ") + table.name);
                } else if (tx.Query(std::string("SELECT 1 FROM ") + table.name + " LIMIT 1")
                               .Rows() != 0) {
                    throw PgError(PgConnection::Redacted(to) + " is not empty: " + table.name +
                                  " holds rows");
                }
            }
            // The kept totals come with the players and are checked against
            // the copied ledger below, instead of being added up row by row.
            tx.Exec("ALTER TABLE ledger DISABLE TRIGGER ledger_keeps_totals");
            for (const Table& table : kTables) {
                copied.rows.emplace_back(table.name, CopyTable(db, tx, table.name));
            }
            tx.Exec("ALTER TABLE ledger ENABLE TRIGGER ledger_keeps_totals");
            // Ids the file handed out once (a player since deleted) stay
            // used: a token of theirs must not name a later player.
            const std::int64_t usedUserIds =
                SqliteNumber(db,
                             "SELECT COALESCE((SELECT seq FROM sqlite_sequence WHERE name = "
                             "'users'), 0) WHERE EXISTS (SELECT 1 FROM sqlite_master WHERE name "
                             "= 'sqlite_sequence')");
            for (const Table& table : kTables) {
                // COPY brings its own ids and leaves the counters alone, so without this step the
                // next insert could be given an id already in use.
                if (table.identityId) {
                    const std::string name = table.name;
                    // With false as its last argument, setval makes the number itself the next id.
                    // For users with a highest id of 7 and 9 handed out by the file, that is 10;
                    // for an empty table without such a number it is 1.
                    std::string advance = "SELECT setval(pg_get_serial_sequence('";
                    advance += name;
                    advance += "', 'id'), GREATEST(COALESCE(MAX(id), 0), $1) + 1, false) FROM ";
                    advance += name;
                    tx.Query(advance, {name == "users" ? usedUserIds : 0});
                }
            }
            // Compares the rows the server reported for each COPY with a count in the file, still
            // within the same read transaction.
            for (const auto& [table, rows] : copied.rows) {
                Check(rows == SqliteNumber(db, "SELECT COUNT(*) FROM " + table),
                      "the rows of " + table);
            }
            // Equal row counts do not show changed amounts; the sum is a second check on the
            // ledger's content.
            Check(tx.Query("SELECT COALESCE(SUM(amount), 0) FROM ledger").Int(0, 0) ==
                      SqliteNumber(db, "SELECT COALESCE(SUM(amount), 0) FROM ledger"),
                  "the sum of the ledger");
            PgQueries queries(tx, false);
            // The totals arrived as plain columns while the trigger was off, so they are held
            // against the ledger rows here, before the transaction can commit.
            const auto differences = queries.VerifyTotals();
            // The message is built before Check looks at the condition, so front() must be kept
            // from running on an empty list.
            Check(differences.empty(),
                  differences.empty()
                      ? ""
                      : "the kept " + differences.front().total + " of player " +
                            std::to_string(differences.front().userId) + " is not its ledger's");
            copied.players = queries.CountUsers();
            return copied;
        });
        // Reached only after the target's transaction has returned; it ends the read transaction
        // on the file.
        file.Exec("COMMIT");
        return report;
    });
}

}  // namespace citydrive::server
