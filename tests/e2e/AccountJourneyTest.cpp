/*
 * Takes one player through sign-up, logout, password login and Google login by clicking named
 * screen objects, then searches the data folder and the log for the secrets met on the way. Each
 * token is read right after its login, because the next login stores its own under the same key.
 */
#include "account/AccountFixture.h"
#include "core/PreferenceKeys.h"
#include "platform/store/Prefs.h"
#include "support/LogCapture.h"

namespace citydrive {
namespace {

using Keys = PreferenceKeys;

// A player's road through the account screens, clicking by name, against
// the reference backend, with the store on disk.
class AccountJourneyTest : public testing::AccountFixture {};

TEST_F(AccountJourneyTest, RegisterLogOutLogInAndGoogleWithoutSecretsInTheClearOrInTheLog) {
    // Capturing starts before the first screen opens, so the final search covers the whole
    // journey.
    testing::LogCapture log;
    const std::string email = "journey@example.com";
    OpenMenu();
    ASSERT_TRUE(IsShown("FirstRunScreen"));

    Click("FirstRunSignUpButton");
    Register(email, kPassword, kPassword);
    ASSERT_EQ(Toast(), "Registered Successfully");
    ASSERT_TRUE(IsShown("LoggedInView"));
    const std::string registerToken = Prefs::GetString(Keys::kIdToken);

    backend->admin().Grant(email, 1234);
    // The grant is made on the backend, so the test copies the resulting balance into the
    // preference itself before the panel is opened.
    Prefs::SetInt(Keys::kNumCoins, static_cast<int>(backend->admin().Balance(email)));
    Click("OpenAccountPanelButton");
    EXPECT_EQ(TextOf("AccountPanelUserName"), email);
    EXPECT_EQ(TextOf("AccountPanelUserCash"), "1234 Orbix points");
    Click("AccountPanelCloseButton");

    Click("LoggedInLogoutButton");
    Settle();
    ASSERT_TRUE(IsShown("EmailLoginScreen"));
    Type("LoginEmailField", email);
    Type("LoginPasswordField", kPassword);
    Click("LoginButton");
    Settle();
    ASSERT_EQ(Toast(), "Login Successfully");
    const std::string loginToken = Prefs::GetString(Keys::kIdToken);

    Click("LoggedInLogoutButton");
    Click("LoginGoogleButton");
    Settle();
    ASSERT_EQ(Toast(), "Login Successfully");
    ASSERT_TRUE(GameConfig::isGoogleSignedIn);
    const std::string googleToken = Prefs::GetString(Keys::kIdToken);
    const std::string idToken = Prefs::GetString(Keys::kUserGoogleAccountAccessCode);
    engine->RunFrame();
    // Without the flush, values still held in memory would be missing from the folder, and the
    // search for secrets could pass without proving anything.
    PreferenceStore::FlushCurrent();

    const std::string onDisk = DataFolderBytes();
    for (const std::string& secret :
         {registerToken, loginToken, googleToken, idToken, std::string(kPassword)}) {
        // An empty string is found in any text, so an absent token would otherwise look like a
        // leak.
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(onDisk.find(secret), std::string::npos) << "a secret is stored in the clear";
        EXPECT_FALSE(log.Contains(secret)) << "a secret reached the log";
    }
    EXPECT_NE(onDisk.find(kGoogleEmail), std::string::npos);  // plain values stay readable
}

}  // namespace
}  // namespace citydrive
