/*
 * Checks what a logout erases, what it keeps and which screen follows, now and at the next start.
 * The main test gives every key of the preference table a value, logs out through the button, and
 * compares the recorded changes and events with the expected order. That order is loading,
 * deletions, logged-out event, loading done. The other tests look at alerts closed after a logout
 * and at a later menu load.
 */
#include <algorithm>

#include "account/AccountFixture.h"
#include "core/PreferenceKeys.h"
#include "platform/store/Prefs.h"

namespace citydrive {
namespace {

using Keys = PreferenceKeys;

class LogoutTest : public testing::AccountFixture {};

TEST_F(LogoutTest, LogoutDeletesExactlyTheListedKeysAndKeepsTheOthers) {
    OpenMenu();
    account->LoginWithEmailClicked();
    // Every key of the table gets a value, protected ones included.
    std::vector<std::string> written;
    for (const auto& entry : Keys::kAll) {
        // A prefix entry stands for a family of numbered keys, so one member is written for it:
        // the prefix "level" gives "level3", which is checked again below.
        const std::string key =
            entry.isPrefix ? Keys::Numbered(entry.name, 3) : std::string(entry.name);
        if (entry.kind == PreferenceStore::Kind::Text) {
            Prefs::SetString(key, "value of " + key);
        } else {
            // Any value but 1 would do, because logout writes 1 to the privacy-panel key and the
            // two must be distinguishable.
            Prefs::SetInt(key, 2);
        }
        written.push_back(key);
    }
    GameConfig::isLoggedIn = true;
    GameConfig::isGoogleSignedIn = true;
    std::vector<std::string> order;
    account->loadingEvent.AddListener([&] { order.push_back("loading"); });
    account->LoggedOutEvent.AddListener([&] {
        // Looks at the token while the event fires, which proves that listeners run only after the
        // deletions.
        order.push_back(Prefs::HasKey(Keys::kIdToken) ? "logged out, token kept" : "logged out");
    });
    account->loadingEventUndo.AddListener([&] { order.push_back("loading done"); });
    account->loginEmailInputField->Type("ann@example.com");
    std::vector<std::string> changes;
    // Attached after the table is filled, so only the logout's own changes are recorded. It is
    // removed right after the frame because it captures a local list by reference.
    PreferenceStore::Current().SetChangeObserver([&](std::string_view key, bool deleted) {
        changes.push_back((deleted ? "delete " : "write ") + std::string(key));
    });

    Click("LoggedInLogoutButton");
    engine->RunFrame();
    PreferenceStore::Current().SetChangeObserver(nullptr);

    std::vector<std::string> expectedChanges;
    for (std::string_view key : Keys::kDeletedAtLogout) {
        expectedChanges.push_back("delete " + std::string(key));
    }
    expectedChanges.push_back("write " + std::string(Keys::kPrivacyPanel));
    EXPECT_EQ(changes, expectedChanges)
        << "the deletions in their order, then the privacy-panel mark";

    EXPECT_EQ(order, (std::vector<std::string>{"loading", "logged out", "loading done"}));
    for (const std::string& key : written) {
        const bool listed = std::find(Keys::kDeletedAtLogout.begin(), Keys::kDeletedAtLogout.end(),
                                      key) != Keys::kDeletedAtLogout.end();
        EXPECT_EQ(Prefs::HasKey(key), !listed) << key;
    }
    EXPECT_EQ(Prefs::GetInt(Keys::kPrivacyPanel), 1);
    EXPECT_EQ(Prefs::GetString(Keys::kReffCode), "value of reffcode");
    EXPECT_EQ(Prefs::GetInt("level3"), 2);
    EXPECT_FALSE(GameConfig::isLoggedIn);
    EXPECT_FALSE(GameConfig::isGoogleSignedIn);
    EXPECT_TRUE(GameConfig::justLoggedOut);
    EXPECT_EQ(Toast(), "Logout Successfully");
    EXPECT_EQ(account->loginEmailInputField->text, "");
    EXPECT_TRUE(IsShown("EmailLoginScreen"));
    EXPECT_TRUE(HttpClient::Shared().Idle());
}

TEST_F(LogoutTest, ClosingAnyAlertAfterLogoutBringsBackTheEmailLogin) {
    OpenMenu();
    account->LogOutClicked();
    // Moves away from the email login first, so its return when the alert closes is a visible
    // change.
    Click("LoginSignUpButton");
    ASSERT_TRUE(IsShown("RegisterScreen"));

    account->PopUpPanel(nullptr);
    ASSERT_TRUE(IsShown("AlertPanel"));
    Click("AlertCloseButton");
    EXPECT_TRUE(IsShown("EmailLoginScreen"));
    EXPECT_FALSE(IsShown("RegisterScreen"));
}

TEST_F(LogoutTest, TheNextStartAfterLogoutShowsTheFirstRunScreen) {
    OpenMenu();
    account->LoginWithEmailClicked();
    account->LogOutClicked();
    engine->RunFrame();
    // The flag lives in the process and outlasts a scene load, so a restart has to be imitated by
    // clearing it.
    GameConfig::justLoggedOut = false;  // a new run
    engine->LoadNow(scenes::kMainMenuScene);
    Settle();
    EXPECT_TRUE(IsShown("FirstRunScreen"));
}

}  // namespace
}  // namespace citydrive
