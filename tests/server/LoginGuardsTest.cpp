#include <algorithm>
#include <atomic>

#include "ServerTest.h"
#include "limits/HashGate.h"
#include "limits/LoginBackoff.h"
#include "limits/RateLimiter.h"
#include "rules/Accounts.h"
#include "rules/ApiError.h"
#include "storage/OpenStore.h"
#include "storage/StoreFolderTest.h"
#include "support/TestThread.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

class LoginGuardsTest : public ServerTest {
  protected:
    void SetUp() override {
        limits.loginFailuresPerAccount = 3;
        limits.loginFailuresPerAddress = 6;
        limits.loginBackoffSeconds = 60;
        limits.loginBackoffMaxSeconds = 600;
        limits.registrationsPerAddressPerHour = 3;
        limits.takenEmailAnswersPerAddressPerHour = 25;
        ServerTest::SetUp();
    }
    Reply Login(const std::string& email, const std::string& password) {
        return client->Post("/user/login", Json{{"email", email}, {"password", password}}.dump());
    }
    Reply Register(const std::string& email) {
        return client->Post(
            "/user/register",
            Json{{"email", email}, {"password", "Secret#123"}, {"referred_by", ""}}.dump());
    }
};

// Past the free failures each wrong guess makes the account wait, doubling;
// while it waits even the right password is answered 429, with a body of
// no length the game classifies; once the wait is over it works again.
TEST_P(LoginGuardsTest, RepeatedFailuresMakeTheAccountWait) {
    client->Register("jo@example.com");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Login("jo@example.com", "Wrong#123").status, 401) << i;
    }
    const Reply waiting = Login("jo@example.com", "Secret#123");
    EXPECT_EQ(waiting.status, 429) << waiting.body;
    EXPECT_FALSE(ApiError::IsClassifiedLength(waiting.body.size())) << waiting.body;
    EXPECT_EQ(waiting.Json()["code"], 429);
    clock.Advance(std::chrono::seconds(61));
    EXPECT_EQ(Login("jo@example.com", "Wrong#123").status, 401);
    clock.Advance(std::chrono::seconds(61));
    EXPECT_EQ(Login("jo@example.com", "Secret#123").status, 429) << "the second wait doubles";
    clock.Advance(std::chrono::seconds(60));
    EXPECT_EQ(Login("jo@example.com", "Secret#123").status, 200);
    // A success clears the account's count.
    EXPECT_EQ(Login("jo@example.com", "Wrong#123").status, 401);
    EXPECT_EQ(Login("jo@example.com", "Secret#123").status, 200);
}

// Guesses spread over many accounts, known or not, still come from one address.
TEST_P(LoginGuardsTest, RepeatedFailuresFromOneAddressMakeItWait) {
    client->Register("jo@example.com");
    for (int i = 0; i < 7; ++i) {
        const Reply reply = Login("guess" + std::to_string(i) + "@example.com", "Secret#123");
        EXPECT_EQ(reply.status, 404) << reply.body;
    }
    EXPECT_EQ(Login("jo@example.com", "Secret#123").status, 429);
    clock.Advance(std::chrono::seconds(61));
    EXPECT_EQ(Login("jo@example.com", "Secret#123").status, 200);
}

// A registration of a taken or malformed e-mail is refused before the slow
// hash, so it spends none of the address's registrations either.
TEST_P(LoginGuardsTest, CheapRefusalsComeBeforeTheHashAndTheRegistrationLimit) {
    ASSERT_EQ(Register("jo@example.com").status, 200);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Register("jo@example.com").body.size(), 44u);
        EXPECT_EQ(Register("JO@example.com").body.size(), 44u);
        EXPECT_EQ(Register("jo.example.com").body.size(), 77u);
    }
    EXPECT_EQ(Register("al@example.com").status, 200);
    EXPECT_EQ(Register("bo@example.com").status, 200);
    EXPECT_EQ(Register("cy@example.com").status, 429);
}

// Past its answers about taken e-mails, or past its registrations, an
// address hears the same of a taken e-mail as of a free one.
TEST_P(LoginGuardsTest, AtTheLimitsTakenAndFreeEmailsAreAnsweredAlike) {
    ASSERT_EQ(Register("jo@example.com").status, 200);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(Register("jo@example.com").status, 409) << i;
    }
    const Reply taken = Register("jo@example.com");
    EXPECT_EQ(taken.status, 429);
    EXPECT_EQ(Register("al@example.com").status, 200);
    EXPECT_EQ(Register("bo@example.com").status, 200);
    const Reply free = Register("cy@example.com");
    EXPECT_EQ(free.status, 429);
    EXPECT_EQ(Register("jo@example.com").body, free.body);
    EXPECT_EQ(taken.body, free.body);
    clock.Advance(std::chrono::hours(1));
    EXPECT_EQ(Register("jo@example.com").status, 409);
}

TEST_P(LoginGuardsTest, PasswordResetsAreLimitedPerEmailAndPerAddress) {
    client->Register("jo@example.com");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client->Post("/user/forget", Json{{"email", "jo@example.com"}}.dump()).status,
                  200)
            << i;
    }
    const Reply refused = client->Post("/user/forget", Json{{"email", "jo@example.com"}}.dump());
    EXPECT_EQ(refused.status, 429);
    EXPECT_FALSE(ApiError::IsClassifiedLength(refused.body.size())) << refused.body;
    clock.Advance(std::chrono::hours(1));
    EXPECT_EQ(client->Post("/user/forget", Json{{"email", "jo@example.com"}}.dump()).status, 200);
}

// Ids are never handed out again, so a deleted player's token cannot read
// the inbox of whoever registers next.
TEST_P(LoginGuardsTest, UserIdsAreNeverReused) {
    client->Register("first@example.com");
    const std::string gone = client->Register("gone@example.com");
    const std::int64_t goneId = server->admin().ListUsers().back().id;
    for (const char* table : {"notifications", "ledger", "signed_bodies"}) {
        SqlRun(std::string("DELETE FROM ") + table + " WHERE user_id = " + std::to_string(goneId));
    }
    SqlRun("DELETE FROM users WHERE id = " + std::to_string(goneId));
    client->Register("next@example.com");
    EXPECT_GT(server->admin().ListUsers().back().id, goneId);
    EXPECT_EQ(client->Get("/user/notifications", gone).status, 401);
}

TEST_P(LoginGuardsTest, RevokingLoginsEndsEveryTokenOfThePlayerOnly) {
    const std::string first = client->Register("jo@example.com");
    const std::string second = Login("jo@example.com", "Secret#123").Json()["token"];
    const std::string other = client->Register("al@example.com");
    server->admin().RevokeLogins("jo@example.com");
    EXPECT_EQ(client->Get("/user/notifications", first).status, 401);
    EXPECT_EQ(client->Get("/user/notifications", second).status, 401);
    EXPECT_EQ(client->Get("/user/notifications", other).status, 200);
    const std::string fresh = Login("jo@example.com", "Secret#123").Json()["token"];
    EXPECT_EQ(client->Get("/user/notifications", fresh).status, 200);
}

// Guesses sent at once are counted as they arrive, before any is checked:
// of a burst of 64 wrong passwords only the free failures and the one that
// starts the wait are checked, and the right password finds the wait.
TEST_P(LoginGuardsTest, AGuessBurstIsCheckedOnlyUpToTheWait) {
    client->Register("jo@example.com");
    std::vector<int> statuses(64);
    {
        std::vector<citydrive::testing::TestThread> guessers;
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            guessers.emplace_back([&, i] {
                statuses[i] = Login("jo@example.com", "Guess#" + std::to_string(i)).status;
            });
        }
    }
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 4);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 60);
    EXPECT_EQ(Login("jo@example.com", "Secret#123").status, 429);
}

// The rules themselves, with client addresses of the test's choosing, one
// hash slot that no request waits for, and the embedded file store.
class LoginFloodTest : public StoreFolderTest {
  protected:
    void SetUp() override {
        StoreFolderTest::SetUp();
        ServerLimits limits;
        limits.concurrentPasswordHashes = 1;
        limits.passwordHashWaitSeconds = 0;
        context = std::make_unique<ServerContext>(
            OpenStore(file.string()), std::string(30, 'p'), std::string(32, 't'), "", "",
            PasswordHasher::Cost::Minimum, clock.AsServerClock(), limits);
        accounts = std::make_unique<Accounts>(*context);
    }
    // The status of a login's answer.
    int Login(const std::string& email, const std::string& password, const char* address) {
        try {
            accounts->Login(Json{{"email", email}, {"password", password}}.dump(), address);
            return 200;
        } catch (const ApiError& error) {
            return error.status();
        }
    }

    ManualClock clock;
    std::unique_ptr<ServerContext> context;
    std::unique_ptr<Accounts> accounts;
};

// Empty passwords cost no hash and count as failures: a flood of them from
// one address meets the wait, and meanwhile the logins of another address
// find the one hash slot free every time.
TEST_F(LoginFloodTest, EmptyPasswordsCostNoHashAndCount) {
    accounts->Register(
        Json{{"email", "jo@example.com"}, {"password", "Secret#123"}, {"referred_by", ""}}.dump(),
        "10.0.0.2");
    std::atomic<int> waited{0};
    std::atomic<int> other{0};
    std::atomic<bool> flooding{true};
    std::vector<citydrive::testing::TestThread> flood;
    for (int t = 0; t < 8; ++t) {
        flood.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const int status =
                    Login("x" + std::to_string(t * 100 + i) + "@example.com", "", "10.0.0.1");
                waited += status == 429;
                other += status != 429 && status != 404;
            }
        });
    }
    citydrive::testing::TestThread watcher([&] {
        for (auto& thread : flood) {
            thread.Join();
        }
        flooding = false;
    });
    int logins = 0;
    for (; flooding || logins < 20; ++logins) {
        ASSERT_EQ(Login("jo@example.com", "Secret#123", "10.0.0.2"), 200) << logins;
    }
    watcher.Join();
    EXPECT_EQ(waited, 200 - context->limits.loginFailuresPerAddress - 1);
    EXPECT_EQ(other, 0);
}

TEST(RateLimiterTest, CountsEachKeyInItsOwnWindow) {
    RateLimiter limiter(2, 1000);
    EXPECT_TRUE(limiter.TryTake("a", 0));
    EXPECT_TRUE(limiter.TryTake("a", 10));
    EXPECT_FALSE(limiter.TryTake("a", 999));
    EXPECT_TRUE(limiter.TryTake("b", 999));
    EXPECT_TRUE(limiter.TryTake("a", 1000));
}

TEST(RateLimiterTest, StaysWithinItsKeysWhateverTheNumberOfKeys) {
    RateLimiter limiter(1, 1000, 4);
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(limiter.TryTake("k" + std::to_string(i), i));
    }
    // The newest keys are still counted.
    EXPECT_FALSE(limiter.TryTake("k99", 100));
}

// One address holds no more than its share of the slots; another address
// finds the rest free.
TEST(HashGateTest, OneAddressHoldsNoMoreThanItsShare) {
    HashGate gate(3, 2, std::chrono::milliseconds(0));
    const HashGate::Slot first(gate, "10.0.0.1");
    const HashGate::Slot second(gate, "10.0.0.1");
    EXPECT_TRUE(first.acquired() && second.acquired());
    EXPECT_FALSE(HashGate::Slot(gate, "10.0.0.1").acquired());
    EXPECT_TRUE(HashGate::Slot(gate, "10.0.0.2").acquired());
}

// A reserved attempt counts as a failure at once; forgiven, it leaves the
// key as it found it, wait included.
TEST(LoginBackoffTest, AReservedAttemptCountsUntilForgiven) {
    LoginBackoff backoff(1, 1000, 8000);
    EXPECT_EQ(backoff.Reserve("a", 0), 0);
    EXPECT_EQ(backoff.Reserve("a", 0), 0);  // the second failure starts a wait
    EXPECT_EQ(backoff.Reserve("a", 10), 990);
    backoff.Forgive("a", 20);
    EXPECT_EQ(backoff.WaitMs("a", 20), 0);
    EXPECT_EQ(backoff.Reserve("a", 20), 0);
    EXPECT_EQ(backoff.WaitMs("a", 20), 1000);
}

TEST(LoginBackoffTest, WaitsDoubleUpToTheMostAndADayForgets) {
    LoginBackoff backoff(2, 1000, 4000);
    const struct {
        std::int64_t at;
        std::int64_t wait;
    } steps[] = {{0, 0}, {1, 0}, {2, 1000}, {1002, 2000}, {3002, 4000}, {7002, 4000}};
    for (const auto& step : steps) {
        EXPECT_EQ(backoff.WaitMs("k", step.at), 0) << step.at;
        backoff.Failed("k", step.at);
        EXPECT_EQ(backoff.WaitMs("k", step.at), step.wait) << step.at;
    }
    EXPECT_EQ(backoff.WaitMs("k", 7002 + 24LL * 3600 * 1000), 0);
    backoff.Failed("k", 7003 + 24LL * 3600 * 1000);
    EXPECT_EQ(backoff.WaitMs("k", 7003 + 24LL * 3600 * 1000), 0) << "counting starts afresh";
}

TEST(HashGateTest, NoMoreSlotsThanGivenAreHeldAtOnce) {
    HashGate gate(1, std::chrono::milliseconds(0));
    {
        const HashGate::Slot held(gate);
        EXPECT_TRUE(held.acquired());
        const HashGate::Slot refused(gate);
        EXPECT_FALSE(refused.acquired());
    }
    const HashGate::Slot again(gate);
    EXPECT_TRUE(again.acquired());
}

// Only the account refusals may have the lengths by which the game
// classifies them; every other refusal, whatever its text, has another.
TEST(ErrorBodyTest, GenericRefusalsNeverTakeAClassifiedLength) {
    for (const int status : {400, 401, 404, 409, 413, 429, 500, 503}) {
        for (std::size_t length = 0; length < 200; ++length) {
            const std::string body = ApiError::Of(status, std::string(length, 'x')).body();
            EXPECT_FALSE(ApiError::IsClassifiedLength(body.size())) << status << " " << length;
            EXPECT_EQ(Json::parse(body)["code"], status);
        }
    }
    // These two once were 39 and 40 characters: a server fault read as
    // "User Not Found", a busy answer as "Email Not Registered".
    EXPECT_FALSE(ApiError::IsClassifiedLength(ApiError::Of(500, "Internal error").body().size()));
    EXPECT_FALSE(ApiError::IsClassifiedLength(ApiError::Of(503, "Busy, try again").body().size()));
}

CITYDRIVE_ON_EACH_STORE(LoginGuardsTest);

}  // namespace
}  // namespace citydrive::server::testing
