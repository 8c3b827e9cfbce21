#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BackendClient.h"
#include "support/PgTestDatabase.h"
#include "support/TestThread.h"

// Three backends, each with its own connection pool, on one PostgreSQL
// database, as several servers behind one address run: the rules must hold
// across them, not just inside one process.
namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

class ThreeServersTest : public ::testing::Test {
  protected:
    // The reset token of the newest mail a server wrote.
    static std::string NewestMailedToken(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> mails;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            mails.push_back(entry.path());
        }
        std::sort(mails.begin(), mails.end());
        if (mails.empty()) {
            return {};
        }
        std::ifstream in(mails.back());
        std::stringstream text;
        text << in.rdbuf();
        std::smatch match;
        const std::string mail = text.str();
        return std::regex_search(mail, match, std::regex("token=([A-Za-z0-9_-]{43})"))
                   ? match[1].str()
                   : std::string();
    }

    void SetUp() override {
        EmbeddedServerOptions options;
        options.passwordCost = PasswordHasher::Cost::Minimum;
        options.clock = clock.AsServerClock();
        options.store = database.address();
        options.limits = limits;
        // What every server of one deployment shares: the game's signing
        // key and the login-token key.
        options.privateKey = std::string(30, 'p');
        options.tokenKey = std::string(32, 't');
        for (int i = 0; i < 3; ++i) {
            servers.push_back(EmbeddedServer::Start(options));
            clients.push_back(std::make_unique<BackendClient>(*servers.back()));
        }
    }
    void TearDown() override {
        for (auto& server : servers) {
            server->Stop();
        }
    }

    // Posts sent at once, the i-th to server i % 3; their answers in order.
    std::vector<Reply> AtOnce(const std::vector<std::pair<std::string, Json>>& posts) {
        std::vector<Reply> replies(posts.size());
        std::vector<citydrive::testing::TestThread> senders;
        for (std::size_t i = 0; i < posts.size(); ++i) {
            senders.emplace_back([&, i] {
                replies[i] =
                    clients[i % 3]->Post("/user/scores", posts[i].second.dump(), posts[i].first);
            });
        }
        for (auto& sender : senders) {
            sender.Join();
        }
        return replies;
    }

    citydrive::testing::PgTestDatabase database;
    ServerLimits limits;
    ManualClock clock;
    std::vector<std::unique_ptr<EmbeddedServer>> servers;
    std::vector<std::unique_ptr<BackendClient>> clients;
};

TEST_F(ThreeServersTest, ALoginFromOneServerIsGoodOnEveryOther) {
    const std::string jwt = clients[0]->Register("jo@example.com");
    for (const auto& client : clients) {
        EXPECT_EQ(client->Get("/user/notifications", jwt).status, 200);
    }
    servers[2]->admin().RevokeLogins("jo@example.com");
    for (const auto& client : clients) {
        EXPECT_EQ(client->Get("/user/notifications", jwt).status, 401);
    }
}

// Each round the player holds exactly one withdrawal's worth of points and
// eight withdrawals of it arrive at once, spread over the three servers;
// then one signed score body arrives at every server twice at once. Each
// time exactly one is accepted, and at the end the ledger's sums are the
// kept balances. A missing lock shows within a few rounds; `make soak` runs
// the long form.
TEST_F(ThreeServersTest, WithdrawalsAndReplaysSpreadOverServersSucceedOncePerRound) {
    const int kRounds = std::getenv("CITYDRIVE_SOAK") != nullptr ? 300 : 30;
    constexpr int kWithdrawals = 8;
    constexpr int kReplays = 6;
    constexpr int kThreads = kWithdrawals;
    const std::string jwt = clients[0]->Register("jo@example.com");
    // Bodies are signed in the past, each at its own millisecond.
    std::int64_t stamp = clock.NowMs() - kRounds * (kWithdrawals + 1);

    std::vector<Json> withdrawals(kWithdrawals);
    Json replayed;
    std::vector<Reply> withdrawn(kWithdrawals);
    std::vector<Reply> replies(kReplays);
    std::barrier start(kThreads + 1);
    std::barrier done(kThreads + 1);
    bool stopping = false;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (;;) {
                start.arrive_and_wait();
                if (stopping) {
                    return;
                }
                withdrawn[t] = clients[t % 3]->Post("/user/withdraw", withdrawals[t].dump(), jwt);
                done.arrive_and_wait();
                start.arrive_and_wait();
                if (t < kReplays) {
                    replies[t] = clients[t % 3]->Post("/user/scores", replayed.dump(), jwt);
                }
                done.arrive_and_wait();
            }
        });
    }
    int roundsWithOneWithdrawal = 0;
    int roundsWithOneCredit = 0;
    // careful: a fatal assertion here would leave the senders waiting at the
    // barrier; odd answers are kept and shown after the senders are done.
    std::string odd;
    for (int round = 0; round < kRounds; ++round) {
        servers[round % 3]->admin().Grant("jo@example.com", 50000);
        for (auto& body : withdrawals) {
            body = clients[0]->WithdrawBody("me@example.com", 50000, "BTC", ++stamp);
        }
        replayed = clients[0]->ScoreBody(100, "lvl1", ++stamp);
        start.arrive_and_wait();
        done.arrive_and_wait();
        int accepted = 0;
        for (const Reply& reply : withdrawn) {
            if (reply.status == 200 && reply.Json()["message"] == "Withdrawal recorded") {
                ++accepted;
            } else if (reply.status != 400 && odd.empty()) {
                odd = std::to_string(reply.status) + " " + reply.body;
            }
        }
        roundsWithOneWithdrawal += accepted == 1 ? 1 : 0;
        start.arrive_and_wait();
        done.arrive_and_wait();
        int credited = 0;
        for (const Reply& reply : replies) {
            if (reply.status != 200) {
                odd = odd.empty() ? std::to_string(reply.status) + " " + reply.body : odd;
            } else if (reply.Json()["message"] == "Score recorded") {
                ++credited;
            }
        }
        roundsWithOneCredit += credited == 1 ? 1 : 0;
    }
    stopping = true;
    start.arrive_and_wait();
    for (auto& sender : senders) {
        sender.join();
    }
    EXPECT_EQ(odd, "");
    EXPECT_EQ(roundsWithOneWithdrawal, kRounds);
    EXPECT_EQ(roundsWithOneCredit, kRounds);
    EXPECT_EQ(clients[1]->Total(jwt), kRounds * 100);
    EXPECT_EQ(servers[2]->admin().ListWithdrawals().size(), static_cast<std::size_t>(kRounds));
    EXPECT_TRUE(servers[0]->admin().VerifyTotals().empty());
}

// Caps that count what a player or a referrer was credited today hold when
// the posts that would pass them arrive at different servers at once.
class ThreeServersCapsTest : public ThreeServersTest {
  protected:
    void SetUp() override {
        limits.dailyPoints = 1000;
        limits.referralRewardsPerDay = 1;
        limits.registrationsPerAddressPerHour = 100;
        ThreeServersTest::SetUp();
    }
};

TEST_F(ThreeServersCapsTest, TheDailyPointsCapHoldsAcrossServers) {
    const std::string jwt = clients[0]->Register("jo@example.com");
    std::vector<std::pair<std::string, Json>> posts;
    for (int i = 0; i < 6; ++i) {
        posts.emplace_back(jwt, clients[0]->ScoreBody(300, "lvl1", clock.NowMs() - i));
    }
    int credited = 0;
    for (const Reply& reply : AtOnce(posts)) {
        EXPECT_TRUE(reply.status == 200 || reply.status == 429) << reply.body;
        credited += reply.status == 200 ? 1 : 0;
    }
    EXPECT_EQ(credited, 3);  // 900 of the day's 1000
    EXPECT_EQ(clients[2]->Total(jwt), 900);
}

TEST_F(ThreeServersCapsTest, AReferrersDailyCapHoldsWhenInvitedPlayersPlayAtOnce) {
    const Reply jo = clients[0]->Post(
        "/user/register",
        Json{{"email", "jo@example.com"}, {"password", "Secret#123"}, {"referred_by", ""}}.dump());
    const std::string code = jo.Json()["referralCode"];
    std::vector<std::pair<std::string, Json>> posts;
    for (int i = 0; i < 6; ++i) {
        const std::string invited = clients[i % 3]->Register(
            "friend" + std::to_string(i) + "@example.com", "Secret#123", code);
        posts.emplace_back(invited, clients[0]->ScoreBody(100, "lvl1", clock.NowMs() - i));
    }
    for (const Reply& reply : AtOnce(posts)) {
        EXPECT_EQ(reply.status, 200) << reply.body;
    }
    const std::string joJwt = jo.Json()["token"];
    EXPECT_EQ(clients[1]
                  ->Get("/user/transactions/history?pageNumber=0&pageSize=100", joJwt)
                  .Json()["count"],
              1);
    EXPECT_TRUE(servers[0]->admin().VerifyTotals().empty());
}

// The limits on logins, registrations and reset mails are counted in the
// database, so a client spread over the three servers meets each limit as
// it would meet it on one.
class ThreeServersLimitsTest : public ThreeServersTest {
  protected:
    void SetUp() override {
        limits.loginFailuresPerAccount = 3;
        limits.registrationsPerAddressPerHour = 4;
        limits.resetsPerEmailPerHour = 2;
        ThreeServersTest::SetUp();
    }
    int CountOf(const std::vector<int>& statuses, int status) {
        return static_cast<int>(std::count(statuses.begin(), statuses.end(), status));
    }
};

TEST_F(ThreeServersLimitsTest, EachLimitHasOneBoundForAllServers) {
    std::vector<int> registered;
    for (int i = 0; i < 9; ++i) {
        registered.push_back(
            clients[i % 3]
                ->Post("/user/register", Json{{"email", "p" + std::to_string(i) + "@example.com"},
                                              {"password", "Secret#123"},
                                              {"referred_by", ""}}
                                             .dump())
                .status);
    }
    EXPECT_EQ(CountOf(registered, 200), 4);
    std::vector<int> guesses;
    for (int i = 0; i < 12; ++i) {
        const Json wrong = {{"email", "p0@example.com"}, {"password", "Wrong#123"}};
        guesses.push_back(clients[i % 3]->Post("/user/login", wrong.dump()).status);
    }
    EXPECT_EQ(guesses,
              (std::vector<int>{401, 401, 401, 401, 429, 429, 429, 429, 429, 429, 429, 429}));
    std::vector<int> resets;
    for (int i = 0; i < 6; ++i) {
        resets.push_back(
            clients[i % 3]->Post("/user/forget", Json{{"email", "p1@example.com"}}.dump()).status);
    }
    EXPECT_EQ(resets, (std::vector<int>{200, 200, 429, 429, 429, 429}));
}

// One reset link sent to every server at once, each time with another new
// password: one of them changes the password, the others find the link used.
TEST_F(ThreeServersTest, AResetLinkUsedOnEveryServerAtOnceChangesThePasswordOnce) {
    constexpr int kRounds = 10;
    constexpr int kSubmits = 6;
    clients[0]->Register("jo@example.com");
    std::string password = "Secret#123";
    for (int round = 0; round < kRounds; ++round) {
        // Past the hourly limit on reset mails, and past the last link's life.
        clock.Advance(std::chrono::minutes(61));
        EmbeddedServer& mailing = *servers[round % 3];
        ASSERT_EQ(clients[round % 3]
                      ->Post("/user/forget", Json{{"email", "jo@example.com"}}.dump())
                      .status,
                  200);
        const std::string token = NewestMailedToken(mailing.MailDir());
        ASSERT_EQ(token.size(), 43U);
        std::vector<int> statuses(kSubmits);
        std::vector<citydrive::testing::TestThread> submits;
        for (int i = 0; i < kSubmits; ++i) {
            submits.emplace_back([&, i] {
                httplib::Client http("127.0.0.1", servers[i % 3]->Port());
                const std::string chosen = "New#Pass" + std::to_string(round * 10 + i);
                const auto result = http.Post(
                    "/user/reset",
                    httplib::Params{{"token", token}, {"password", chosen}, {"again", chosen}});
                statuses[i] = result ? result->status : 0;
            });
        }
        for (auto& submit : submits) {
            submit.Join();
        }
        int changed = 0;
        for (int i = 0; i < kSubmits; ++i) {
            EXPECT_TRUE(statuses[i] == 200 || statuses[i] == 400) << statuses[i];
            if (statuses[i] == 200) {
                ++changed;
                password = "New#Pass" + std::to_string(round * 10 + i);
            }
        }
        ASSERT_EQ(changed, 1) << "round " << round;
        const Json login = {{"email", "jo@example.com"}, {"password", password}};
        EXPECT_EQ(clients[(round + 1) % 3]->Post("/user/login", login.dump()).status, 200);
    }
}

// Two servers on hosts whose clocks differ by six seconds. A body near the
// end of its window is credited by the slower one; a post on the faster one,
// to which the body is already too old, must not make the slower one forget
// it.
TEST(SkewedServersTest, AServerWhoseClockLagsStillKnowsAReplay) {
    citydrive::testing::PgTestDatabase database;
    ManualClock slow;
    ManualClock fast;
    fast.Advance(std::chrono::seconds(6));
    EmbeddedServerOptions options;
    options.passwordCost = PasswordHasher::Cost::Minimum;
    options.store = database.address();
    options.privateKey = std::string(30, 'p');
    options.tokenKey = std::string(32, 't');
    options.clock = slow.AsServerClock();
    const auto lagging = EmbeddedServer::Start(options);
    options.clock = fast.AsServerClock();
    const auto ahead = EmbeddedServer::Start(options);
    const BackendClient toLagging(*lagging);
    const BackendClient toAhead(*ahead);
    const std::string jwt = toLagging.Register("jo@example.com");
    const std::int64_t windowMs = ServerLimits{}.replayWindowDays * 24LL * 3600 * 1000;
    const Json nearItsEnd = toLagging.ScoreBody(100, "lvl1", slow.NowMs() - windowMs + 3000);

    EXPECT_EQ(toLagging.Post("/user/scores", nearItsEnd.dump(), jwt).Json()["message"],
              "Score recorded");
    EXPECT_EQ(toAhead.Post("/user/scores", nearItsEnd.dump(), jwt).status, 400);
    EXPECT_EQ(toAhead.Post("/user/scores", toAhead.ScoreBody(100, "lvl2", fast.NowMs()).dump(), jwt)
                  .status,
              200);
    EXPECT_EQ(toLagging.Post("/user/scores", nearItsEnd.dump(), jwt).Json()["message"],
              "Already recorded");
    EXPECT_EQ(toLagging.Total(jwt), 200);
    lagging->Stop();
    ahead->Stop();
}

}  // namespace
}  // namespace citydrive::server::testing
