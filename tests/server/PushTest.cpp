/*
 * Checks which notifications go out to a player's device, using a sender that records them in
 * place of a push service. A player's registration at /user/fcm decides whether a push is made and
 * to which token, and an admin call then sets it off. The inbox is separate: a notification is
 * listed there whether or not it could be pushed. The sender is shared between fixture and server,
 * so the tests see what the server handed over.
 */
#include <mutex>
#include <stdexcept>

#include "ServerTest.h"
#include "push/PushRelay.h"
#include "push/PushSender.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

// The mutex lets the server call Send on one thread while a test reads on another.
class RecordingSender final : public PushSender {
  public:
    void Send(const PushNotification& notification) override {
        std::lock_guard lock(mutex_);
        // Throws before recording, so a failed push never shows up in sent().
        if (fail) {
            throw std::runtime_error("push service down");
        }
        sent_.push_back(notification);
    }
    // Returns a copy made under the lock, so the caller can walk through it while further pushes
    // arrive.
    std::vector<PushNotification> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Set by a test before it causes the push that has to fail. The test writes it without the
    // lock, so no push may be under way at that moment.
    bool fail = false;

  private:
    mutable std::mutex mutex_;
    std::vector<PushNotification> sent_;
};

class PushTest : public ServerTest {
  protected:
    // The base class starts the server that the sender is handed to, so it goes first.
    void SetUp() override {
        ServerTest::SetUp();
        server->admin().SetPushSender(sender);
    }
    // The player's registration, as the notifications switch sends it.
    void RegisterPush(const std::string& jwt, const std::string& token, bool on) {
        const Json body = {
            {"fcmToken", token}, {"gameId", 2}, {"notification", on}, {"message", ""}};
        ASSERT_EQ(client->Put("/user/fcm", body.dump(), jwt).status, 200);
    }
    // The tokens in the order of sending, with repeats kept, so that a comparison also catches a
    // push made twice.
    std::vector<std::string> Tokens() const {
        std::vector<std::string> tokens;
        for (const auto& push : sender->sent()) {
            tokens.push_back(push.token);
        }
        return tokens;
    }

    std::shared_ptr<RecordingSender> sender = std::make_shared<RecordingSender>();
};

TEST_P(PushTest, AnOperatorNotificationIsPushedToAPlayerWhoTurnedNotificationsOn) {
    const std::string jo = client->Register("jo@example.com");
    EXPECT_TRUE(sender->sent().empty()) << "the welcome note comes before any registration";
    RegisterPush(jo, "device-of-jo", true);

    server->admin().Notify("jo@example.com", "Double points", "This weekend only");

    const auto sent = sender->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].token, "device-of-jo");
    EXPECT_EQ(sent[0].from, PushRelay::kSenderName);
    EXPECT_EQ(sent[0].subject, "Double points");
    EXPECT_EQ(sent[0].message, "This weekend only");
    const Json inbox = client->Get("/user/notifications", jo).Json();
    // The inbox lists the newest first. The welcome note is in there as well, so entry 0 is the
    // operator's notification.
    EXPECT_EQ(sent[0].notificationId, inbox["data"][0]["id"].get<std::int64_t>())
        << "the inbox's own notification";
}

TEST_P(PushTest, OnlyTheLatestRegistrationWithNotificationsOnAndATokenIsPushed) {
    const struct {
        const char* name;
        // An empty list means that the player never registers a device. Otherwise the last pair is
        // the one that must decide.
        std::vector<std::pair<std::string, bool>> registrations;  // in order
        bool pushed;
    } cases[] = {
        {"never registered", {}, false},
        {"switched off", {{"device", false}}, false},
        {"on, then off", {{"device", true}, {"device", false}}, false},
        {"off, then on", {{"device", false}, {"device", true}}, true},
        {"on without a token", {{"", true}}, false},
    };
    int player = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so that no registration from an earlier case is left to
        // count.
        const std::string email = "p" + std::to_string(++player) + "@example.com";
        const std::string jwt = client->Register(email);
        for (const auto& [token, on] : c.registrations) {
            RegisterPush(jwt, token, on);
        }
        // The sender keeps recording across the cases, so only the growth during this one is
        // compared.
        const std::size_t before = sender->sent().size();
        server->admin().Notify(email, "Hi", "There");
        EXPECT_EQ(sender->sent().size(), before + (c.pushed ? 1 : 0));
    }
}

TEST_P(PushTest, ANotificationToEveryPlayerIsPushedToEachWhoWantsIt) {
    RegisterPush(client->Register("jo@example.com"), "device-of-jo", true);
    RegisterPush(client->Register("al@example.com"), "device-of-al", false);
    RegisterPush(client->Register("bo@example.com"), "device-of-bo", true);
    // The result counts the players notified, which is all three, while the push goes to only the
    // two who have it switched on.
    EXPECT_EQ(server->admin().Notify("", "Maintenance", "Tonight"), 3);
    EXPECT_EQ(Tokens(), (std::vector<std::string>{"device-of-jo", "device-of-bo"}));
}

TEST_P(PushTest, ACompletedWithdrawalIsPushed) {
    const std::string jo = client->Register("jo@example.com");
    RegisterPush(jo, "device-of-jo", true);
    // 60000 points cover the withdrawal of 50000 that follows.
    server->admin().Grant("jo@example.com", 60000);
    const Reply withdrawal = client->Post(
        "/user/withdraw",
        client->WithdrawBody("jo@example.com", 50000, "BTC", clock.NowMs()).dump(), jo);
    ASSERT_EQ(withdrawal.status, 200) << withdrawal.body;
    // The id travels as a string in the JSON, but the admin call takes a number.
    const std::int64_t id = std::stoll(withdrawal.Json()["_id"].get<std::string>());

    server->admin().CompleteWithdrawal(id, "0xabc");

    const auto sent = sender->sent();
    // Only the last push is looked at, since others may have come before it; back() needs at least
    // one.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().subject, "Withdrawal completed");
    EXPECT_EQ(sent.back().token, "device-of-jo");
}

TEST_P(PushTest, AFailingPushServiceLosesOnlyThePush) {
    const std::string jo = client->Register("jo@example.com");
    RegisterPush(jo, "device-of-jo", true);
    sender->fail = true;
    // The sender throws during this call, yet the call returns 1: the failure stays inside the
    // server and the inbox entry remains.
    EXPECT_EQ(server->admin().Notify("jo@example.com", "Still here", "In the inbox"), 1);
    EXPECT_EQ(client->Get("/user/notifications", jo).Json()["data"][0]["subject"], "Still here");
}

TEST_P(PushTest, WithoutASenderNothingIsPushedAndTheInboxStillListsAll) {
    // Takes away the recording sender that SetUp installed.
    server->admin().SetPushSender(nullptr);
    const std::string jo = client->Register("jo@example.com");
    RegisterPush(jo, "device-of-jo", true);
    EXPECT_EQ(server->admin().Notify("jo@example.com", "Quiet", "No push"), 1);
    EXPECT_TRUE(sender->sent().empty());
    // The two unread are the welcome note and this notification. The count is sent as a string.
    EXPECT_EQ(client->Get("/user/notifications", jo).Json()["unreadNotification"], "2");
}

CITYDRIVE_ON_EACH_STORE(PushTest);

}  // namespace
}  // namespace citydrive::server::testing
