#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "storage/PgPool.h"
#include "support/PgTestDatabase.h"
#include "support/TestThread.h"

namespace citydrive::server {
namespace {

std::int64_t BackendPid(PgConnection& db) { return db.Query("SELECT pg_backend_pid()").Int(0, 0); }

TEST(PgPoolTest, NeverOpensMoreThanItsSize) {
    testing::PgTestDatabase database;
    PgPool pool(database.address(), 3);
    std::atomic<std::int64_t> most{0};
    std::vector<citydrive::testing::TestThread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                const std::int64_t open = pool.Read([](PgConnection& db) {
                    return db
                        .Query(
                            "SELECT count(*) FROM pg_stat_activity "
                            "WHERE datname = current_database() AND backend_type = 'client "
                            "backend'")
                        .Int(0, 0);
                });
                std::int64_t seen = most.load();
                while (open > seen && !most.compare_exchange_weak(seen, open)) {
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.Join();
    }
    EXPECT_GE(most.load(), 1);
    EXPECT_LE(most.load(), 3);
}

TEST(PgPoolTest, AConnectionLeftInsideATransactionIsNotHandedOutAgain) {
    testing::PgTestDatabase database;
    PgPool pool(database.address(), 1);
    std::int64_t first = 0;
    {
        PgPool::Lease lease(pool);
        first = BackendPid(*lease);
        lease->Exec("BEGIN");
        lease->Exec("CREATE TABLE left_open (k TEXT)");
    }
    PgPool::Lease next(pool);
    EXPECT_NE(BackendPid(*next), first);
    EXPECT_TRUE(next->IsIdle());
    EXPECT_EQ(next->Query("SELECT to_regclass('left_open') IS NULL").Text(0, 0), "t");
}

TEST(PgPoolTest, ReusesAnIdleConnection) {
    testing::PgTestDatabase database;
    PgPool pool(database.address(), 2);
    const std::int64_t first = pool.Read(BackendPid);
    EXPECT_EQ(pool.Read(BackendPid), first);
    EXPECT_EQ(pool.Transaction(BackendPid), first);
}

TEST(PgPoolTest, AConnectionTheServerClosedIsReplacedBeforeATransaction) {
    testing::PgTestDatabase database;
    PgPool pool(database.address(), 1, std::chrono::milliseconds(0));
    const std::int64_t first = pool.Read(BackendPid);
    PgConnection admin(database.address());
    admin.Query("SELECT pg_terminate_backend($1)", {first});
    // The server's end goes away asynchronously; wait until it is gone.
    while (admin.Query("SELECT count(*) FROM pg_stat_activity WHERE pid = $1", {first}).Int(0, 0) !=
           0) {
        std::this_thread::yield();
    }
    const std::int64_t second = pool.Transaction(BackendPid);
    EXPECT_NE(second, first);
}

TEST(PgPoolTest, AFailedConnectFreesItsPlace) {
    PgPool pool("postgresql://nobody@127.0.0.1:1/none?connect_timeout=2", 1);
    EXPECT_THROW(pool.Read(BackendPid), PgError);
    EXPECT_THROW(pool.Read(BackendPid), PgError);  // not waiting for a place forever
}

}  // namespace
}  // namespace citydrive::server
