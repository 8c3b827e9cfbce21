/*
 * Plays the game's part over HTTP to check the player's inbox and the push-token route by status
 * code and JSON answer. Registration yields the token that goes with each later request, while
 * operator messages are sent by direct calls to the server's admin object. The expected counts
 * rely on a fresh player's inbox holding just the welcome message.
 */
#include "ServerTest.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

class InboxTest : public ServerTest {};

TEST_P(InboxTest, WelcomeNotificationCanBeMarkedReadByItsOwnerOnly) {
    const std::string jo = client->Register("jo@example.com");
    const std::string other = client->Register("other@example.com");
    const Json inbox = client->Get("/user/notifications", jo).Json();
    EXPECT_EQ(Keys(inbox), (std::vector<std::string>{"code", "data", "unreadNotification"}));
    ASSERT_EQ(inbox["data"].size(), 1u);
    // Comparing vectors checks the order of the keys as well as their names, since ordered_json
    // keeps the order of the answer.
    EXPECT_EQ(Keys(inbox["data"][0]),
              (std::vector<std::string>{"id", "subject", "message", "is_read", "user_id",
                                        "createdAt", "updatedAt"}));
    EXPECT_EQ(inbox["unreadNotification"], "1");
    const std::string id = std::to_string(inbox["data"][0]["id"].get<int>());

    // The id exists but belongs to jo, so another player gets 404; the unread count is read again
    // to show that the refused request marked nothing.
    EXPECT_EQ(client->Put("/user/notifications?notificationId=" + id, "", other).status, 404);
    EXPECT_EQ(client->Get("/user/notifications", jo).Json()["unreadNotification"], "1");
    const Reply marked = client->Put("/user/notifications?notificationId=" + id, "", jo);
    ASSERT_EQ(marked.status, 200) << marked.body;
    const Json after = client->Get("/user/notifications", jo).Json();
    EXPECT_EQ(after["unreadNotification"], "0");
    EXPECT_EQ(after["data"][0]["is_read"], true);
    // "1x" guards against a number parser that stops at the first bad character and would take it
    // for 1.
    for (const char* bad : {"", "abc", "-1", "1x"}) {
        EXPECT_EQ(
            client->Put(std::string("/user/notifications?notificationId=") + bad, "", jo).status,
            400)
            << bad;
    }
}

TEST_P(InboxTest, OperatorNotificationsReachOneOrEveryPlayer) {
    const std::string jo = client->Register("jo@example.com");
    const std::string al = client->Register("al@example.com");
    // An empty e-mail addresses every player, and the result is the number reached, here the two
    // registered above.
    EXPECT_EQ(server->admin().Notify("", "Double points", "This weekend only"), 2);
    EXPECT_EQ(server->admin().Notify("jo@example.com", "For you", "Hi"), 1);
    // The inbox lists the newest first: jo's own message precedes the broadcast, which in turn
    // precedes the welcome in al's inbox.
    EXPECT_EQ(client->Get("/user/notifications", jo).Json()["data"][0]["subject"], "For you");
    EXPECT_EQ(client->Get("/user/notifications", al).Json()["data"][0]["subject"], "Double points");
    EXPECT_THROW(server->admin().Notify("nobody@example.com", "x", "y"), std::invalid_argument);
}

TEST_P(InboxTest, PushTokenRegistrationAcceptsTheGamesBodyAndRefusesWrongTypes) {
    const std::string jo = client->Register("jo@example.com");
    // An empty token is accepted, but notification must be a JSON boolean, so 1 is refused, as is
    // a body that lacks fields.
    const struct {
        Json body;
        int status;
    } cases[] = {
        {{{"fcmToken", "tok-1"}, {"gameId", 2}, {"notification", true}, {"message", ""}}, 200},
        {{{"fcmToken", ""}, {"gameId", 2}, {"notification", false}, {"message", ""}}, 200},
        {{{"fcmToken", "tok-1"}, {"gameId", 2}, {"notification", 1}, {"message", ""}}, 400},
        {{{"gameId", 2}, {"notification", true}}, 400},
    };
    for (const auto& c : cases) {
        const Reply reply = client->Put("/user/fcm", c.body.dump(), jo);
        EXPECT_EQ(reply.status, c.status) << c.body.dump() << " -> " << reply.body;
    }
}

CITYDRIVE_ON_EACH_STORE(InboxTest);

}  // namespace
}  // namespace citydrive::server::testing
