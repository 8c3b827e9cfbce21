#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "StoreFolderTest.h"
#include "storage/OpenStore.h"
#include "storage/SqliteError.h"
#include "support/PgTestDatabase.h"
#include "support/StoreKinds.h"

// What the rules rely on from any store, tried on each store OpenStore
// opens: for a file and for a postgresql:// address.
namespace citydrive::server::testing {
namespace {

class StoreContractTest : public StoreFolderTest,
                          public ::testing::WithParamInterface<citydrive::testing::StoreKind> {
  protected:
    void SetUp() override {
        StoreFolderTest::SetUp();
        address = NewAddress("citydrive-server.db");
        store = OpenStore(address);
    }
    void TearDown() override {
        store.reset();
        StoreFolderTest::TearDown();
    }
    // A place no store is at yet: a file in the folder, or a fresh database.
    std::string NewAddress(const std::string& fileName) {
        if (GetParam() == citydrive::testing::StoreKind::Sqlite) {
            return (folder / fileName).string();
        }
        databases.push_back(std::make_unique<citydrive::testing::PgTestDatabase>());
        return databases.back()->address();
    }

    static NewUser User(const std::string& email, const std::string& code) {
        return {email, std::string("hash"), "", code, std::nullopt, 1};
    }

    std::vector<std::unique_ptr<citydrive::testing::PgTestDatabase>> databases;
    std::string address;
    std::shared_ptr<Store> store;
};

TEST_P(StoreContractTest, OpenStoreCreatesTheStoreThatStoreExistsThenFinds) {
    const std::string other = NewAddress("other.db");
    EXPECT_FALSE(StoreExists(other));
    const auto opened = OpenStore(other);
    EXPECT_TRUE(StoreExists(other));
    EXPECT_TRUE(opened->Ping());
    EXPECT_EQ(opened->Describe(), other);
}

// A clash is an answer the rules act on, not an exception, and it leaves the
// rest of the unit of work standing.
TEST_P(StoreContractTest, AUserClashIsReportedAndTheUnitGoesOn) {
    ASSERT_EQ(store->Write([](StoreWrites& w) { return w.AddUser(User("jo@example.com", "AAAA")); })
                  .clash,
              UserClash::None);
    const struct {
        const char* name;
        const char* email;
        const char* code;
        UserClash clash;
    } cases[] = {
        {"same e-mail in other case", "JO@Example.COM", "BBBB", UserClash::Email},
        {"same referral code", "al@example.com", "AAAA", UserClash::ReferralCode},
        {"neither", "al@example.com", "CCCC", UserClash::None},
    };
    for (const auto& c : cases) {
        const std::int64_t usersBefore = store->Read([](StoreReads& r) { return r.CountUsers(); });
        const auto [added, notified] = store->Write([&](StoreWrites& w) {
            const AddedUser user = w.AddUser(User(c.email, c.code));
            // The unit goes on after the clash and commits what follows.
            const std::int64_t anyone = *w.FindUserIdByEmail("jo@example.com");
            return std::pair{user, w.AddNotification(anyone, c.name, "", 1)};
        });
        EXPECT_EQ(added.clash, c.clash) << c.name;
        EXPECT_EQ(added.id != 0, c.clash == UserClash::None) << c.name;
        EXPECT_EQ(store->Read([](StoreReads& r) { return r.CountUsers(); }),
                  usersBefore + (c.clash == UserClash::None ? 1 : 0))
            << c.name;
        EXPECT_GT(notified, 0) << c.name;
    }
    const auto jo = store->Read([](StoreReads& r) { return r.FindUserByEmail("Jo@Example.com"); });
    ASSERT_TRUE(jo.has_value());
    EXPECT_EQ(jo->email, "jo@example.com");
    EXPECT_EQ(jo->referralCode, "AAAA");
    EXPECT_EQ(store->Read([](StoreReads& r) { return r.NotificationsOf(r.UserIds()[0]); }).size(),
              std::size(cases));
}

// A replay is a player's own signature seen again, however old; kept
// signatures go only once they are swept.
TEST_P(StoreContractTest, ASignatureIsRememberedPerPlayerUntilSwept) {
    const auto [jo, al] = store->Write([](StoreWrites& w) {
        return std::pair{w.AddUser(User("jo@example.com", "AAAA")).id,
                         w.AddUser(User("al@example.com", "BBBB")).id};
    });
    const auto remember = [&](std::int64_t user, const std::string& signature,
                              std::int64_t signedAt, std::int64_t forgetBefore) {
        return store->Write([&](StoreWrites& w) {
            return w.RememberSignature(user, signature, signedAt, forgetBefore);
        });
    };
    const std::int64_t hour = 3600LL * 1000;
    EXPECT_TRUE(remember(jo, "sig", 100, 0));
    EXPECT_FALSE(remember(jo, "sig", 100, 0));
    EXPECT_TRUE(remember(al, "sig", 100, 0));
    EXPECT_TRUE(remember(jo, "new", 2 * hour, hour));
    EXPECT_TRUE(remember(jo, "sig", 100, hour));
}

struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The work's own exception comes back as itself, and only its unit is undone.
TEST_P(StoreContractTest, AFailedUnitIsUndoneAndItsExceptionRethrown) {
    store->Write([](StoreWrites& w) { w.AddUser(User("jo@example.com", "AAAA")); });
    EXPECT_THROW(store->Write([](StoreWrites& w) {
        const std::int64_t jo = *w.FindUserIdByEmail("jo@example.com");
        w.AddLedgerRow({jo, 500, LedgerKind::Grant, "g", 5, std::nullopt, 1});
        EXPECT_EQ(w.BalanceForUpdate(jo), 500);  // its own write, seen inside
        throw Refused("no");
    }),
                 Refused);
    const auto [balance, differences] = store->Read([](StoreReads& r) {
        return std::pair{r.Balance(*r.FindUserIdByEmail("jo@example.com")), r.VerifyTotals()};
    });
    EXPECT_EQ(balance, 0);
    EXPECT_TRUE(differences.empty());
    const std::uint64_t commits = store->Commits();
    store->Write([](StoreWrites& w) { w.SetReferralRewardPoints(7); });
    EXPECT_EQ(store->Read([](StoreReads& r) { return r.ReferralRewardPoints(); }), 7);
    EXPECT_EQ(store->Commits(), commits + 1);
}

CITYDRIVE_ON_EACH_STORE(StoreContractTest);

// The server answers "busy, try again" for a store that is locked, by the
// primary code under any extended one, and a plain failure otherwise.
TEST(SqliteErrorTest, OnlyLockedDatabasesCountAsBusy) {
    const struct {
        int code;
        bool busy;
    } cases[] = {
        {SQLITE_BUSY, true},
        {SQLITE_BUSY_SNAPSHOT, true},
        {SQLITE_LOCKED, true},
        {SQLITE_LOCKED_SHAREDCACHE, true},
        {SQLITE_CONSTRAINT, false},
        {SQLITE_CONSTRAINT_UNIQUE, false},
        {SQLITE_IOERR_FSYNC, false},
        {SQLITE_CORRUPT, false},
        {0, false},
    };
    for (const auto& c : cases) {
        const SqliteError error("x", c.code);
        EXPECT_EQ(error.busy(), c.busy) << c.code;
        const StorageError& asStore = error;
        EXPECT_EQ(asStore.busy(), c.busy) << c.code;
    }
}

}  // namespace
}  // namespace citydrive::server::testing
