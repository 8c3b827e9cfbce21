/*
 * Checks what players see of one another: the leaderboard, live and recent events, and the invites
 * and rewards of referrals. Scores come in through the client with a player's token, while events,
 * winners and the reward amount are set through server->admin(); the answers are then read back
 * through the client. Both sides share one backend and one manual clock, so whether an event is
 * live depends on where the test has put that clock.
 */
#include "ServerTest.h"
#include "storage/StorageError.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

class SocialTest : public ServerTest {
  protected:
    // The assertion returns from this helper only: a refused score marks the test as failed, but
    // the calling test runs on.
    void Earn(const std::string& jwt, std::int32_t points) {
        ASSERT_EQ(
            client
                ->Post("/user/scores",
                       client->ScoreBody(points, "lvl1", clock.NowMs() + serial_++).dump(), jwt)
                .status,
            200);
    }
    // Added to the clock's time because the manual clock stands still between calls: two scores in
    // a row carry now + 0 and now + 1 instead of the same number.
    std::int64_t serial_ = 0;
};

TEST_P(SocialTest, LeaderboardRanksEarnedPointsAndMasksOtherPlayers) {
    const std::string jo = client->Register("jo@example.com");
    const std::string al = client->Register("alice@example.com");
    Earn(jo, 500);
    Earn(al, 900);
    // A purchase does not move a player down the board.
    ASSERT_EQ(
        client
            ->Post("/user/scores",
                   client->ScoreBody(-500, "CarPurchased amount: -500", clock.NowMs() + 99).dump(),
                   al)
            .status,
        200);
    const Reply reply = client->Get("/user/leaderboard", jo);
    ASSERT_EQ(reply.status, 200);
    const Json answer = reply.Json();
    EXPECT_EQ(Keys(answer), (Strings{"code", "message", "users"}));
    // Alice earned 900 and spent 500. Were the purchase counted she would stand at 400, below Jo's
    // 500, so her first place shows that only earnings rank. Jo asks, so Jo's own address comes
    // whole, while "alice" is cut to "al***" with the domain kept.
    EXPECT_EQ(answer["users"], Json::parse(R"([{"score":900.0,"email":"al***@example.com"},
                                               {"score":500.0,"email":"jo@example.com"}])"));
}

TEST_P(SocialTest, LiveEventListsItsWinnersWhileItRuns) {
    const std::string jo = client->Register("jo@example.com");
    client->Register("bob@example.com");
    // Having no event is a normal answer with code 200, an empty name and an empty list, not an
    // error.
    EXPECT_EQ(client->Get("/user/event/current", jo).Json(),
              Json::parse(R"({"code":200,"message":"No live event","eventName":"","winners":[]})"));

    const std::int64_t now = clock.NowMs();
    // The event began a second before the clock's time and ends an hour after it, so it is live
    // without moving the clock.
    const auto id =
        server->admin().CreateEvent({"Winter Cup", "", now - 1000, now + 3600000, 2, true});
    // The lower score is added first, so the expected order, 700 before 300, cannot come from the
    // order of insertion.
    server->admin().AddWinner(id, "bob@example.com", 300, 1.5);
    server->admin().AddWinner(id, "jo@example.com", 700, 2.5);
    const Json live = client->Get("/user/event/current", jo).Json();
    EXPECT_EQ(Keys(live), (Strings{"code", "message", "eventName", "winners"}));
    EXPECT_EQ(live["eventName"], "Winter Cup");
    EXPECT_EQ(live["winners"],
              Json::parse(R"([{"score":700,"email":"jo@example.com","usdAmount":2.5},
                                               {"score":300,"email":"bo***@example.com","usdAmount":1.5}])"));

    // Two hours pass the end, which was one hour away. Nothing else changes, so the empty list
    // comes from the time alone.
    clock.Advance(std::chrono::hours(2));
    EXPECT_TRUE(client->Get("/user/event/current", jo).Json()["winners"].empty());
}

TEST_P(SocialTest, AddressesOutsideAsciiNeverBreakTheRankingOrTheLiveEvent) {
    const std::string jo = client->Register("jo@example.com");
    const std::string euro = client->Register("€x@example.com");
    Earn(euro, 800);
    Earn(jo, 100);
    const Reply board = client->Get("/user/leaderboard", jo);
    ASSERT_EQ(board.status, 200) << board.body;
    // The euro sign takes three bytes in UTF-8. A mask that kept two bytes would cut it apart and
    // leave text that is not valid in JSON; keeping two characters gives "€x".
    EXPECT_EQ(board.Json()["users"][0]["email"], "€x***@example.com");

    // A winner whose stored address is not even UTF-8 is left out; the
    // others are still listed. PostgreSQL stores no such text at all: the
    // address is refused when it comes.
    const std::int64_t now = clock.NowMs();
    const auto id =
        server->admin().CreateEvent({"Euro Run", "", now - 1000, now + 3600000, 3, true});
    // The bytes ff and fe occur nowhere in valid UTF-8, so the stores part ways here: PostgreSQL
    // refuses the user, SQLite takes it. With 900 that winner would head the list if it were not
    // left out, and so both stores must give the same two winners below.
    if (postgres) {
        EXPECT_THROW(server->admin().CreateUser("\xff\xfe@example.com", "Secret#123"),
                     StorageError);
    } else {
        server->admin().CreateUser("\xff\xfe@example.com", "Secret#123");
        server->admin().AddWinner(id, "\xff\xfe@example.com", 900, 3.0);
    }
    server->admin().AddWinner(id, "€x@example.com", 800, 2.0);
    server->admin().AddWinner(id, "jo@example.com", 100, 1.0);
    const Reply live = client->Get("/user/event/current", jo);
    ASSERT_EQ(live.status, 200) << live.body;
    EXPECT_EQ(live.Json()["winners"],
              Json::parse(R"([{"score":800,"email":"€x***@example.com","usdAmount":2.0},
                                                      {"score":100,"email":"jo@example.com","usdAmount":1.0}])"));
}

TEST_P(SocialTest, RecentEventsComeNewestFirstInPages) {
    const std::string jo = client->Register("jo@example.com");
    const std::int64_t now = clock.NowMs();
    for (int i = 0; i < 3; ++i) {
        // The events start at now, now + 1000 and now + 2000 and last 500 ms each. With the clock
        // still at now, Event 2 has not begun, hence "upcoming" below.
        server->admin().CreateEvent(
            {"Event " + std::to_string(i), "d", now + i * 1000, now + i * 1000 + 500, 1, true});
    }
    const Json first = client->Get("/user/event/recent?pageSize=2&pageNumber=0", jo).Json();
    // An assertion rather than an expectation, since indexing a const JSON array past its end is
    // undefined; the test must stop here if the list is short.
    ASSERT_EQ(first["eventList"].size(), 2u);
    EXPECT_EQ(first["eventList"][0]["name"], "Event 2");
    EXPECT_EQ(
        Keys(first["eventList"][0]),
        (Strings{"id", "name", "description", "startDate", "endDate", "isActive", "status",
                 "totalWinners", "startTimeInUTC", "endTimeInUTC", "createdAt", "updatedAt"}));
    EXPECT_EQ(first["eventList"][0]["status"], "upcoming");
    // Pages count from zero: with two to a page, page 0 holds Event 2 and Event 1, and page 1 the
    // one left over.
    const Json second = client->Get("/user/event/recent?pageSize=2&pageNumber=1", jo).Json();
    ASSERT_EQ(second["eventList"].size(), 1u);
    EXPECT_EQ(second["eventList"][0]["name"], "Event 0");
    // A size of zero, a negative page, a size that is no number and a missing size are each
    // refused, not replaced by a default.
    for (const char* query : {"pageSize=0&pageNumber=0", "pageSize=10&pageNumber=-1",
                              "pageSize=x&pageNumber=0", "pageNumber=0"}) {
        EXPECT_EQ(client->Get(std::string("/user/event/recent?") + query, jo).status, 400) << query;
    }
}

TEST_P(SocialTest, ARegistrationWithACodeRecordsTheInviteAndRewardsTheReferrerOnceTheFriendPlays) {
    server->admin().SetReferralReward(2500);
    // Posted by hand because the test needs the referral code from the reply as well as the token.
    const Reply jo = client->Post(
        "/user/register",
        Json{{"email", "jo@example.com"}, {"password", "Secret#123"}, {"referred_by", ""}}.dump());
    const std::string joJwt = jo.Json()["token"];
    const std::string code = jo.Json()["referralCode"];
    const std::string friendJwt = client->Register("friend@example.com", "Secret#123", code);
    // A registration alone pays nothing: made-up accounts cost nothing to make.
    EXPECT_TRUE(client->Get("/user/transactions/history?pageNumber=0&pageSize=10", joJwt)
                    .Json()["data"]
                    .empty());
    EXPECT_EQ(client->Total(joJwt), 0);
    // The friend plays twice so that a reward paid for each score would show: Jo would then have
    // two entries and 5000 points instead of one entry and 2500.
    Earn(friendJwt, 100);
    Earn(friendJwt, 200);

    const Json invites = client->Get("/user/invites", joJwt).Json();
    EXPECT_EQ(Keys(invites), (Strings{"code", "message", "invites", "totalCount"}));
    ASSERT_EQ(invites["invites"].size(), 1u);
    EXPECT_EQ(Keys(invites["invites"][0]), (Strings{"_id", "email", "referral_id"}));
    EXPECT_EQ(invites["invites"][0]["email"], "friend@example.com");

    const Json history =
        client->Get("/user/transactions/history?pageNumber=0&pageSize=10", joJwt).Json();
    EXPECT_EQ(Keys(history), (Strings{"code", "message", "data", "count"}));
    ASSERT_EQ(history["data"].size(), 1u);
    EXPECT_EQ(Keys(history["data"][0]), (Strings{"amount", "type", "description", "email"}));
    EXPECT_EQ(history["data"][0]["amount"], 2500);
    EXPECT_EQ(history["data"][0]["email"], "friend@example.com");
    EXPECT_EQ(client->Total(joJwt), 2500);
}

// TEST_P only defines patterns; without an instantiation of the suite googletest has no StoreKind
// to run them with.
CITYDRIVE_ON_EACH_STORE(SocialTest);

}  // namespace
}  // namespace citydrive::server::testing
