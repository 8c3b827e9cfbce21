#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "storage/PgConnection.h"
#include "storage/PgError.h"
#include "support/PgTestDatabase.h"

namespace citydrive::server {
namespace {

class PgConnectionTest : public ::testing::Test {
  protected:
    testing::PgTestDatabase database;
    PgConnection db{database.address()};
};

TEST_F(PgConnectionTest, ValuesTravelBesideTheStatementAndComeBackExactly) {
    db.Exec("CREATE TABLE t (i BIGINT, r DOUBLE PRECISION, s TEXT, b BYTEA)");
    struct Row {
        std::int64_t i;
        double r;
        std::string s;
    };
    const Row rows[] = {
        {std::numeric_limits<std::int64_t>::min(), 0.1, "it's \"quoted\"; DROP TABLE t; --"},
        {std::numeric_limits<std::int64_t>::max(), 1e18, "Grüße, 日本"},
        {0, 43000, ""},
        {-1, 1.0 / 3.0, "$1 stays text"},
    };
    for (const Row& row : rows) {
        db.Query("INSERT INTO t (i, r, s) VALUES ($1, $2, $3)", {row.i, row.r, row.s});
    }
    const PgResult read = db.Query("SELECT i, r, s FROM t ORDER BY i");
    ASSERT_EQ(read.Rows(), 4);
    std::vector<Row> sorted(std::begin(rows), std::end(rows));
    std::sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) { return a.i < b.i; });
    for (int i = 0; i < read.Rows(); ++i) {
        EXPECT_EQ(read.Int(i, 0), sorted[i].i);
        EXPECT_EQ(read.Real(i, 1), sorted[i].r);  // exact, not near
        EXPECT_EQ(read.Text(i, 2), sorted[i].s);
    }
    EXPECT_EQ(db.Query("SELECT count(*) FROM t").Int(0, 0), 4);
}

TEST_F(PgConnectionTest, NullAndBinaryValues) {
    db.Exec("CREATE TABLE t (s TEXT, b BYTEA)");
    const std::string bytes("\0\x01\xff'\\", 5);
    db.Query("INSERT INTO t VALUES ($1, $2)", {std::nullopt, PgParam::Binary(bytes)});
    const PgResult read = db.Query("SELECT s, length(b), b = $1 FROM t", {PgParam::Binary(bytes)});
    EXPECT_TRUE(read.IsNull(0, 0));
    EXPECT_FALSE(read.IsNull(0, 1));
    EXPECT_EQ(read.Int(0, 1), 5);
    EXPECT_EQ(read.Text(0, 2), "t");
    const std::optional<std::int64_t> none;
    EXPECT_TRUE(db.Query("SELECT $1::bigint IS NULL", {none}).Text(0, 0) == "t");
}

TEST_F(PgConnectionTest, AffectedRowsAreCounted) {
    db.Exec("CREATE TABLE t (k TEXT PRIMARY KEY)");
    EXPECT_EQ(db.Query("INSERT INTO t VALUES ('a'), ('b')").Affected(), 2);
    EXPECT_EQ(db.Query("INSERT INTO t VALUES ('a') ON CONFLICT DO NOTHING").Affected(), 0);
    EXPECT_EQ(db.Query("DELETE FROM t WHERE k = $1", {"b"}).Affected(), 1);
}

TEST_F(PgConnectionTest, FailuresCarryTheirSqlState) {
    db.Exec("CREATE TABLE t (k TEXT PRIMARY KEY, n BIGINT NOT NULL)");
    db.Query("INSERT INTO t VALUES ('a', 1)");
    struct Case {
        const char* sql;
        const char* state;
    };
    const Case cases[] = {
        {"INSERT INTO t VALUES ('a', 2)", "23505"},
        {"INSERT INTO t VALUES ('b', NULL)", "23502"},
        {"SELEC 1", "42601"},
        {"SELECT * FROM missing", "42P01"},
        {"SELECT 1 / 0", "22012"},
    };
    for (const Case& c : cases) {
        try {
            db.Exec(c.sql);
            ADD_FAILURE() << c.sql << " succeeded";
        } catch (const PgError& error) {
            EXPECT_EQ(error.sqlState(), c.state) << c.sql << ": " << error.what();
        }
    }
    try {
        db.Exec("INSERT INTO t VALUES ('a', 2)");
    } catch (const PgError& error) {
        EXPECT_TRUE(error.IsUniqueViolation());
        EXPECT_TRUE(error.IsConstraint());
        EXPECT_FALSE(error.IsRetryable());
    }
    EXPECT_TRUE(db.IsIdle());
}

// A statement prepared at its first call answers each later one with that
// call's values, also after a call of it failed; one that cannot be prepared
// fails with its own state every time, not as a statement that is missing.
TEST_F(PgConnectionTest, PreparedStatementsAnswerEachCallWithItsOwnValues) {
    db.Exec("CREATE TABLE t (k TEXT PRIMARY KEY, n BIGINT NOT NULL)");
    const auto add = [&](const std::string& k, std::optional<std::int64_t> n) {
        return db.Prepared("add", "INSERT INTO t VALUES ($1, $2) RETURNING n * 2", {k, n});
    };
    EXPECT_EQ(add("a", 1).Int(0, 0), 2);
    EXPECT_EQ(add("b", 20).Int(0, 0), 40);
    const struct {
        const char* key;
        std::optional<std::int64_t> n;
        const char* state;
    } refused[] = {{"a", 3, "23505"}, {"c", std::nullopt, "23502"}};
    for (const auto& c : refused) {
        try {
            add(c.key, c.n);
            ADD_FAILURE() << c.key << " was added";
        } catch (const PgError& error) {
            EXPECT_EQ(error.sqlState(), c.state) << error.what();
        }
    }
    EXPECT_EQ(add("c", 5).Int(0, 0), 10);
    for (int call = 0; call < 2; ++call) {
        try {
            db.Prepared("broken", "SELECT * FROM missing WHERE k = $1", {"a"});
            ADD_FAILURE() << "a statement on a missing table ran";
        } catch (const PgError& error) {
            EXPECT_EQ(error.sqlState(), "42P01") << call << ": " << error.what();
        }
    }
    EXPECT_EQ(db.Query("SELECT sum(n) FROM t").Int(0, 0), 26);
    EXPECT_TRUE(db.IsIdle());
}

TEST_F(PgConnectionTest, TextWithANulCharacterIsRefusedRatherThanCut) {
    db.Exec("CREATE TABLE t (s TEXT)");
    EXPECT_THROW(db.Query("INSERT INTO t VALUES ($1)", {std::string("ab\0cd", 5)}), PgError);
    EXPECT_EQ(db.Query("SELECT count(*) FROM t").Int(0, 0), 0);
}

// The server answers "busy, try again" for what may pass in a moment, and a
// plain failure otherwise.
TEST(PgErrorTest, LostRacesAndAnUnreachableServerCountAsBusy) {
    const struct {
        const char* state;
        bool busy;
        bool retried;
    } cases[] = {
        {"40001", true, true},   {"40P01", true, true},   {"08006", true, false},
        {"08001", true, false},  {"53300", true, false},  {"57P01", true, false},
        {"55P03", true, false},  {"23505", false, false}, {"42601", false, false},
        {"22021", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        const PgError error("x", c.state);
        EXPECT_EQ(error.busy(), c.busy) << c.state;
        EXPECT_EQ(error.IsRetryable(), c.retried) << c.state;
    }
}

TEST(PgConnectionAddress, OnlyPostgresqlAddressesAndNoPasswordInTheError) {
    EXPECT_THROW(PgConnection("/var/lib/citydrive/server.db"), PgError);
    try {
        // Port 1 on loopback refuses at once.
        PgConnection("postgresql://someone:s3cret@127.0.0.1:1/db?connect_timeout=2");
        ADD_FAILURE() << "connected to port 1";
    } catch (const PgError& error) {
        const std::string what = error.what();
        EXPECT_EQ(what.find("s3cret"), std::string::npos) << what;
        EXPECT_NE(what.find("127.0.0.1:1"), std::string::npos) << what;
    }
}

TEST(PgConnectionAddress, RedactedBlanksPasswords) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://u:pw@h:5432/db", "postgresql://u:***@h:5432/db"},
        {"postgresql://u@h/db", "postgresql://u@h/db"},
        {"postgresql://h:5432/db", "postgresql://h:5432/db"},
        {"postgresql://u@h/db?password=pw&sslmode=require",
         "postgresql://u@h/db?password=***&sslmode=require"},
        {"postgresql://u:a@b@h/db", "postgresql://u:***@h/db"},
    };
    for (const auto& [address, redacted] : cases) {
        EXPECT_EQ(PgConnection::Redacted(address), redacted) << address;
    }
}

TEST_F(PgConnectionTest, CommitsWaitForTheDiskWhateverTheDatabaseSays) {
    const std::pair<const char*, const char*> cases[] = {
        {"off", "on"}, {"local", "on"}, {"on", "on"}, {"remote_apply", "remote_apply"}};
    for (const auto& [configured, used] : cases) {
        db.Exec("ALTER DATABASE " + database.name() + " SET synchronous_commit = " + configured);
        PgConnection fresh(database.address());
        EXPECT_EQ(fresh.Query("SHOW synchronous_commit").Text(0, 0), used) << configured;
    }
}

}  // namespace
}  // namespace citydrive::server
