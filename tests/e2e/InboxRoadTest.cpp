/*
 * Follows one player through the notification switch and the inbox, comparing the screens with
 * what the reference backend lists. The fixture connects the backend's pushes to the device SDK
 * and keeps two traces, the HTTP exchanges of the game's client and the pushes received. The
 * pushes arrive on the SDK's thread, so a test reads them through Pushes().
 */
#include <httplib.h>

#include <mutex>

#include "PushWiring.h"
#include "account/AccountFixture.h"
#include "core/PreferenceKeys.h"
#include "notify/GetUserNotification.h"
#include "platform/sdk/PushMessaging.h"
#include "platform/store/Prefs.h"

namespace citydrive {
namespace {

using Keys = PreferenceKeys;

// A player's road through the switch and the inbox against the reference
// backend, the backend's pushes reaching this device's SDK as the runner
// connects them.
class InboxRoadTest : public testing::AccountFixture {
  protected:
    InboxRoadTest() {
        PushMessaging::RegisterDevice(dataDir / "device");
        backend->admin().SetPushSender(std::make_shared<DevicePushChannel>());
        HttpClient::Shared().SetObserver([this](const HttpExchange& exchange) {
            exchanges.push_back(exchange.method + " " + exchange.path);
        });
        // What reaches the device's SDK, heard on the SDK's thread.
        listener = PushMessaging::SubscribeMessageReceived(
            [this](const void*, const PushMessaging::MessageReceivedEventArgs& e) {
                // The lock guards the list of pushes, which is filled here on the SDK's thread and
                // read on the test's.
                std::lock_guard lock(mutex);
                pushes.push_back(e.message.From + ": " + e.message.Title);
            });
    }
    ~InboxRoadTest() override {
        // Unsubscribing comes first so that no further message is handed over; the wait then lets
        // a running callback finish before the mutex and the list it uses are destroyed.
        PushMessaging::Unsubscribe(listener);
        PushMessaging::WaitIdle();
    }

    std::vector<std::string> Pushes() {
        // Waits before taking the lock: the listener needs the same mutex, so waiting while
        // holding it could block both threads. The result is a copy, which later pushes do not
        // change.
        PushMessaging::WaitIdle();
        std::lock_guard lock(mutex);
        return pushes;
    }

    void RegisterPlayer(const std::string& email) {
        OpenMenu();
        Click("FirstRunSignUpButton");
        Register(email, kPassword, kPassword);
        ASSERT_TRUE(IsShown("LoggedInView"));
    }

    // The inbox as the backend keeps it for the logged-in player.
    Json BackendInbox() const {
        // A client of its own keeps this request out of the exchanges recorded from the game's
        // client. If no answer comes, the result is a null Json.
        httplib::Client client("127.0.0.1", backend->Port());
        auto answer =
            client.Get("/user/notifications", {{"jwt", Prefs::GetString(Keys::kIdToken)}});
        return answer ? Json::parse(answer->body) : Json();
    }

    void Slide(float value) {
        ASSERT_TRUE(screens->Slide("NotificationSwitch", value, 0)) << screens->failure();
        Settle();
    }

    std::vector<std::string> exchanges;
    PushMessaging::SubscriptionId listener = 0;
    std::mutex mutex;
    std::vector<std::string> pushes;
};

TEST_F(InboxRoadTest, TheSwitchDecidesThePushAndTheInboxShowsAndMarksWhatTheBackendKeeps) {
    const std::string email = "inbox@example.com";
    RegisterPlayer(email);
    PushMessaging::WaitIdle();
    ASSERT_EQ(Prefs::GetString(Keys::kFcmToken), PushMessaging::DeviceToken());

    Click("NotificationSettingsButton");
    Settle();
    Slide(1);
    backend->admin().Notify(email, "Double points", "This weekend only");
    EXPECT_EQ(Pushes(), (std::vector<std::string>{"citydrive-rewards: Double points"}));

    Slide(0);
    backend->admin().Notify(email, "Quiet", "Not pushed");
    // Pushes() returns everything since the fixture was built, so a count still at one means that
    // "Quiet" was not pushed.
    EXPECT_EQ(Pushes().size(), 1u) << "switched off, nothing more is pushed";
    Click("NotificationSettingsCloseButton");

    Click("InboxButton");
    Settle();
    const Json listed = BackendInbox();
    // The switch governs pushes only: "Quiet" is missing from the pushes but still counts in the
    // inbox.
    ASSERT_EQ(listed["data"].size(), 3u) << "welcome, and the operator's two";
    EXPECT_EQ(ScreenDriver::TextOf("UnreadCountText"),
              listed["unreadNotification"].get<std::string>());
    Transform& list = GameObject::Find("InboxList")->transform();
    std::vector<GameObject*> rows;
    for (int i = 0; i < list.childCount(); ++i) {
        // Rows are told from other children of the list by the name a clone of the template
        // carries.
        if (list.GetChild(i).gameObject().name() == "template(Clone)") {
            rows.push_back(&list.GetChild(i).gameObject());
        }
    }
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row i must show subject i, so the screen has to keep the backend's order.
        EXPECT_EQ(rows[i]->transform().Find("SubjectText")->gameObject().GetComponent<Text>()->text,
                  listed["data"][i]["subject"].get<std::string>());
    }

    // The first entry is "Quiet", the last one sent, so a click on the first row must open it and
    // mark this id.
    const auto id = listed["data"][0]["id"].get<std::int64_t>();
    ASSERT_TRUE(rows[0]->transform().Find("bgImage")->gameObject().GetComponent<Button>()->Click());
    Settle();
    EXPECT_EQ(ScreenDriver::TextOf("NotificationDetailsSubject"), "Quiet");
    // Asks the backend again, because the earlier listing was taken before the click.
    EXPECT_EQ(BackendInbox()["data"][0]["is_read"], true)
        << "notification " << id << " marked read";
    EXPECT_EQ(GetUserNotification::Instance()->currentRequest.uri,
              backend->BaseUrl() + "user/notifications?notificationId=" + std::to_string(id));

    Click("NotificationDetailsCloseButton");
    Click("InboxCloseButton");
    const std::size_t before = exchanges.size();
    Click("InboxButton");
    Settle();
    EXPECT_EQ(exchanges.size(), before) << "the rows exist: no second fetch";
}

}  // namespace
}  // namespace citydrive
