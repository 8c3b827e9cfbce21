#include <gtest/gtest.h>

#include "storage/SharedSql.h"

namespace citydrive::server {
namespace {

// SQLite runs a shared statement as written; PostgreSQL gets its `?`
// numbered in order, past one digit too.
TEST(SharedSqlTest, PostgresTextNumbersThePlaceholdersInOrder) {
    constexpr SharedSql none{"SELECT value FROM settings WHERE name = 'referral_reward'"};
    constexpr SharedSql two{"UPDATE users SET google_sub = ? WHERE id = ?"};
    constexpr SharedSql twelve{"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
    EXPECT_EQ(none.sqlite(), "SELECT value FROM settings WHERE name = 'referral_reward'");
    EXPECT_EQ(none.pg(), none.sqlite());
    EXPECT_EQ(two.sqlite(), "UPDATE users SET google_sub = ? WHERE id = ?");
    EXPECT_EQ(two.pg(), "UPDATE users SET google_sub = $1 WHERE id = $2");
    EXPECT_EQ(twelve.pg(), "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)");
}

}  // namespace
}  // namespace citydrive::server
