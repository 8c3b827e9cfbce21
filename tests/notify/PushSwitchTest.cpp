/*
 * Drives the notification switch in the main menu's settings panel and checks what the backend
 * receives. A move of the slider sends one PUT with the stored device token and the player's
 * choice, while the switch keeps its own status and background picture. The first opening of the
 * panel in a loaded scene also registers once; later openings must not. Tests therefore count
 * requests before and after a step instead of expecting a fixed total.
 */
#include <fmt/format.h>

#include <ostream>

#include "notify/NotifyFixture.h"
#include "notify/postFCMToken.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "support/LogCapture.h"

namespace citydrive::testing {
namespace {

class PushSwitchTest : public NotifyFixture {
  protected:
    void SetUp() override { LoadMenu(); }

    // The device's token as the scene's listener stored it from the SDK's thread.
    std::string RegisterDevice() {
        // The token is stored from the SDK's thread, so it can be read only once that thread is
        // idle.
        PushMessaging::RegisterDevice();
        PushMessaging::WaitIdle();
        return Prefs::GetString(PreferenceKeys::kFcmToken);
    }

    // Found also while its panel is closed.
    postFCMToken& Switch() { return *FindObjectOfType<postFCMToken>(true); }
    // Works only while the panel is open: a closed one is not found, and the result is
    // dereferenced unchecked.
    Slider& SwitchSlider() {
        return *GameObject::Find("NotificationSwitch")->GetComponent<Slider>();
    }
    std::string Background() {
        return GameObject::Find("NotificationSwitchBackground")->GetComponent<Image>()->sprite;
    }
    // The player drags the switch to `value` and lets the frame run.
    void Move(float value) {
        ASSERT_TRUE(screens->Slide("NotificationSwitch", value, 0)) << screens->failure();
        ASSERT_TRUE(screens->Settle()) << screens->failure();
    }
    // Empty when nothing was sent, so a failure message can print it without a check.
    std::string LastBody() {
        const auto sent = Requests("PUT", "/user/fcm");
        return sent.empty() ? std::string() : sent.back().body;
    }
};

// The switch is put at `from`, then moved to `to`; the remaining fields are the state expected
// after the second move.
struct Move {
    const char* name;
    float from;
    float to;
    bool notification;
    std::int32_t currentStatus;
    const char* background;  // after the move
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const Move& c, std::ostream* os) { *os << c.name; }

// In the base clause Move names the struct. Inside the tests it names the inherited method, which
// hides the struct there.
class SwitchMoveTest : public PushSwitchTest, public ::testing::WithParamInterface<Move> {};

TEST_P(SwitchMoveTest, RegistersTheTokenWithTheChoiceAndTheBackgroundFollowsOnlyTheEnds) {
    const std::string token = RegisterDevice();
    ASSERT_FALSE(token.empty());
    Press("NotificationSettingsButton");
    Move(GetParam().from);
    // Counted after the opening and the first move, so only the request of the second move is
    // measured.
    const std::size_t before = Requests("PUT", "/user/fcm").size();

    Move(GetParam().to);

    const auto sent = Requests("PUT", "/user/fcm");
    ASSERT_EQ(sent.size(), before + 1) << "one registration for one move";
    // Doubled braces are literal ones for fmt, and the bool is written as true or false without
    // quotes, as JSON needs it.
    EXPECT_EQ(sent.back().body,
              fmt::format(R"({{"fcmToken":"{}","gameId":2,"notification":{},"message":""}})", token,
                          GetParam().notification));
    EXPECT_EQ(sent.back().Header("jwt"), kJwt);
    EXPECT_EQ(Switch().currentStatus, GetParam().currentStatus);
    EXPECT_EQ(Switch().Status, GetParam().notification);
    EXPECT_EQ(Background(), GetParam().background);
}

// Only a full 1 counts as on, and only 0 and 1 change the picture. Going from 1 to 0.6 thus sends
// false but keeps switch_on, and going from 0 to 0.99 sends false and keeps switch_off.
INSTANTIATE_TEST_SUITE_P(
    Moves, SwitchMoveTest,
    ::testing::Values(Move{"On", 0, 1, true, 1, "switch_on"},
                      Move{"Off", 1, 0, false, 0, "switch_off"},
                      Move{"BetweenCountsAsOffAndKeepsThePicture", 1, 0.6f, false, 0, "switch_on"},
                      Move{"AlmostOnIsOff", 0, 0.99f, false, 0, "switch_off"}),
    [](const ::testing::TestParamInfo<Move>& info) { return std::string(info.param.name); });

// No device is registered here, so the store has no token. The choice is still sent, with an empty
// string in the token's place.
TEST_F(PushSwitchTest, BeforeAnyTokenEventTheRegistrationCarriesAnEmptyToken) {
    Press("NotificationSettingsButton");
    Move(1);
    EXPECT_EQ(LastBody(), R"({"fcmToken":"","gameId":2,"notification":true,"message":""})");
}

TEST_F(PushSwitchTest, TheFirstOpeningOfASceneShowsTheScenesStateAndRegistersItOnce) {
    for (const bool serverStatus : {false, true}) {
        SCOPED_TRACE(serverStatus);
        // Loads the scene anew in each turn, as only the first opening after a load registers. The
        // status must be set before that opening, which copies it to the slider.
        LoadMenu();
        Switch().serverStatus = serverStatus;
        const std::size_t before = Requests("PUT", "/user/fcm").size();
        Press("NotificationSettingsButton");
        EXPECT_EQ(SwitchSlider().value(), serverStatus ? 1.0f : 0.0f);
        const auto sent = Requests("PUT", "/user/fcm");
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_NE(sent.back().body.find(serverStatus ? R"("notification":true)"
                                                     : R"("notification":false)"),
                  std::string::npos);
    }
}

TEST_F(PushSwitchTest, ReopeningThePanelShowsThePlayersChoiceAndSendsNothing) {
    Press("NotificationSettingsButton");
    Move(1);
    const std::size_t afterMove = Requests("PUT", "/user/fcm").size();
    // Two rounds, so a state that survives one reopening but not the next is noticed.
    for (int opening = 0; opening < 2; ++opening) {
        Press("NotificationSettingsCloseButton");
        Press("NotificationSettingsButton");
    }
    EXPECT_EQ(SwitchSlider().value(), 1.0f);
    EXPECT_EQ(Background(), "switch_on");
    EXPECT_EQ(Requests("PUT", "/user/fcm").size(), afterMove)
        << "the backend keeps the player's on: " << LastBody();
    EXPECT_NE(LastBody().find(R"("notification":true)"), std::string::npos);
}

TEST_F(PushSwitchTest, ALoggedOutPlayerGetsTheLoginAlertAndNothingIsSent) {
    // Cleared after SetUp, whose LoadMenu has just set it.
    GameConfig::isLoggedIn = false;
    Press("NotificationSettingsButton");
    EXPECT_FALSE(Shown("NotificationSettingsPanel"));
    EXPECT_EQ(TextOf("AlertText"), "You must login first to continue...");
    EXPECT_TRUE(Requests("PUT", "/user/fcm").empty());
}

TEST_F(PushSwitchTest, AFailedRegistrationIsLoggedAndTheSwitchStaysWhereThePlayerPutIt) {
    Press("NotificationSettingsButton");
    // Stopped after the opening, so that registration still succeeds and only the one for the move
    // fails. The fixture's destructor calls Stop again, so Stop has to bear a second call.
    stub.Stop();
    LogCapture log;
    Move(1);
    EXPECT_TRUE(log.Contains("failure in sending fcm token")) << log.Joined();
    EXPECT_EQ(SwitchSlider().value(), 1.0f);
    EXPECT_EQ(Background(), "switch_on");
}

}  // namespace
}  // namespace citydrive::testing
