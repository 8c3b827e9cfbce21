#include <httplib.h>

#include "PushWiring.h"
#include "account/AccountFixture.h"
#include "core/PreferenceKeys.h"
#include "notify/GetUserNotification.h"
#include "platform/sdk/PushMessaging.h"
#include "platform/store/Prefs.h"
#include "support/LogCapture.h"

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
    }
    ~InboxRoadTest() override { PushMessaging::WaitIdle(); }

    void RegisterPlayer(const std::string& email) {
        OpenMenu();
        Click("FirstRunSignUpButton");
        Type("RegisterEmailField", email);
        Type("RegisterPasswordField", kPassword);
        Type("RegisterRetryPasswordField", kPassword);
        Click("RegisterButton");
        Settle();
        ASSERT_TRUE(IsShown("LoggedInView"));
    }

    // The inbox as the backend keeps it for the logged-in player.
    Json BackendInbox() const {
        httplib::Client client("127.0.0.1", backend->Port());
        auto answer = client.Get("/user/notifications", {{"jwt", Prefs::GetString(Keys::kIdToken)}});
        return answer ? Json::parse(answer->body) : Json();
    }

    void Slide(float value) {
        ASSERT_TRUE(screens->Slide("NotificationSwitch", value, 0)) << screens->failure();
        Settle();
    }

    std::vector<std::string> exchanges;
};

TEST_F(InboxRoadTest, TheSwitchDecidesThePushAndTheInboxShowsAndMarksWhatTheBackendKeeps) {
    const std::string email = "inbox@example.com";
    RegisterPlayer(email);
    PushMessaging::WaitIdle();
    ASSERT_EQ(Prefs::GetString(Keys::kFcmToken), PushMessaging::DeviceToken());

    Click("NotificationSettingsButton");
    Settle();
    Slide(1);
    testing::LogCapture log;
    backend->admin().Notify(email, "Double points", "This weekend only");
    PushMessaging::WaitIdle();
    EXPECT_TRUE(log.Contains("Received a new message from: citydrive-rewards")) << log.Joined();

    Slide(0);
    backend->admin().Notify(email, "Quiet", "Not pushed");
    PushMessaging::WaitIdle();
    const std::string lines = log.Joined();
    const auto first = lines.find("Received a new message from");
    EXPECT_EQ(lines.find("Received a new message from", first + 1), std::string::npos)
        << "switched off, nothing more is pushed";
    Click("NotificationSettingsCloseButton");

    Click("InboxButton");
    Settle();
    const Json listed = BackendInbox();
    ASSERT_EQ(listed["data"].size(), 3u) << "welcome, and the operator's two";
    EXPECT_EQ(ScreenDriver::TextOf("UnreadCountText"), listed["unreadNotification"].get<std::string>());
    Transform& list = GameObject::Find("InboxList")->transform();
    std::vector<GameObject*> rows;
    for (int i = 0; i < list.childCount(); ++i) {
        if (list.GetChild(i).gameObject().name() == "template(Clone)") {
            rows.push_back(&list.GetChild(i).gameObject());
        }
    }
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->transform().Find("SubjectText")->gameObject().GetComponent<Text>()->text,
                  listed["data"][i]["subject"].get<std::string>());
    }

    const auto id = listed["data"][0]["id"].get<std::int64_t>();
    ASSERT_TRUE(rows[0]->transform().Find("bgImage")->gameObject().GetComponent<Button>()->Click());
    Settle();
    EXPECT_EQ(ScreenDriver::TextOf("NotificationDetailsSubject"), "Quiet");
    EXPECT_EQ(BackendInbox()["data"][0]["is_read"], true) << "notification " << id << " marked read";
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
