/*
 * Checks the PostgreSQL schema that PgSchema::Migrate builds, mostly by holding it against the
 * file an SqliteStore makes: the same tables, columns, indexes and seeded rows, and the same idea
 * of what is unique. The fixture's tests share one connection to a test database, and except for
 * the one where servers start together they call Migrated() before anything else. Other tests run
 * the migrations twice, from several threads, and on a database marked newer than the code. The
 * locale test stands outside the fixture, because it has to create a database with a collation of
 * its own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "storage/PgError.h"
#include "storage/PgSchema.h"
#include "storage/SqliteStore.h"
#include "support/PgTestDatabase.h"

namespace citydrive::server {
namespace {

class PgSchemaTest : public ::testing::Test {
  protected:
    // Migrate returns the version it ends at, whether or not it had anything to apply. A failed
    // ASSERT leaves only this helper, so the calling test goes on and may report further failures
    // that follow from the first.
    void Migrated() { ASSERT_EQ(PgSchema::Migrate(db), PgSchema::Latest()); }
    // The id comes back from the INSERT itself through RETURNING, so no second query is needed.
    // Each call needs a new e-mail and a new referral code, since both are unique.
    std::int64_t AddUser(const std::string& email, const std::string& code) {
        return db
            .Query(
                "INSERT INTO users (email, referral_code, created_at) VALUES ($1, $2, 0) "
                "RETURNING id",
                {email, code})
            .Int(0, 0);
    }
    // Writes the ledger row and nothing else. When a test then finds users.balance moved, the
    // database moved it, not this helper.
    void AddLedger(std::int64_t user, std::int64_t amount, const char* kind) {
        db.Query(
            "INSERT INTO ledger (user_id, amount, kind, label, game_id, created_at) "
            "VALUES ($1, $2, $3, '', 5, 0)",
            {user, amount, kind});
    }
    // Gives the error text of a refused statement, or an empty string when it ran. A statement
    // that runs keeps its effect, so later calls in the same test see its rows. Only PgError is
    // turned into text; another exception would still fail the test.
    std::string FailureOf(const std::string& sql) {
        try {
            db.Exec(sql);
        } catch (const PgError& error) {
            return error.what();
        }
        return "";
    }

    // Must stay declared before db, which takes its address from it. Members go in reverse order,
    // so the connection is closed before the test database object is destroyed.
    testing::PgTestDatabase database;
    PgConnection db{database.address()};
};

// The SQLite file at its latest version, for comparison.
class SqliteReference {
  public:
    // The comma expression creates the folder first and then yields the file's path, so the folder
    // exists by the time the store opens the file. The process id keeps test programs running at
    // the same time out of each other's folder.
    SqliteReference()
        : folder_(std::filesystem::temp_directory_path() /
                  ("citydrive-pg-schema-" + std::to_string(::getpid()))),
          database_((std::filesystem::create_directories(folder_), folder_ / "server.db")) {}
    ~SqliteReference() {
        // With an error_code remove_all reports a failed removal instead of throwing it; an
        // exception leaving a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    SqliteStore& database() { return database_; }

  private:
    // Declared before database_ because members are initialised in this order, and the store's
    // path is built from the folder.
    std::filesystem::path folder_;
    SqliteStore database_;
};

TEST_F(PgSchemaTest, HasTheTablesColumnsAndIndexesOfTheSqliteFile) {
    Migrated();
    SqliteReference reference;
    // table -> columns in order, each "name" or "name NOT NULL"
    std::map<std::string, std::vector<std::string>> sqlite;
    std::set<std::string> sqliteIndexes;
    reference.database().ReadSql([&](SqliteConnection& lite) {
        auto tables = lite.Prepare(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
        while (tables.Step()) {
            const std::string table = tables.Text(0);
            // The quotes are needed: NOTNULL is also an operator in SQLite, and here the column of
            // that name is meant.
            auto columns = lite.Prepare("SELECT name, \"notnull\", pk FROM pragma_table_info(?)");
            columns.Bind(1, table);
            while (columns.Step()) {
                // SQLite's INTEGER PRIMARY KEY may hold no NULL either.
                const bool notNull = columns.Int(1) != 0 || columns.Int(2) != 0;
                sqlite[table].push_back(columns.Text(0) + (notNull ? " NOT NULL" : ""));
            }
        }
        // Indexes that SQLite makes by itself for a UNIQUE or PRIMARY KEY have no SQL text. They
        // are left out, since PostgreSQL gives its own such indexes other names.
        auto indexes =
            lite.Prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
        while (indexes.Step()) {
            sqliteIndexes.insert(indexes.Text(0));
        }
    });
    std::map<std::string, std::vector<std::string>> pg;
    // The two tables left out have no counterpart in the SQLite file. Sorting by ordinal_position
    // matters, because the lists compared below include the order of the columns.
    const PgResult columns = db.Query(
        "SELECT table_name, column_name, is_nullable FROM information_schema.columns "
        "WHERE table_schema = 'public' "
        "AND table_name NOT IN ('schema_migrations', 'limit_counters') "
        "ORDER BY table_name, ordinal_position");
    for (int i = 0; i < columns.Rows(); ++i) {
        pg[columns.Text(i, 0)].push_back(columns.Text(i, 1) +
                                         (columns.Text(i, 2) == "NO" ? " NOT NULL" : ""));
    }
    // Compares table names, column names, column order and nullability. Column types are not part
    // of it.
    EXPECT_EQ(pg, sqlite);
    const PgResult indexes =
        db.Query("SELECT indexname FROM pg_indexes WHERE schemaname = 'public'");
    std::set<std::string> pgIndexes;
    for (int i = 0; i < indexes.Rows(); ++i) {
        pgIndexes.insert(indexes.Text(i, 0));
    }
    // First direction: every named index of the file must exist here too. Extra indexes go
    // unnoticed until the second loop.
    for (const std::string& index : sqliteIndexes) {
        EXPECT_TRUE(pgIndexes.count(index) == 1) << index;
    }
    // Nor does it keep an index the file has dropped. Indexes behind a key
    // or a constraint have names of their own; the e-mail index stands for
    // the file's NOCASE uniqueness, and the ledger's signature index for its
    // unique signatures.
    const PgResult own = db.Query(
        "SELECT indexname FROM pg_indexes AS i WHERE schemaname = 'public' "
        "AND indexname NOT IN ('users_by_email', 'ledger_signature_key') "
        "AND NOT EXISTS (SELECT 1 FROM pg_constraint AS c WHERE c.conname = i.indexname)");
    for (int i = 0; i < own.Rows(); ++i) {
        EXPECT_TRUE(sqliteIndexes.count(own.Text(i, 0)) == 1) << own.Text(i, 0);
    }
}

TEST_F(PgSchemaTest, SeedsTheRowsTheSqliteFileSeeds) {
    Migrated();
    SqliteReference reference;
    // Each row becomes one string, built the same way for both databases, so that numbers and text
    // compare without regard to the column types behind them. std::to_string prints a real with
    // six decimals, so a smaller difference would not show.
    const auto sqliteRows = reference.database().ReadSql([](SqliteConnection& lite) {
        std::vector<std::string> rows;
        auto currencies = lite.Prepare(
            "SELECT id, symbol, name, decimals, denominator, image_url, rate, is_active, version "
            "FROM currencies ORDER BY id");
        while (currencies.Step()) {
            rows.push_back(std::to_string(currencies.Int(0)) + "|" + currencies.Text(1) + "|" +
                           currencies.Text(2) + "|" + std::to_string(currencies.Int(3)) + "|" +
                           std::to_string(currencies.Real(4)) + "|" + currencies.Text(5) + "|" +
                           std::to_string(currencies.Real(6)) + "|" +
                           std::to_string(currencies.Int(7)) + "|" +
                           std::to_string(currencies.Int(8)));
        }
        auto settings = lite.Prepare("SELECT name, value FROM settings ORDER BY name");
        while (settings.Step()) {
            rows.push_back(settings.Text(0) + "=" + settings.Text(1));
        }
        return rows;
    });
    std::vector<std::string> pgRows;
    const PgResult currencies = db.Query(
        "SELECT id, symbol, name, decimals, denominator, image_url, rate, is_active, version "
        "FROM currencies ORDER BY id");
    for (int i = 0; i < currencies.Rows(); ++i) {
        pgRows.push_back(std::to_string(currencies.Int(i, 0)) + "|" + currencies.Text(i, 1) + "|" +
                         currencies.Text(i, 2) + "|" + std::to_string(currencies.Int(i, 3)) + "|" +
                         std::to_string(currencies.Real(i, 4)) + "|" + currencies.Text(i, 5) + "|" +
                         std::to_string(currencies.Real(i, 6)) + "|" +
                         std::to_string(currencies.Int(i, 7)) + "|" +
                         std::to_string(currencies.Int(i, 8)));
    }
    const PgResult settings = db.Query("SELECT name, value FROM settings ORDER BY name");
    for (int i = 0; i < settings.Rows(); ++i) {
        pgRows.push_back(settings.Text(i, 0) + "=" + settings.Text(i, 1));
    }
    EXPECT_EQ(pgRows, sqliteRows);
    // Three currencies and one setting. The fixed number also keeps two empty lists from passing
    // as equal.
    EXPECT_EQ(pgRows.size(), 4U);
}

TEST_F(PgSchemaTest, MigratingAgainChangesNothing) {
    Migrated();
    Migrated();
    EXPECT_EQ(PgSchema::Version(db), PgSchema::Latest());
    EXPECT_EQ(db.Query("SELECT count(*) FROM currencies").Int(0, 0), 3);
    // One row is recorded for each version applied, so a second run that recorded a version again
    // would raise the count above Latest().
    EXPECT_EQ(db.Query("SELECT count(*) FROM schema_migrations").Int(0, 0),
              static_cast<std::int64_t>(PgSchema::Latest()));
}

// Servers that start at once on an empty database: one applies each
// version, the others wait on the advisory lock and find it done.
TEST_F(PgSchemaTest, ServersStartingTogetherApplyEachVersionOnce) {
    constexpr int kServers = 6;
    std::vector<std::thread> servers;
    // One slot per thread, made before any thread starts: each thread writes only its own element,
    // so no lock is needed and nothing is moved meanwhile.
    std::vector<std::string> failures(kServers);
    for (int i = 0; i < kServers; ++i) {
        servers.emplace_back([&, i] {
            // An exception that left the thread's function would end the whole program, so it is
            // kept as text for the main thread to compare.
            try {
                PgConnection mine(database.address());
                PgSchema::Migrate(mine);
            } catch (const std::exception& error) {
                failures[i] = error.what();
            }
        });
    }
    for (auto& server : servers) {
        server.join();
    }
    EXPECT_EQ(failures, std::vector<std::string>(kServers));
    EXPECT_EQ(PgSchema::Version(db), PgSchema::Latest());
    // Seeding twice would show here, as would a server that stopped halfway.
    EXPECT_EQ(db.Query("SELECT count(*) FROM currencies").Int(0, 0), 3);
}

TEST_F(PgSchemaTest, ADatabaseNewerThanThisServerIsRefused) {
    Migrated();
    // A recorded version one past the last is all that marks a database as newer; its tables are
    // still the ones just migrated.
    db.Query("INSERT INTO schema_migrations (version) VALUES ($1)",
             {static_cast<std::int64_t>(PgSchema::Latest() + 1)});
    EXPECT_THROW(PgSchema::Migrate(db), PgError);
    EXPECT_EQ(PgSchema::Version(db), PgSchema::Latest() + 1);
}

TEST_F(PgSchemaTest, TheLedgerKeepsTotalsAndStaysAppendOnly) {
    Migrated();
    const std::int64_t user = AddUser("a@b.io", "CODE1");
    AddLedger(user, 700, "score");
    AddLedger(user, -200, "score");
    AddLedger(user, 1000, "referral");
    AddLedger(user, -50000, "withdrawal");
    const PgResult totals = db.Query("SELECT balance, earned FROM users WHERE id = $1", {user});
    // The balance adds up every kind of row and may go below zero: here it is -48500.
    EXPECT_EQ(totals.Int(0, 0), 700 - 200 + 1000 - 50000);
    // Only gains of kind 'score' count as earned. The -200 is a score row too but does not lower
    // it, and neither the referral nor the withdrawal touches it.
    EXPECT_EQ(totals.Int(0, 1), 700);
    // CASCADE keeps PostgreSQL from refusing the TRUNCATE merely because another table refers to
    // the ledger. The text is checked so that only the ledger's own refusal passes.
    for (const char* change :
         {"UPDATE ledger SET amount = 1", "DELETE FROM ledger", "TRUNCATE ledger CASCADE"}) {
        EXPECT_NE(FailureOf(change).find("ledger rows are never"), std::string::npos) << change;
    }
    EXPECT_EQ(db.Query("SELECT count(*) FROM ledger").Int(0, 0), 4);
}

TEST_F(PgSchemaTest, UniqueKeysAsSqliteHasThem) {
    Migrated();
    const std::int64_t user = AddUser("Some.One@Example.io", "CODE1");
    // The cases run in order on one database and accepted rows stay, so order matters: the first
    // 'S1' is accepted, and only because of it is the second refused.
    struct Case {
        const char* sql;
        bool refused;
    };
    const Case cases[] = {
        // e-mail addresses differ only in ASCII case: one player
        {"INSERT INTO users (email, referral_code, created_at) VALUES ('some.one@EXAMPLE.IO', "
         "'CODE2', 0)",
         true},
        // NOCASE folds ASCII only
        {"INSERT INTO users (email, referral_code, created_at) VALUES ('É@x.io', 'CODE3', 0)",
         false},
        {"INSERT INTO users (email, referral_code, created_at) VALUES ('é@x.io', 'CODE4', 0)",
         false},
        // referral codes are case-sensitive and unique
        {"INSERT INTO users (email, referral_code, created_at) VALUES ('c@x.io', 'CODE1', 0)",
         true},
        {"INSERT INTO users (email, referral_code, created_at) VALUES ('d@x.io', 'code1', 0)",
         false},
        // a ledger row's signature, where it has one, is unique; rows
        // without one are many
        {"INSERT INTO ledger (user_id, amount, kind, label, game_id, signature, created_at) "
         "SELECT min(id), 1, 'score', '', 5, 'S1', 0 FROM users",
         false},
        {"INSERT INTO ledger (user_id, amount, kind, label, game_id, signature, created_at) "
         "SELECT min(id), 1, 'score', '', 5, 'S1', 0 FROM users",
         true},
        {"INSERT INTO ledger (user_id, amount, kind, label, game_id, created_at) "
         "SELECT min(id), 1, 'score', '', 5, 0 FROM users",
         false},
        {"INSERT INTO ledger (user_id, amount, kind, label, game_id, created_at) "
         "SELECT min(id), 1, 'score', '', 5, 0 FROM users",
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!FailureOf(c.sql).empty(), c.refused) << c.sql;
    }
    db.Query("INSERT INTO signed_bodies VALUES ($1, 'sig', 0)", {user});
    // The third value differs, 1 against 0, and the row still conflicts, so that column is not
    // part of the key. No affected row is how a repeated signature shows without an error.
    EXPECT_EQ(
        db.Query("INSERT INTO signed_bodies VALUES ($1, 'sig', 1) ON CONFLICT DO NOTHING", {user})
            .Affected(),
        0);
    // The collation "C" makes lower() fold ASCII letters only, as NOCASE does. The cast gives the
    // parameter a type that can take a collation.
    EXPECT_TRUE(db.Query("SELECT 1 FROM users WHERE lower(email) = lower($1::text COLLATE \"C\")",
                         {"SOME.ONE@example.IO"})
                    .Rows() == 1);
}

// A database created under a language's collation still compares and
// sorts our text as SQLite does, byte by byte.
TEST(PgSchemaLocale, TextSortsByteByByteWhateverTheLocale) {
    const std::string admin = testing::PgTestDatabase::AdminAddress();
    const std::string name = "citydrive_icu_" + std::to_string(::getpid());
    PgConnection server(admin);
    // A run that was cut short may have left a database of this name, and CREATE DATABASE would
    // then fail.
    server.Exec("DROP DATABASE IF EXISTS " + name);
    // PostgreSQL allows a locale different from the template's only when copying template0.
    server.Exec("CREATE DATABASE " + name +
                " TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'en-US' LOCALE 'C'");
    {
        // Keeps the admin address up to its last slash and puts the new name after it. The
        // enclosing block ends this connection before the database is dropped.
        PgConnection db(admin.substr(0, admin.rfind('/') + 1) + name);
        PgSchema::Migrate(db);
        // Under en-US these would sort a, b, B, _.
        for (const char* email : {"b@x.io", "B@y.io", "a@x.io", "_@x.io"}) {
            db.Query("INSERT INTO users (email, referral_code, created_at) VALUES ($1, $1, 0)",
                     {email});
        }
        // By byte value 'B' is 0x42, '_' 0x5F, 'a' 0x61 and 'b' 0x62, which gives this order.
        EXPECT_EQ(db.Query("SELECT string_agg(email, ' ' ORDER BY email) FROM users").Text(0, 0),
                  "B@y.io _@x.io a@x.io b@x.io");
        EXPECT_EQ(db.Query("SELECT string_agg(email, ' ' ORDER BY email) FROM users "
                           "WHERE email > 'B@z'")
                      .Text(0, 0),
                  "_@x.io a@x.io b@x.io");
    }
    server.Exec("DROP DATABASE " + name + " WITH (FORCE)");
}

}  // namespace
}  // namespace citydrive::server
