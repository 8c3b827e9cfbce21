#include <future>

#include "MessageSigner.h"
#include "ServerTest.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

class ScoresTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        jwt = client->Register("jo@example.com");
    }
    Reply PostScore(const Json& body) { return client->Post("/user/scores", body.dump(), jwt); }
    std::string jwt;
};

TEST_F(ScoresTest, TotalIsTheSumOfAcceptedAmountsIncludingPurchases) {
    const std::int64_t now = clock.NowMs();
    ASSERT_EQ(PostScore(client->ScoreBody(300, "lvl0", now)).status, 200);
    ASSERT_EQ(PostScore(client->ScoreBody(150, "lvl3", now + 1)).status, 200);
    ASSERT_EQ(PostScore(client->ScoreBody(-500, "CarPurchased amount: -500", now + 2)).status, 200);
    ASSERT_EQ(PostScore(client->ScoreBody(0, "withdraw_cash", now + 3)).status, 200);
    // A label with the separators of the signed text is signed and kept as it is.
    ASSERT_EQ(PostScore(client->ScoreBody(7, "a&b=c", now + 4)).status, 200);
    const Reply total = client->Get("/user/scores?gameId=5", jwt);
    ASSERT_EQ(total.status, 200);
    EXPECT_EQ(Keys(total.Json()), (std::vector<std::string>{"code", "message", "score"}));
    EXPECT_EQ(total.Json()["score"], -43);
}

TEST_F(ScoresTest, AnAcceptedBodySentAgainIsAlreadyRecordedAndCreditsNothing) {
    const Json body = client->ScoreBody(100, "lvl1", clock.NowMs());
    ASSERT_EQ(PostScore(body).status, 200);
    const Reply again = PostScore(body);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.Json()["message"], "Already recorded");
    // Another player replaying the same body gains nothing either.
    const std::string other = client->Register("other@example.com");
    EXPECT_EQ(client->Post("/user/scores", body.dump(), other).Json()["message"], "Already recorded");
    EXPECT_EQ(client->Total(jwt), 100);
    EXPECT_EQ(client->Total(other), 0);
}

TEST_F(ScoresTest, TheSameBodyPostedConcurrentlyIsCreditedOnce) {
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

TEST_F(ScoresTest, BodiesThatDoNotHoldAreRefusedAndCreditNothing) {
    const std::int64_t now = clock.NowMs();
    auto with = [&](Json body, const char* key, Json value) {
        body[key] = std::move(value);
        return body;
    };
    const Json good = client->ScoreBody(100, "lvl1", now);
    const struct {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        {"amount changed after signing", with(good, "score", 1000).dump(), 400},
        {"label changed after signing", with(good, "type", "lvl2").dump(), 400},
        {"forged signature", with(good, "signature", client->ScoreBody(100, "lvl1", now + 1)["signature"]).dump(), 401},
        {"signature under another key", with(good, "signature", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=").dump(), 401},
        {"timestamp six minutes ahead", client->ScoreBody(100, "lvl1", now + 6 * 60 * 1000).dump(), 400},
        {"another game", [&] {
             Json b = good;
             b["gameId"] = 6;
             b["message"] = "score=100&type=lvl1&timestamp=" + std::to_string(now) + "&gameId=6&";
             b["signature"] = MessageSigner(server->PrivateKey()).Sign(b["message"].get<std::string>());
             return b.dump();
         }(), 400},
        {"score as text", with(good, "score", "100").dump(), 400},
        {"score beyond 32 bits", with(good, "score", 4294967296LL).dump(), 400},
        {"missing message", [&] { Json b = good; b.erase("message"); return b.dump(); }(), 400},
        {"not JSON", "score=100", 400},
        {"JSON array", "[1,2]", 400},
        {"empty body", "", 400},
    };
    for (const auto& c : cases) {
        const Reply reply = client->Post("/user/scores", c.body, jwt);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        EXPECT_NO_THROW(reply.Json()) << c.name;
    }
    EXPECT_EQ(client->Total(jwt), 0);
}

TEST_F(ScoresTest, TimestampsUpToFiveMinutesAheadOrInThePastAreAccepted) {
    const std::int64_t now = clock.NowMs();
    EXPECT_EQ(PostScore(client->ScoreBody(1, "lvl1", now + 5 * 60 * 1000)).status, 200);
    EXPECT_EQ(PostScore(client->ScoreBody(2, "lvl1", now - 24LL * 3600 * 1000)).status, 200);
    EXPECT_EQ(client->Total(jwt), 3);
}

TEST_F(ScoresTest, TotalNeedsThisGamesId) {
    for (const char* query : {"", "?gameId=6", "?gameId=abc", "?gameId=5x"}) {
        EXPECT_EQ(client->Get(std::string("/user/scores") + query, jwt).status, 400) << query;
    }
}

}  // namespace
}  // namespace citydrive::server::testing
