/*
 * Checks the limits on inviting: rewards per referrer and day, rewards per referrer in all, and
 * registrations from one address in an hour. The fixture registers jo and keeps her referral code
 * for the friends. A reward falls due when an invited friend plays, so the tests register, play,
 * move the clock and then count jo's rewards.
 */
#include "ServerTest.h"
#include "rules/ApiError.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

class ReferralsTest : public ServerTest {
  protected:
    void SetUp() override {
        // The limits have to be set before the base class starts the server with them.
        limits.referralRewardsPerDay = 2;
        limits.registrationsPerAddressPerHour = 10;
        ServerTest::SetUp();
        server->admin().SetReferralReward(1000);
        const Reply jo = client->Post(
            "/user/register",
            Json{{"email", "jo@example.com"}, {"password", "Secret#123"}, {"referred_by", ""}}
                .dump());
        joJwt = jo.Json()["token"];
        code = jo.Json()["referralCode"];
    }
    // A post with the same text and signature would be taken as a replay, so serial_ moves each
    // time back by one more millisecond: now - 1, then now - 2.
    void Play(const std::string& jwt) {
        const Reply reply = client->Post(
            "/user/scores", client->ScoreBody(100, "lvl1", clock.NowMs() - ++serial_).dump(), jwt);
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    // Jo herself never plays, so her history holds nothing but rewards and its count is their
    // number.
    std::int64_t Rewards() {
        return client->Get("/user/transactions/history?pageNumber=0&pageSize=100", joJwt)
            .Json()["count"];
    }
    std::string joJwt;
    std::string code;
    std::int64_t serial_ = 0;
};

// Rewards per referrer per UTC day are capped; an invited player who played
// past the cap pays the referrer at a level on a later day.
TEST_P(ReferralsTest, RewardsPerReferrerPerDayAreCappedAndWaitForALaterDay) {
    std::vector<std::string> friends;
    for (int i = 0; i < 3; ++i) {
        friends.push_back(
            client->Register("friend" + std::to_string(i) + "@example.com", "Secret#123", code));
        // The third friend plays when the day's two rewards are used up, so jo stays at 2000
        // although three friends have played.
        Play(friends.back());
    }
    EXPECT_EQ(Rewards(), 2);
    EXPECT_EQ(client->Total(joJwt), 2000);
    clock.Advance(std::chrono::hours(24));
    Play(friends[0]);  // already paid for: nothing more
    EXPECT_EQ(Rewards(), 2);
    // This friend's first level went unpaid, so the next one on a new day pays the third reward
    // and brings jo to 3000.
    Play(friends[2]);
    EXPECT_EQ(Rewards(), 3);
    EXPECT_EQ(client->Total(joJwt), 3000);
}

class ReferralTotalTest : public ReferralsTest {
  protected:
    void SetUp() override {
        // Set before the parent's SetUp for the same reason as the other limits; the daily limit
        // of 2 stays in force.
        limits.referralRewardsPerReferrer = 3;
        ReferralsTest::SetUp();
    }
};

// Past the total a referrer is paid no more, whatever day it is.
TEST_P(ReferralTotalTest, RewardsPerReferrerAreCappedInAll) {
    for (int i = 0; i < 5; ++i) {
        Play(client->Register("friend" + std::to_string(i) + "@example.com", "Secret#123", code));
        // 25 hours put each friend on a day of their own, so the daily limit never applies and
        // only the total of 3 can stop the last two rewards.
        clock.Advance(std::chrono::hours(25));
    }
    EXPECT_EQ(Rewards(), 3);
    EXPECT_EQ(client->Total(joJwt), 3000);
}

TEST_P(ReferralsTest, RegistrationsPerClientAddressAreLimited) {
    // Jo's registration in SetUp was the first of the ten allowed, so nine more fill the hour and
    // the next is refused.
    for (int i = 1; i < 10; ++i) {
        client->Register("p" + std::to_string(i) + "@example.com");
    }
    const Reply refused = client->Post(
        "/user/register",
        Json{{"email", "one-more@example.com"}, {"password", "Secret#123"}, {"referred_by", ""}}
            .dump());
    EXPECT_EQ(refused.status, 429) << refused.body;
    // The length of this refusal's body must not be one of those that ApiError classifies.
    EXPECT_FALSE(ApiError::IsClassifiedLength(refused.body.size())) << refused.body;
    clock.Advance(std::chrono::hours(1));
    client->Register("one-more@example.com");
}

CITYDRIVE_ON_EACH_STORE(ReferralsTest);
CITYDRIVE_ON_EACH_STORE(ReferralTotalTest);

}  // namespace
}  // namespace citydrive::server::testing
