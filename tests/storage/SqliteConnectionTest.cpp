#include <gtest/gtest.h>

#include <string>

#include "StoreFolderTest.h"
#include "storage/SqliteConnection.h"
#include "storage/SqliteError.h"

namespace citydrive::server::testing {
namespace {

using SqliteConnectionTest = StoreFolderTest;

// A kept statement comes back as if freshly prepared: no value of its last
// use, no half-read rows, and a second use of the same text while the first
// is still open gets a statement of its own.
TEST_F(SqliteConnectionTest, AKeptStatementComesBackClearedAndIsNeverSharedWhileInUse) {
    SqliteConnection db(file);
    db.Exec("CREATE TABLE t (a INTEGER, b TEXT)");
    const std::string insert = "INSERT INTO t (a, b) VALUES (?, ?)";
    db.Prepare(insert).Bind(1, std::int64_t{1}).Bind(2, "one").Run();
    db.Prepare(insert).Bind(1, std::int64_t{2}).Run();  // b left unbound: NULL, not "one"
    db.Prepare(insert).Bind(1, std::int64_t{3}).Bind(2, "three").Run();

    const std::string select = "SELECT a, b FROM t ORDER BY a";
    {
        auto outer = db.Prepare(select);
        ASSERT_TRUE(outer.Step());
        EXPECT_EQ(outer.Int(0), 1);
        auto inner = db.Prepare(select);
        ASSERT_TRUE(inner.Step());
        EXPECT_EQ(inner.Int(0), 1);
        ASSERT_TRUE(outer.Step());
        EXPECT_EQ(outer.Int(0), 2);
        EXPECT_TRUE(outer.IsNull(1));
    }
    // Left after its first row above; starts again from the top.
    auto again = db.Prepare(select);
    ASSERT_TRUE(again.Step());
    EXPECT_EQ(again.Int(0), 1);
    EXPECT_EQ(again.Text(1), "one");
}

// A statement left after a failed step, or kept over a change of the
// schema, still runs correctly next time; one that does not compile is not
// kept.
TEST_F(SqliteConnectionTest, AKeptStatementSurvivesAFailedStepAndASchemaChange) {
    SqliteConnection db(file);
    db.Exec("CREATE TABLE t (a INTEGER PRIMARY KEY)");
    const std::string insert = "INSERT INTO t (a) VALUES (?)";
    db.Prepare(insert).Bind(1, std::int64_t{1}).Run();
    EXPECT_THROW(db.Prepare(insert).Bind(1, std::int64_t{1}).Run(), SqliteError);
    db.Prepare(insert).Bind(1, std::int64_t{2}).Run();
    // A text that does not compile is refused each time, never kept half-made.
    EXPECT_THROW(db.Prepare("SELEC a FROM t"), SqliteError);
    EXPECT_THROW(db.Prepare("SELEC a FROM t"), SqliteError);

    const std::string select = "SELECT * FROM t ORDER BY a";
    db.Prepare(select).Step();
    db.Exec("ALTER TABLE t ADD COLUMN b TEXT NOT NULL DEFAULT 'x'");
    {
        auto row = db.Prepare(select);
        ASSERT_TRUE(row.Step());
        EXPECT_EQ(row.Int(0), 1);
        EXPECT_EQ(row.Text(1), "x");
    }
    // A kept reader does not hold the table: it can be dropped.
    db.Exec("DROP TABLE t");
}

}  // namespace
}  // namespace citydrive::server::testing
