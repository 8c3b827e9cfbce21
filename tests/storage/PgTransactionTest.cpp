/*
 * Checks how PgTransaction::Run commits, rolls back and repeats a unit of work, given as a
 * function on the connection. The first tests throw chosen SQLSTATE codes from inside the unit and
 * count the attempts; the last two let threads, each with its own connection, compete for the rows
 * of the counter table. Since a unit may run more than once, the tests look both at what the
 * tables hold afterwards and at how often the unit ran.
 */
#include <gtest/gtest.h>

#include <vector>

#include "storage/PgTransaction.h"
#include "support/PgTestDatabase.h"
#include "support/TestThread.h"

namespace citydrive::server {
namespace {

class PgTransactionTest : public ::testing::Test {
  protected:
    // The table rows has no key, so every insert that survives adds to the count, and a failed
    // attempt that was not rolled back would show.
    void SetUp() override {
        db.Exec("CREATE TABLE counter (id BIGINT PRIMARY KEY, n BIGINT NOT NULL)");
        db.Exec("INSERT INTO counter VALUES (1, 0), (2, 0)");
        db.Exec("CREATE TABLE rows (k TEXT)");
    }
    std::int64_t Count(const char* table) {
        return db.Query(std::string("SELECT count(*) FROM ") + table).Int(0, 0);
    }

    testing::PgTestDatabase database;
    PgConnection db{database.address()};
};

TEST_F(PgTransactionTest, CommitsAndReturnsTheResult) {
    const std::int64_t n = PgTransaction::Run(db, [](PgConnection& tx) {
        tx.Exec("INSERT INTO rows VALUES ('a')");
        return tx.Query("UPDATE counter SET n = n + 5 WHERE id = 1 RETURNING n").Int(0, 0);
    });
    EXPECT_EQ(n, 5);
    // A second connection sees only committed data, so this proves the commit where reading
    // through db could not.
    PgConnection other(database.address());
    EXPECT_EQ(other.Query("SELECT count(*) FROM rows").Int(0, 0), 1);
    EXPECT_TRUE(db.IsIdle());
}

// A lost race is retried as a whole: the failed attempt leaves nothing
// behind, and the unit runs until it commits.
TEST_F(PgTransactionTest, ALostRaceRunsTheWholeUnitAgain) {
    for (const char* state : {"40001", "40P01"}) {
        int attempts = 0;
        PgTransaction::Run(db, [&](PgConnection& tx) {
            tx.Exec("INSERT INTO rows VALUES ('x')");
            // Attempts 1 and 2 throw after their insert, and attempt 3 commits. Two states
            // therefore leave two rows; without the rollback there would be six.
            if (++attempts < 3) {
                throw PgError("lost a race", state);
            }
        });
        EXPECT_EQ(attempts, 3) << state;
    }
    EXPECT_EQ(Count("rows"), 2);
}

TEST_F(PgTransactionTest, RetriesAreBoundedAndOtherFailuresAreNotRetried) {
    struct Case {
        const char* state;
        int expectedAttempts;
    };
    // The limit of 4 counts attempts, the first one included: 40001 runs four times, and then its
    // last error reaches the caller. 23505 is a unique violation, which would fail the same way
    // again, so it runs once, as does an error without a state.
    for (const Case& c : {Case{"40001", 4}, Case{"23505", 1}, Case{"", 1}}) {
        int attempts = 0;
        try {
            PgTransaction::Run(
                db,
                [&](PgConnection& tx) {
                    ++attempts;
                    tx.Exec("INSERT INTO rows VALUES ('x')");
                    throw PgError("refused", c.state);
                },
                4);
            ADD_FAILURE() << "committed";
        } catch (const PgError& error) {
            EXPECT_EQ(error.sqlState(), c.state);
        }
        EXPECT_EQ(attempts, c.expectedAttempts) << c.state;
    }
    // An exception that is not a PgError must roll back as well and come out with its own type.
    EXPECT_THROW(PgTransaction::Run(db,
                                    [](PgConnection& tx) {
                                        tx.Exec("INSERT INTO rows VALUES ('x')");
                                        throw std::runtime_error("a rule refused");
                                    }),
                 std::runtime_error);
    EXPECT_EQ(Count("rows"), 0);
    EXPECT_TRUE(db.IsIdle());
}

// Read, then write what was read, as the rules do: the row lock taken by the
// read makes concurrent units wait for each other instead of losing each
// other's increments, however busy the machine is.
TEST_F(PgTransactionTest, ReadModifyWriteUnderARowLockLosesNoIncrement) {
    constexpr int kThreads = 6;
    constexpr int kEach = 40;
    std::vector<testing::TestThread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            PgConnection mine(database.address());
            for (int i = 0; i < kEach; ++i) {
                PgTransaction::Run(mine, [](PgConnection& tx) {
                    // Without FOR UPDATE two units could both read 7 and both write 8, and one
                    // increment would be gone. With it the second waits for the first to commit
                    // and then reads 8.
                    const std::int64_t n =
                        tx.Query("SELECT n FROM counter WHERE id = 1 FOR UPDATE").Int(0, 0);
                    tx.Query("UPDATE counter SET n = $1 WHERE id = 1", {n + 1});
                });
            }
        });
    }
    for (auto& thread : threads) {
        thread.Join();
    }
    EXPECT_EQ(db.Query("SELECT n FROM counter WHERE id = 1").Int(0, 0), kThreads * kEach);
}

// Two units that lock the same rows in opposite order deadlock; the server
// ends one, which runs again and commits.
TEST_F(PgTransactionTest, ADeadlockEndsInBothUnitsCommitted) {
    constexpr int kRounds = 20;
    // Each round adds one to both rows, in the order given, within one transaction.
    const auto crosswise = [&](std::int64_t first, std::int64_t second) {
        PgConnection mine(database.address());
        mine.Exec("SET deadlock_timeout = '10ms'");  // found sooner, same outcome
        for (int i = 0; i < kRounds; ++i) {
            PgTransaction::Run(mine, [&](PgConnection& tx) {
                tx.Query("UPDATE counter SET n = n + 1 WHERE id = $1", {first});
                // Holds the first row's lock long enough for the other thread to take its own
                // first row, which makes the deadlock likely.
                tx.Query("SELECT pg_sleep(0.002)");
                tx.Query("UPDATE counter SET n = n + 1 WHERE id = $1", {second});
            });
        }
    };
    testing::TestThread a([&] { crosswise(1, 2); });
    testing::TestThread b([&] { crosswise(2, 1); });
    a.Join();
    b.Join();
    const PgResult totals = db.Query("SELECT n FROM counter ORDER BY id");
    // Two threads of 20 rounds give 40 on each row. A unit applied by half, or applied twice after
    // its retry, would give another number.
    EXPECT_EQ(totals.Int(0, 0), 2 * kRounds);
    EXPECT_EQ(totals.Int(1, 0), 2 * kRounds);
}

}  // namespace
}  // namespace citydrive::server
