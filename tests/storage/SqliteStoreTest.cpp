/*
 * Checks SqliteStore on real files: the schema it creates, how it groups writes into commits, what
 * it refuses, and whether its copies and kept totals agree with the ledger. Callbacks given to
 * WriteSql and ReadSql get the connection to work on, while Write hands out StoreWrites. Tests of
 * concurrent writes use threads and the store's own counters of commits and queued writes. Where a
 * test reads or damages a file directly, the store that made it has been closed first. The last
 * tests work through Admin, which shares the store with the test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "StoreFolderTest.h"
#include "admin/Admin.h"
#include "storage/SqliteConnection.h"
#include "storage/SqliteError.h"
#include "storage/SqliteStore.h"

namespace citydrive::server::testing {
namespace {

class SqliteStoreTest : public StoreFolderTest {
  protected:
    // Gives the first column of the first row, so the query must yield a row, as COUNT and SUM do.
    static std::int64_t Count(SqliteStore& database, const std::string& sql) {
        return database.ReadSql([&](SqliteConnection& db) {
            auto row = db.Prepare(sql);
            row.Step();
            return row.Int(0);
        });
    }
    // Runs inside the caller's write, so the row is kept or undone together with the rest of that
    // callback.
    static void AddSetting(SqliteConnection& db, const std::string& name) {
        db.Prepare("INSERT INTO settings (name, value) VALUES (?, '1')").Bind(1, name).Run();
    }
    // The mask drops the file type from st_mode and leaves the nine permission bits, so the result
    // compares directly with 0600.
    static unsigned Mode(const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 0777U;
    }
};

// Every row `sql` gives, a line each, its values quoted as SQLite quotes them.
std::string Rows(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
        // The failure is already recorded, so the test fails even if two empty descriptions then
        // compare equal.
        return {};
    }
    std::string text;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(rows); ++column) {
            // The pointer is null for an SQL NULL. It is written without quotes, which keeps it
            // apart from the text 'NULL'.
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(rows, column));
            text += column == 0 ? "" : " | ";
            text += value == nullptr ? "NULL" : "'" + std::string(value) + "'";
        }
        text += "\n";
    }
    sqlite3_finalize(rows);
    return text;
}

// What a file says of its schema and holds: its version, its objects in
// their order, every table's columns, keys and indexes with theirs, and
// every row.
std::string Described(const std::filesystem::path& file) {
    SqliteConnection connection(file);
    sqlite3* db = connection.handle();
    std::string text =
        "version " + Rows(db, "PRAGMA user_version") +
        Rows(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY rowid");
    // The names are collected first and the statement is closed, so no read of the schema stays
    // open while the tables are gone through.
    std::vector<std::string> tables;
    {
        auto names = connection.Prepare(
            "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid");
        while (names.Step()) {
            tables.push_back(names.Text(0));
        }
    }
    for (const std::string& table : tables) {
        // table_xinfo also lists hidden and generated columns, which table_info leaves out.
        text += "table " + table + "\n" +
                Rows(db, "SELECT * FROM pragma_table_xinfo('" + table + "')") +
                Rows(db, "SELECT * FROM pragma_foreign_key_list('" + table + "')") +
                Rows(db, "SELECT * FROM \"" + table + "\"");
        // Sorted by name, so that the text does not depend on the order in which SQLite lists the
        // indexes.
        auto indexes = connection.Prepare("SELECT name FROM pragma_index_list(?) ORDER BY name");
        indexes.Bind(1, table);
        while (indexes.Step()) {
            text += Rows(db, "SELECT * FROM pragma_index_list('" + table + "') WHERE name = '" +
                                 indexes.Text(0) + "'") +
                    Rows(db, "SELECT * FROM pragma_index_xinfo('" + indexes.Text(0) + "')");
        }
    }
    return text;
}

// A new file is made at the last schema at once; it must be the file that
// migrating step by step makes, or new and upgraded servers would differ.
TEST_F(SqliteStoreTest, ANewFileIsTheFileThatMigratingStepByStepMakes) {
    const std::filesystem::path stepped = folder / "stepped.db";
    // Makes the file at schema 1. The temporary store is destroyed at the end of the statement, so
    // the file is closed before the next line opens it and migrates it the rest of the way.
    SqliteStore(stepped, 1);
    // The braces matter: with parentheses this would declare a variable named stepped instead of
    // opening the file.
    SqliteStore{stepped};
    SqliteStore{file};
    const std::string described = Described(file);
    EXPECT_EQ(described, Described(stepped));
    for (const auto& made : {file, stepped}) {
        SqliteConnection db(made);
        EXPECT_EQ(Rows(db.handle(), "PRAGMA integrity_check"), "'ok'\n") << made;
    }
    // Makes sure the descriptions hold a real schema; two empty ones would be equal as well.
    EXPECT_NE(described.find("table users\n"), std::string::npos) << described;
}

// Expired signatures are swept now and then, not with every post; one kept
// past the window meanwhile is still a replay.
TEST_F(SqliteStoreTest, ExpiredSignaturesAreSweptOnceTheWindowMovesOn) {
    SqliteStore database(file);
    const std::int64_t jo = database.Write([](StoreWrites& w) {
        NewUser user;
        user.email = "jo@example.com";
        user.referralCode = "AAAA";
        return w.AddUser(user).id;
    });
    // Gives true when the signature is new for the player and false when it is still kept, which
    // means a replay. Signatures signed before forgetBefore count as expired.
    const auto remember = [&](const std::string& signature, std::int64_t signedAt,
                              std::int64_t forgetBefore) {
        return database.Write([&](StoreWrites& w) {
            return w.RememberSignature(jo, signature, signedAt, forgetBefore);
        });
    };
    const std::int64_t minute = 60LL * 1000;
    EXPECT_TRUE(remember("a", 100, 0));
    EXPECT_TRUE(remember("b", 150, 0));
    EXPECT_FALSE(remember("a", 300, 200));  // expired, not swept yet
    // Still "a" and "b": the refused call added no row, and although both lie before 200, nothing
    // has been swept.
    EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM signed_bodies"), 2);
    // A minute on, with the limit at 60400, the sweep takes "a" (100) and "b" (150). Only "c",
    // signed at 60500, remains, and so "a" is accepted again below.
    EXPECT_TRUE(remember("c", minute + 500, minute + 400));
    EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM signed_bodies"), 1);
    EXPECT_TRUE(remember("a", minute + 500, minute + 400));
}

// Writes that queue while a commit is under way share the next commit; one
// that fails takes only its own changes back, and each caller hears of its
// own outcome only.
TEST_F(SqliteStoreTest, QueuedWritesShareOneCommitAndAFailedOneUndoesOnlyItself) {
    SqliteStore database(file);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstRunning{false};
    // Keeps the writer busy: its callback waits for the release, so the three writes started below
    // have to queue behind it.
    std::thread first([&] {
        database.WriteSql([&](SqliteConnection& db) {
            AddSetting(db, "first");
            // Set inside the callback, so the main thread goes on only once this write is really
            // under way.
            firstRunning = true;
            released.wait();
        });
    });
    while (!firstRunning) {
        std::this_thread::yield();
    }
    // Read while the first write is still uncommitted, so its commit is counted in the difference
    // below.
    const std::uint64_t commitsBefore = database.Commits();
    std::thread failing([&] {
        EXPECT_THROW(database.WriteSql([](SqliteConnection& db) {
            AddSetting(db, "failing");
            throw std::runtime_error("refused");
        }),
                     std::runtime_error);
    });
    std::thread second(
        [&] { database.WriteSql([](SqliteConnection& db) { AddSetting(db, "second"); }); });
    std::thread third([&] {
        const std::int64_t seen = database.WriteSql([](SqliteConnection& db) {
            AddSetting(db, "third");
            // The three may queue in any order. The failing row is unseen either way: its write
            // has not run yet, or its changes have already been taken back.
            auto row = db.Prepare("SELECT COUNT(*) FROM settings WHERE name = 'failing'");
            row.Step();
            return row.Int(0);
        });
        EXPECT_EQ(seen, 0);
    });
    // Releasing the first write before all three are queued could spread them over more commits
    // and make the count below depend on timing.
    while (database.QueuedWrites() < 3) {
        std::this_thread::yield();
    }
    release.set_value();
    for (std::thread* t : {&first, &failing, &second, &third}) {
        t->join();
    }
    // The first write's commit, then one commit for the three queued behind it.
    EXPECT_EQ(database.Commits(), commitsBefore + 2);
    EXPECT_EQ(
        Count(database, "SELECT COUNT(*) FROM settings WHERE name IN ('first', 'second', 'third')"),
        3);
    EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM settings WHERE name = 'failing'"), 0);
}

TEST_F(SqliteStoreTest, ManyConcurrentWritersAreAllCommitted) {
    SqliteStore database(file);
    constexpr int kThreads = 16;
    constexpr int kWritesEach = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kWritesEach; ++i) {
                database.WriteSql([&](SqliteConnection& db) {
                    // Thread and step make each name unique, from "0-0" to "15-24", and the dash
                    // lets the count below pick out these rows.
                    AddSetting(db, std::to_string(t) + "-" + std::to_string(i));
                });
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM settings WHERE name LIKE '%-%'"),
              kThreads * kWritesEach);
    // Only an upper bound, 401: how many writes share a commit depends on timing, and none need
    // to.
    EXPECT_LE(database.Commits(), static_cast<std::uint64_t>(kThreads * kWritesEach) + 1);
}

// Misuse that would deadlock or bypass the writer is refused.
TEST_F(SqliteStoreTest, AWriteInsideAWriteAndAWriteInAReadAreRefused) {
    SqliteStore database(file);
    // The inner call would wait for a writer that its own caller is holding, so it has to throw at
    // once.
    EXPECT_THROW(
        database.WriteSql([&](SqliteConnection&) { database.WriteSql([](SqliteConnection&) {}); }),
        std::logic_error);
    // Here SQLite itself refuses the insert, as the error type shows: a read callback gets a
    // connection that cannot write.
    EXPECT_THROW(database.ReadSql([](SqliteConnection& db) { AddSetting(db, "read"); }),
                 SqliteError);
    EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM settings WHERE name = 'read'"), 0);
    // Neither refusal may leave the store stuck or unusable.
    EXPECT_TRUE(database.Ping());
}

TEST_F(SqliteStoreTest, TheFilesAreTheOwnersOnly) {
    SqliteStore database(file);
    // The -wal and -shm files come into being with use, and SQLite normally removes them when the
    // last connection closes. Hence a write first, and a store that stays open during the checks.
    database.WriteSql([](SqliteConnection& db) { AddSetting(db, "x"); });
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const auto path = std::filesystem::path(file.string() + suffix);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(Mode(path), 0600U) << path;
    }
    const auto copy = folder / "copy.db";
    database.Backup(copy);
    EXPECT_EQ(Mode(copy), 0600U);
}

// A damaged file is refused at open, before a registration could write into it.
TEST_F(SqliteStoreTest, ADamagedDatabaseIsRefusedAtOpen) {
    {
        SqliteStore database(file);
        database.WriteSql([](SqliteConnection& db) {
            for (int i = 0; i < 2000; ++i) {
                db.Prepare("INSERT INTO users (email, referral_code, created_at) VALUES (?, ?, 0)")
                    .Bind(1, "p" + std::to_string(i) + "@example.com")
                    .Bind(2, "code" + std::to_string(i))
                    .Run();
            }
        });
    }
    // SQLite records where an index begins as a page number counted from 1. The connection is
    // closed again before the bytes are overwritten.
    const std::int64_t indexPage = [&] {
        SqliteConnection db(file);
        auto row =
            db.Prepare("SELECT rootpage FROM sqlite_schema WHERE name = 'users_by_referrer'");
        row.Step();
        return row.Int(0);
    }();
    {
        // The top page of an index: the file opens, and only a check finds it.
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        // Page n starts at byte (n - 1) * 4096, so page 5 would start at 16384. This holds for a
        // page size of 4096.
        bytes.seekp((indexPage - 1) * 4096);
        const std::string garbage(4096, '\xA5');
        bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    {
        // A plain connection still opens the file and reads another table. The refusal below
        // therefore comes from the store's own check at open, not from SQLite failing to read the
        // file.
        SqliteConnection stillOpens(file);
        stillOpens.Prepare("SELECT COUNT(*) FROM settings").Step();
    }
    try {
        SqliteStore reopened(file);
        FAIL() << "a damaged database was opened";
    } catch (const SqliteError& error) {
        // The wording is checked because another SqliteError, such as a failure to open the file,
        // must not pass for the damage being found.
        EXPECT_NE(std::string(error.what()).find("damaged"), std::string::npos) << error.what();
    }
}

// The copy is consistent while writes go on beside it: every player in it
// has the totals of its own ledger.
TEST_F(SqliteStoreTest, ABackupIsAConsistentCopyTakenWhileWritesGoOn) {
    auto database = std::make_shared<SqliteStore>(file);
    Admin admin(database, PasswordHasher::Cost::Minimum, ServerClock{});
    admin.CreateUser("jo@example.com", "Secret#123");
    std::atomic<bool> stop{false};
    // Grants without pause until told to stop, so that the backup is taken while ledger rows and
    // totals are changing.
    std::thread granting([&] {
        while (!stop) {
            admin.Grant("jo@example.com", 10);
        }
    });
    const auto copy = folder / "copy.db";
    admin.Backup(copy.string());
    stop = true;
    granting.join();
    // An existing file is not overwritten; the copy made above stays as it was.
    EXPECT_THROW(admin.Backup(copy.string()), std::invalid_argument);

    auto restored = std::make_shared<SqliteStore>(copy);
    Admin restoredAdmin(restored, PasswordHasher::Cost::Minimum, ServerClock{});
    EXPECT_TRUE(restoredAdmin.VerifyTotals().empty());
    // Jo is the only player, so the sum over the whole ledger must be her balance.
    EXPECT_EQ(restoredAdmin.Balance("jo@example.com"),
              Count(*restored, "SELECT COALESCE(SUM(amount), 0) FROM ledger"));
    // Grants could go on after the copy was taken, and each adds 10, so the live balance is equal
    // or higher.
    EXPECT_LE(restoredAdmin.Balance("jo@example.com"), admin.Balance("jo@example.com"));
}

// The kept totals move with every ledger row, whoever writes it; the ledger
// cannot be changed behind them; verify names any total that differs.
TEST_F(SqliteStoreTest, KeptTotalsFollowTheLedgerAndVerifyFindsADifference) {
    auto database = std::make_shared<SqliteStore>(file);
    Admin admin(database, PasswordHasher::Cost::Minimum, ServerClock{});
    admin.CreateUser("jo@example.com", "Secret#123");
    admin.CreateUser("al@example.com", "Secret#123");
    admin.Grant("jo@example.com", 500);
    admin.Grant("jo@example.com", -200);
    // Written in plain SQL, past Admin, to show that the database keeps the totals whoever adds
    // the row.
    database->WriteSql([](SqliteConnection& db) {
        db.Exec(
            "INSERT INTO ledger (user_id, amount, kind, label, game_id, created_at) "
            "SELECT id, 300, 'score', 'lvl1', 5, 0 FROM users WHERE email = 'al@example.com'");
        db.Exec(
            "INSERT INTO ledger (user_id, amount, kind, label, game_id, created_at) "
            "SELECT id, -100, 'score', 'car', 5, 0 FROM users WHERE email = 'al@example.com'");
    });
    EXPECT_EQ(admin.Balance("jo@example.com"), 300);
    EXPECT_EQ(admin.Balance("al@example.com"), 200);
    // Al earned 300: the -100 lowers the balance to 200 but not what was earned. Grants are not
    // earnings, so jo stays at 0.
    EXPECT_EQ(Count(*database, "SELECT earned FROM users WHERE email = 'al@example.com'"), 300);
    EXPECT_EQ(Count(*database, "SELECT earned FROM users WHERE email = 'jo@example.com'"), 0);
    EXPECT_TRUE(admin.VerifyTotals().empty());

    EXPECT_THROW(
        database->WriteSql([](SqliteConnection& db) { db.Exec("UPDATE ledger SET amount = 1"); }),
        SqliteError);
    EXPECT_THROW(database->WriteSql([](SqliteConnection& db) { db.Exec("DELETE FROM ledger"); }),
                 SqliteError);

    // The totals in users can be changed directly, which is how a difference is made here: jo's
    // balance becomes 307 and al's earned becomes 1.
    database->WriteSql([](SqliteConnection& db) {
        db.Exec("UPDATE users SET balance = balance + 7 WHERE email = 'jo@example.com'");
        db.Exec("UPDATE users SET earned = 1 WHERE email = 'al@example.com'");
    });
    const auto differences = admin.VerifyTotals();
    // One entry for each total that differs, not for each player. Jo's earned and al's balance
    // still match the ledger, so they are not listed.
    ASSERT_EQ(differences.size(), 2U);
    EXPECT_EQ(differences[0].email, "jo@example.com");
    EXPECT_EQ(differences[0].total, "balance");
    EXPECT_EQ(differences[0].kept, 307);
    EXPECT_EQ(differences[0].fromLedger, 300);
    EXPECT_EQ(differences[1].email, "al@example.com");
    EXPECT_EQ(differences[1].total, "earned");
    EXPECT_EQ(differences[1].kept, 1);
    EXPECT_EQ(differences[1].fromLedger, 300);
}

}  // namespace
}  // namespace citydrive::server::testing
