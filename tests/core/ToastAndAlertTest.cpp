/*
 * Checks the toast and the alert of the main menu as the account controller's toaster drives them:
 * how long a toast stays, when the alert replaces a panel, and what closing the alert sets off.
 * The fixture loads the menu scene, runs a frame and only then takes the controller from
 * UserLoginHandler::Instance. The flags that steer the alert are static, so the tests set them
 * directly.
 */
#include <gtest/gtest.h>

#include "account/AnimationController.h"
#include "account/UserLoginHandler.h"
#include "core/GameConfig.h"
#include "platform/engine/Engine.h"
#include "platform/sdk/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "scenes/BuildScenes.h"
#include "support/EngineFixture.h"

namespace citydrive {
namespace {

class ToastAndAlertTest : public testing::EngineFixture {
  protected:
    ToastAndAlertTest() {
        scenes::RegisterBuildScenes();
        engine->LoadNow(scenes::kMainMenuScene);
        engine->RunFrame();
        account = UserLoginHandler::Instance.get();
    }
    Text& TextOf(const char* name) { return *GameObject::Find(name)->GetComponent<Text>(); }
    // Find passes over inactive objects, so a hidden one counts as not shown. For the same reason
    // TextOf, which does not check for null, may only be asked about visible objects.
    bool Shown(const char* name) { return GameObject::Find(name) != nullptr; }
    void CloseAlert() { GameObject::Find("AlertCloseButton")->GetComponent<Button>()->Click(); }

    UserLoginHandler* account = nullptr;
};

TEST_F(ToastAndAlertTest, ToastEndsThroughItsAnimationAndASecondToastOnlyReplacesTheText) {
    ASSERT_NE(account, nullptr);
    account->toaster.ToastMessage("Login Successful");
    EXPECT_EQ(TextOf("ToastText").text, "Login Successful");
    engine->RunFor(1.5);
    account->toaster.ToastMessage("Second");
    // At 1.5 + 0.9 = 2.4 s the toast is still up, and at 2.6 s it is gone. Had the second message
    // restarted the animation, it would have stayed until 4.0 s.
    engine->RunFor(0.9);
    ASSERT_TRUE(Shown("Toast"));
    EXPECT_EQ(TextOf("ToastText").text, "Second");
    engine->RunFor(0.2);  // the first toast's animation ends at 2.5 s
    EXPECT_FALSE(Shown("Toast"));
}

TEST_F(ToastAndAlertTest, EmptyToastStillShowsItsContainer) {
    account->toaster.ToastMessage("");
    EXPECT_TRUE(Shown("Toast"));
    EXPECT_EQ(TextOf("ToastText").text, "");
}

TEST_F(ToastAndAlertTest, PopUpPanelOpensOnlyForALoggedInPlayer) {
    GameObject& panel = GameObject::Create("LeaderboardPanel");
    panel.SetActive(false);
    account->PopUpPanel(&panel);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_EQ(TextOf("AlertText").text, "You must login first to continue...");

    CloseAlert();
    EXPECT_FALSE(Shown("AlertPanel"));
    GameConfig::isLoggedIn = true;
    account->PopUpPanel(&panel);
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_FALSE(Shown("AlertPanel"));
}

TEST_F(ToastAndAlertTest, ClosingTheAlertEmptiesItAndFollowsLogoutAndDeviceFlags) {
    int oldUser = 0;
    account->OldUser.AddListener([&] { ++oldUser; });
    account->toaster.InvokeAlertPanelWithMessage("first");
    CloseAlert();
    // With neither flag set, closing the alert raises no event and requests no quit.
    EXPECT_EQ(oldUser, 0);
    EXPECT_FALSE(Application::quitRequested());

    GameConfig::justLoggedOut = true;
    account->toaster.InvokeAlertPanelWithMessage("after logout");
    CloseAlert();
    EXPECT_EQ(oldUser, 1);

    UserLoginHandler::rootDeviceFounded = true;
    account->toaster.InvokeAlertPanelWithMessage("device");
    CloseAlert();
    EXPECT_TRUE(Application::quitRequested());
    // Opened again later, the alert never shows a stale text.
    account->toaster.alertPanel->SetActive(true);
    EXPECT_EQ(TextOf("AlertText").text, "");
}

TEST_F(ToastAndAlertTest, WithoutAnAccountControllerTheToastIsDropped) {
    // The frame after Destroy lets the removal take effect before the handle is checked.
    Destroy(&account->gameObject());
    engine->RunFrame();
    EXPECT_FALSE(UserLoginHandler::Instance);
    // Built on its own, without a game object. The call has no expectation after it: returning
    // normally is the result being tested.
    AnimationController ender;
    ender.DeactivateToaster();  // must not reach the destroyed controller
}

}  // namespace
}  // namespace citydrive
