#include <atomic>
#include <future>

#include "ServerTest.h"
#include "rules/MessageSigner.h"
#include "rules/TimeText.h"
#include "service/ServerContext.h"
#include "support/TestThread.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

class ScoresTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        jwt = client->Register("jo@example.com");
    }
    Reply PostScore(const Json& body, const std::string& as = "") {
        return client->Post("/user/scores", body.dump(), as.empty() ? jwt : as);
    }
    // A fresh timestamp each call, so that no two bodies share a signature.
    std::int64_t Stamp() { return clock.NowMs() - (++stamps_); }
    std::string jwt;

  private:
    std::int64_t stamps_ = 0;
};

// The game signs by the backend's clock when its own is wrong, learning it
// from the Date of every answer, refusals included.
TEST_P(ScoresTest, EveryAnswerCarriesTheBackendsClockInItsDate) {
    clock.Advance(std::chrono::hours(30));
    const std::string now = TimeText::HttpDate(clock.NowMs());
    EXPECT_EQ(client->Get("/user/scores?gameId=5", jwt).date, now);
    const Reply ahead = PostScore(
        client->ScoreBody(100, "lvl0", clock.NowMs() + ServerContext::kFutureToleranceMs + 1000));
    EXPECT_EQ(ahead.status, 400);
    EXPECT_EQ(ahead.date, now);
    EXPECT_EQ(client->Get("/no/such/route").date, now);
    EXPECT_EQ(TimeText::HttpDate(784111777000), "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST_P(ScoresTest, TotalIsTheSumOfCreditedMovesIncludingPurchases) {
    ASSERT_EQ(PostScore(client->ScoreBody(300, "lvl0", Stamp())).status, 200);
    ASSERT_EQ(PostScore(client->ScoreBody(1100, "lvl3", Stamp())).status, 200);
    ASSERT_EQ(PostScore(client->ScoreBody(-500, "CarPurchased amount: -500", Stamp())).status, 200);
    ASSERT_EQ(PostScore(client->ScoreBody(0, "withdraw_cash", Stamp())).status, 200);
    const Reply total = client->Get("/user/scores?gameId=5", jwt);
    ASSERT_EQ(total.status, 200);
    EXPECT_EQ(Keys(total.Json()), (std::vector<std::string>{"code", "message", "score"}));
    EXPECT_EQ(total.Json()["score"], 900);
}

// Only moves the game can make are credited: level points in whole
// checkpoints up to what the level holds, a vehicle at its price, the
// follow-up of a withdrawal. Level 0 has 10 checkpoints, level 3 has 11.
TEST_P(ScoresTest, OnlyMovesTheGameCanMakeAreCredited) {
    server->admin().Grant("jo@example.com", 100000);
    const struct {
        const char* name;
        std::int32_t score;
        const char* type;
        bool credited;
    } cases[] = {
        {"a level's full points", 1000, "lvl0", true},
        {"one checkpoint of the last level", 100, "lvl49", true},
        {"more than the level holds", 1100, "lvl0", false},
        {"part of a checkpoint", 150, "lvl3", false},
        {"no checkpoint passed", 0, "lvl3", false},
        {"negative level points", -100, "lvl3", false},
        {"the most a score can say", 2147483647, "lvl0", false},
        {"a level beyond the game", 100, "lvl50", false},
        {"a negative level", 100, "lvl-1", false},
        {"a level with a leading zero", 100, "lvl03", false},
        {"a level with a sign", 100, "lvl+3", false},
        {"no level number", 100, "lvl", false},
        {"a label the game never sends", 100, "bonus", false},
        {"a vehicle at its price", -2500, "CarPurchased amount: -2500", true},
        {"a vehicle at no price", -600, "CarPurchased amount: -600", false},
        {"a purchase whose label names another amount", -500, "CarPurchased amount: -1000", false},
        {"a purchase that pays the player", 500, "CarPurchased amount: 500", false},
        {"the free vehicle", 0, "CarPurchased amount: 0", false},
        {"a purchase of a billion", -1000000000, "CarPurchased amount: -1000000000", false},
        {"the follow-up of a withdrawal", 0, "withdraw_cash", true},
        {"a withdrawal follow-up with points", 100, "withdraw_cash", false},
    };
    for (const auto& c : cases) {
        const std::int64_t before = client->Total(jwt);
        const Reply reply = PostScore(client->ScoreBody(c.score, c.type, Stamp()));
        EXPECT_EQ(reply.status, c.credited ? 200 : 400) << c.name << ": " << reply.body;
        EXPECT_NO_THROW(reply.Json()) << c.name;
        EXPECT_EQ(client->Total(jwt) - before, c.credited ? c.score : 0) << c.name;
    }
}

TEST_P(ScoresTest, AVehicleIsBoughtOnlyWithinTheBalance) {
    EXPECT_EQ(PostScore(client->ScoreBody(-500, "CarPurchased amount: -500", Stamp())).status, 400);
    server->admin().Grant("jo@example.com", 400);
    EXPECT_EQ(PostScore(client->ScoreBody(-500, "CarPurchased amount: -500", Stamp())).status, 400);
    server->admin().Grant("jo@example.com", 100);
    EXPECT_EQ(PostScore(client->ScoreBody(-500, "CarPurchased amount: -500", Stamp())).status, 200);
    EXPECT_EQ(client->Total(jwt), 0);
}

// Two purchases racing for one balance: the check and the debit share a
// transaction, so only one of them is paid for.
TEST_P(ScoresTest, ConcurrentPurchasesNeverSpendTheSamePointsTwice) {
    server->admin().Grant("jo@example.com", 5000);
    std::vector<std::future<Reply>> posts;
    for (int i = 0; i < 8; ++i) {
        const Json body = client->ScoreBody(-5000, "CarPurchased amount: -5000", Stamp());
        posts.push_back(std::async(std::launch::async, [this, body] { return PostScore(body); }));
    }
    int bought = 0;
    for (auto& post : posts) {
        bought += post.get().status == 200 ? 1 : 0;
    }
    EXPECT_EQ(bought, 1);
    EXPECT_EQ(client->Total(jwt), 0);
}

TEST_P(ScoresTest, ReplaysAreKeyedByPlayerAndSignature) {
    const Json body = client->ScoreBody(100, "lvl1", clock.NowMs());
    ASSERT_EQ(PostScore(body).status, 200);
    const Reply again = PostScore(body);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.Json()["message"], "Already recorded");
    // Another player who finished the same level with the same points in the
    // same millisecond sends the same body: it is theirs to be credited for.
    const std::string other = client->Register("other@example.com");
    EXPECT_EQ(PostScore(body, other).Json()["message"], "Score recorded");
    EXPECT_EQ(PostScore(body, other).Json()["message"], "Already recorded");
    EXPECT_EQ(client->Total(jwt), 100);
    EXPECT_EQ(client->Total(other), 100);
}

// A post checks its login where it is credited: an ended login is the
// answer whatever the body holds, and a good body stays unspent for the
// next login.
TEST_P(ScoresTest, APostOfAnEndedLoginIsRefusedWhateverItsBody) {
    const Json level = client->ScoreBody(100, "lvl1", Stamp());
    Json forged = client->ScoreBody(100, "lvl1", Stamp());
    forged["signature"] = "AAAA";
    const Json notAMove = client->ScoreBody(100000, "lvl1", Stamp());
    const Json purchase = client->ScoreBody(-500, "CarPurchased amount: -500", Stamp());
    server->admin().RevokeLogins("jo@example.com");
    for (const Json& body : {level, forged, notAMove, purchase}) {
        const Reply reply = PostScore(body);
        EXPECT_EQ(reply.status, 401) << body.dump();
        EXPECT_EQ(reply.Json()["message"], "Invalid or expired login token") << body.dump();
    }
    const Json login = {{"email", "jo@example.com"},
                        {"password", "Secret#123"},
                        {"loginType", ""},
                        {"userToken", ""}};
    const std::string fresh = client->Post("/user/login", login.dump()).Json()["token"];
    EXPECT_EQ(PostScore(level, fresh).Json()["message"], "Score recorded");
    EXPECT_EQ(client->Total(fresh), 100);
}

TEST_P(ScoresTest, TheSameBodyPostedConcurrentlyIsCreditedOnce) {
    const Json body = client->ScoreBody(100, "lvl1", clock.NowMs());
    std::vector<std::future<Reply>> posts;
    for (int i = 0; i < 8; ++i) {
        posts.push_back(std::async(std::launch::async, [&] { return PostScore(body); }));
    }
    for (auto& post : posts) {
        EXPECT_EQ(post.get().status, 200);
    }
    EXPECT_EQ(client->Total(jwt), 100);
}

TEST_P(ScoresTest, BodiesThatDoNotHoldAreRefusedAndCreditNothing) {
    const std::int64_t now = clock.NowMs();
    auto with = [&](Json body, const char* key, Json value) {
        body[key] = std::move(value);
        return body;
    };
    const Json good = client->ScoreBody(100, "lvl1", now);
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"amount changed after signing", with(good, "score", 1000).dump()},
        {"label changed after signing", with(good, "type", "lvl2").dump()},
        // A signature that does not verify is the body's fault: 400, never
        // the 401 that would have the game send it again later.
        {"forged signature",
         with(good, "signature", client->ScoreBody(100, "lvl1", now + 1)["signature"]).dump()},
        {"signature under another key",
         with(good, "signature", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=").dump()},
        {"another game",
         [&] {
             Json b = good;
             b["gameId"] = 6;
             b["message"] = "score=100&type=lvl1&timestamp=" + std::to_string(now) + "&gameId=6&";
             b["signature"] =
                 MessageSigner(server->PrivateKey()).Sign(b["message"].get<std::string>());
             return b.dump();
         }()},
        {"score as text", with(good, "score", "100").dump()},
        {"score beyond 32 bits", with(good, "score", 4294967296LL).dump()},
        {"missing message",
         [&] {
             Json b = good;
             b.erase("message");
             return b.dump();
         }()},
        {"not JSON", "score=100"},
        {"JSON array", "[1,2]"},
        {"empty body", ""},
    };
    for (const auto& c : cases) {
        const Reply reply = client->Post("/user/scores", c.body, jwt);
        EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.body;
        EXPECT_NO_THROW(reply.Json()) << c.name;
    }
    EXPECT_EQ(client->Total(jwt), 0);
}

TEST_P(ScoresTest, TimestampsMustLieWithinTheReplayWindow) {
    const std::int64_t now = clock.NowMs();
    const struct {
        const char* name;
        std::int64_t timestamp;
        bool accepted;
    } cases[] = {
        {"five minutes ahead", now + 5 * 60 * 1000, true},
        {"six minutes ahead", now + 6 * 60 * 1000 + 1, false},
        {"a day ago", now - kDayMs, true},
        {"29 days ago", now - 29 * kDayMs, true},
        {"31 days ago", now - 31 * kDayMs, false},
        {"ten years ago", now - 3650 * kDayMs, false},
        {"the epoch", 0, false},
        {"before the epoch", -1, false},
    };
    std::int64_t credited = 0;
    for (const auto& c : cases) {
        const Reply reply = PostScore(client->ScoreBody(100, "lvl1", c.timestamp));
        EXPECT_EQ(reply.status, c.accepted ? 200 : 400) << c.name << ": " << reply.body;
        credited += c.accepted ? 100 : 0;
    }
    EXPECT_EQ(client->Total(jwt), credited);
}

// Kept signatures go once their bodies are too old to be accepted anyway.
TEST_P(ScoresTest, SignaturesAreKeptForTheReplayWindowOnly) {
    ASSERT_EQ(PostScore(client->ScoreBody(100, "lvl1", clock.NowMs())).status, 200);
    clock.Advance(std::chrono::milliseconds(31 * kDayMs));
    // The login has expired by now too.
    jwt = client
              ->Post("/user/login",
                     Json{{"email", "jo@example.com"}, {"password", "Secret#123"}}.dump())
              .Json()["token"];
    ASSERT_EQ(PostScore(client->ScoreBody(100, "lvl1", clock.NowMs())).status, 200);
    EXPECT_EQ(SqlNumber("SELECT COUNT(*) FROM signed_bodies"), 1);
}

// Replays of one body sent from several threads while the server's clock
// crosses the end of the body's window, each reading moving it on: however
// long a replay waited between being judged and being written, the body
// counts once, as a score and as a withdrawal.
TEST_P(ScoresTest, ReplaysAtTheEndOfTheWindowCountOnce) {
    server->admin().Grant("jo@example.com", 200000);
    const std::int64_t windowEnd = clock.NowMs() - limits.replayWindowDays * kDayMs + 300;
    const struct {
        const char* path;
        Json body;
    } cases[] = {
        {"/user/scores", client->ScoreBody(100, "lvl1", windowEnd)},
        {"/user/withdraw", client->WithdrawBody("jo@example.com", 50000, "BTC", windowEnd + 3000)},
    };
    clock.AdvanceOnEveryReading(std::chrono::milliseconds(1));
    std::atomic<int> counted{0};
    std::vector<citydrive::testing::TestThread> senders;
    for (int t = 0; t < 8; ++t) {
        senders.emplace_back([&] {
            for (const auto& c : cases) {
                for (Reply reply; reply.status != 400;) {
                    reply = client->Post(c.path, c.body.dump(), jwt);
                    ASSERT_TRUE(reply.status == 200 || reply.status == 400) << reply.body;
                    counted += reply.status == 200 && reply.Json()["message"] != "Already recorded";
                }
            }
        });
    }
    for (auto& sender : senders) {
        sender.Join();
    }
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(server->admin().ListWithdrawals().size(), 1U);
    EXPECT_EQ(client->Total(jwt), 200000 + 100 - 50000);
}

// The game follows each withdrawal with a post of 0 points. Such posts are
// taken once more than the player's withdrawals; beyond that each is
// refused and keeps no signature for the window.
TEST_P(ScoresTest, WithdrawalFollowUpsAreTakenInProportionToWithdrawals) {
    const auto followUp = [&] { return PostScore(client->ScoreBody(0, "withdraw_cash", Stamp())); };
    EXPECT_EQ(followUp().status, 200);
    const std::int64_t kept = SqlNumber("SELECT COUNT(*) FROM signed_bodies");
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(followUp().status, 400) << i;
    }
    EXPECT_EQ(SqlNumber("SELECT COUNT(*) FROM signed_bodies"), kept);
    server->admin().Grant("jo@example.com", 50000);
    const Json withdrawal = client->WithdrawBody("jo@example.com", 50000, "BTC", Stamp());
    ASSERT_EQ(client->Post("/user/withdraw", withdrawal.dump(), jwt).status, 200);
    EXPECT_EQ(followUp().status, 200);
    EXPECT_EQ(followUp().status, 400);
}

class DailyPointsTest : public ScoresTest {
  protected:
    void SetUp() override {
        limits.dailyPoints = 2500;
        ScoresTest::SetUp();
    }
};

// The cap counts credited level points over the last 24 hours; purchases
// and the operator's grants do not count. Midnight starts nothing afresh:
// the points of the evening still count in the morning.
TEST_P(DailyPointsTest, LevelPointsPerDayAreCapped) {
    const std::int64_t dayStart = clock.NowMs() - clock.NowMs() % kDayMs;
    clock.Advance(std::chrono::milliseconds(dayStart + kDayMs / 2 - clock.NowMs()));
    server->admin().Grant("jo@example.com", 100000);
    EXPECT_EQ(PostScore(client->ScoreBody(1000, "lvl0", Stamp())).status, 200);
    EXPECT_EQ(PostScore(client->ScoreBody(1000, "lvl0", Stamp())).status, 200);
    EXPECT_EQ(PostScore(client->ScoreBody(-500, "CarPurchased amount: -500", Stamp())).status, 200);
    EXPECT_EQ(PostScore(client->ScoreBody(500, "lvl0", Stamp())).status, 200);
    const Reply over = PostScore(client->ScoreBody(100, "lvl0", Stamp()));
    EXPECT_EQ(over.status, 429) << over.body;
    EXPECT_NO_THROW(over.Json());
    EXPECT_EQ(client->Total(jwt), 100000 + 2000);
    clock.Advance(std::chrono::milliseconds(kDayMs / 2));
    EXPECT_EQ(PostScore(client->ScoreBody(100, "lvl0", Stamp())).status, 429) << "past midnight";
    clock.Advance(std::chrono::milliseconds(kDayMs / 2));
    EXPECT_EQ(PostScore(client->ScoreBody(100, "lvl0", Stamp())).status, 200);
}

TEST_P(ScoresTest, TotalNeedsThisGamesId) {
    for (const char* query : {"", "?gameId=6", "?gameId=abc", "?gameId=5x"}) {
        EXPECT_EQ(client->Get(std::string("/user/scores") + query, jwt).status, 400) << query;
    }
}

CITYDRIVE_ON_EACH_STORE(ScoresTest);
CITYDRIVE_ON_EACH_STORE(DailyPointsTest);

}  // namespace
}  // namespace citydrive::server::testing
