/*
 * Covers the Google login: from the button, automatically at start, and when the SDK or the cloud
 * services fail. GameServicesSignIn stands for the sign-in SDK and CloudPlayerAuth for the cloud
 * sign-in, and their behaviour is set before the menu loads because the start-up already uses
 * them. A sign-in leads to a backend login, so the tests compare authenticationCount with the
 * number of login requests. RememberGoogleLogin before the load gives a start with an earlier
 * Google login; without it the start does not sign in.
 */
#include <ostream>

#include "account/AccountFixture.h"
#include "account/GooglePlayServicesConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/http/HttpExchange.h"
#include "platform/sdk/CloudPlayerAuth.h"
#include "platform/store/Prefs.h"

namespace citydrive {
namespace {

using Keys = PreferenceKeys;
using Outcome = GameServicesSignIn::Outcome;

class GoogleSignInTest : public testing::AccountFixture {
  protected:
    // Counts logins at the shared HTTP client, whichever path in the game sent them. Matching on
    // the path leaves out the score refresh, which would otherwise add to the count after each
    // success.
    GoogleSignInTest() {
        HttpClient::Shared().SetObserver([this](const HttpExchange& exchange) {
            if (exchange.path.find("user/login") != std::string::npos) {
                ++logins;
            }
        });
    }
    // What an earlier Google login on this device left behind.
    void RememberGoogleLogin(bool withEmail) {
        // A kRegisterWithUs of 0 marks the last login as a Google one. To affect the start-up,
        // this has to run before the menu is loaded.
        Prefs::SetInt(Keys::kUserSelectedGoogleSignIn, 1);
        Prefs::SetInt(Keys::kLoggedIn, 1);
        Prefs::SetInt(Keys::kRegisterWithUs, 0);
        if (withEmail) {
            Prefs::SetString(Keys::kUserGoogleAccountEmail, kGoogleEmail);
            // Signed with the backend's own key and client id, and with the same "sub-" subject
            // the fixture's account uses, so the backend accepts it as that account.
            Prefs::SetString(Keys::kUserGoogleAccountAccessCode,
                             server::IssueIdentityToken(
                                 backend->IdentityKey(), backend->WebClientId(), kGoogleEmail,
                                 std::string("sub-") + kGoogleEmail, std::chrono::hours(1)));
        }
    }
    int logins = 0;
};

TEST_F(GoogleSignInTest, TheFirstGoogleLoginSignsInAndLogsIntoTheBackend) {
    OpenMenu();
    GameConfig::justLoggedOut = true;  // a logout earlier in this run
    int loading = 0;
    account->loadingEvent.AddListener([&] { ++loading; });
    Click("FirstRunGoogleButton");
    Settle();

    EXPECT_EQ(loading, 1);
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(Toast(), "Login Successfully");
    EXPECT_TRUE(IsShown("LoggedInView"));
    EXPECT_TRUE(GameConfig::isLoggedIn);
    EXPECT_TRUE(GameConfig::isGoogleSignedIn);
    EXPECT_TRUE(GameConfig::justLoggedOut);  // the Google login leaves it
    EXPECT_EQ(Prefs::GetString(Keys::kUserGoogleAccountEmail), kGoogleEmail);
    EXPECT_FALSE(Prefs::GetString(Keys::kUserGoogleAccountAccessCode).empty());
    EXPECT_FALSE(Prefs::GetString(Keys::kIdToken).empty());
    for (auto key : {Keys::kSignIn, Keys::kFirstTime, Keys::kUserSelectedGoogleSignIn, Keys::kGuest,
                     Keys::kLoggedIn}) {
        EXPECT_EQ(Prefs::GetInt(key), 1) << key;
    }
    // The presence check makes the 0 below a stored value and not merely what a missing key might
    // read as.
    EXPECT_TRUE(Prefs::HasKey(Keys::kRegisterWithUs));
    EXPECT_EQ(Prefs::GetInt(Keys::kRegisterWithUs), 0);
    EXPECT_FALSE(Prefs::HasKey(Keys::kPlayerEmail));
    ASSERT_TRUE(lastAccountRequest.body.has_value());
    const Json& body = *lastAccountRequest.body;
    EXPECT_EQ(body.at("loginType"), "google");
    EXPECT_EQ(body.at("password"), "");
    EXPECT_EQ(lastAccountRequest.uri, GameConfig::baseUrl + "user/login");
}

// One way for the sign-in to go wrong before a backend login that is refused. The toast depends on
// earlierGoogleLogin, not on the outcome.
struct RefusedGoogleLogin {
    const char* name;
    bool earlierGoogleLogin;
    Outcome outcome;
    bool suppliesEmail;
    const char* toast;
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const RefusedGoogleLogin& c, std::ostream* os) { *os << c.name; }

class RefusedGoogleLoginTest : public GoogleSignInTest,
                               public ::testing::WithParamInterface<RefusedGoogleLogin> {};

TEST_P(RefusedGoogleLoginTest, ARefusedBackendLoginSaysWhichVariantRan) {
    const RefusedGoogleLogin& row = GetParam();
    GameServicesSignIn::SetBehaviour({row.outcome, row.suppliesEmail, row.suppliesEmail, ""});
    // Rules out the automatic sign-in at start, so the single login counted below can only come
    // from the button. It must precede OpenMenu.
    CloudPlayerAuth::SetInitializationFailure("no automatic sign-in in this test");
    OpenMenu();
    // Set after the menu has loaded, so only the click sees it. It selects the variant for a
    // returning player.
    if (row.earlierGoogleLogin) {
        Prefs::SetInt(Keys::kUserSelectedGoogleSignIn, 1);
    }
    int loadingHidden = 0;
    account->loadingEventUndo.AddListener([&] { ++loadingHidden; });
    Click("FirstRunGoogleButton");
    Settle();

    // The sign-in's outcome is not looked at: the backend login is sent anyway.
    EXPECT_EQ(logins, 1);
    // The two variants differ in one character: "Login failed" for a first Google login, "Login
    // failed!" after an earlier one.
    EXPECT_EQ(Toast(), row.toast);
    EXPECT_EQ(loadingHidden, 1);
    EXPECT_FALSE(GameConfig::isLoggedIn);
    EXPECT_FALSE(Prefs::HasKey(Keys::kIdToken));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, RefusedGoogleLoginTest,
    ::testing::Values(
        RefusedGoogleLogin{"FirstEverCancelled", false, Outcome::Cancel, true, "Login failed"},
        RefusedGoogleLogin{"FirstEverFailed", false, Outcome::Fail, true, "Login failed"},
        RefusedGoogleLogin{"FirstEverNoEmail", false, Outcome::SignIn, false, "Login failed"},
        RefusedGoogleLogin{"AfterEarlierLoginCancelled", true, Outcome::Cancel, true,
                           "Login failed!"},
        RefusedGoogleLogin{"AfterEarlierLoginNoEmail", true, Outcome::SignIn, false,
                           "Login failed!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GoogleSignInTest, AnotherStoredChoiceSendsNothing) {
    OpenMenu();
    // The stored choice is 1 after a Google login and absent before the first one. Any handling of
    // 2 as either of these would send a login.
    Prefs::SetInt(Keys::kUserSelectedGoogleSignIn, 2);
    account->ContinueWithGoogle();
    Settle();
    EXPECT_EQ(logins, 0);
}

TEST_F(GoogleSignInTest, AnSdkThatCannotBeActivatedReportsItAndHidesTheOverlay) {
    // Here the SDK fails before any sign-in result exists, so no backend login follows, unlike a
    // cancelled or failed sign-in.
    GameServicesSignIn::SetBehaviour({Outcome::SignIn, true, true, "no social platform"});
    OpenMenu();
    int loadingHidden = 0;
    account->loadingEventUndo.AddListener([&] { ++loadingHidden; });
    Click("FirstRunGoogleButton");
    Settle();
    EXPECT_EQ(Toast(), "Google login failed!");
    EXPECT_EQ(loadingHidden, 1);
    EXPECT_FALSE(IsShown("LoadingOverlay"));
    EXPECT_EQ(logins, 0);
}

TEST_F(GoogleSignInTest, AStartWithARememberedEmailSendsTwoBackendLogins) {
    RememberGoogleLogin(true);
    int loggedIn = 0;
    scenes::RegisterBuildScenes();
    // OpenMenu would return only after settling, with both logins already done. Loading by hand
    // leaves a gap to attach the listener before the first answer arrives.
    engine->LoadNow(scenes::kMainMenuScene);
    UserLoginHandler::Instance->LoggedInEvent.AddListener([&] { ++loggedIn; });
    Settle();

    EXPECT_EQ(GameServicesSignIn::authenticationCount(), 1);
    // One login comes with the remembered email and token, the other from the callback of the
    // single sign-in. The next test, without a remembered email, sees only the second kind.
    EXPECT_EQ(logins, 2);
    EXPECT_EQ(loggedIn, 2);
    EXPECT_EQ(Toast(), "Login Successfully");
    EXPECT_TRUE(GameConfig::isGoogleSignedIn);
}

TEST_F(GoogleSignInTest, AStartWithoutARememberedEmailReadsTheLocalUserAndLogsInFromTheCallback) {
    RememberGoogleLogin(false);
    OpenMenu();

    EXPECT_EQ(GameServicesSignIn::authenticationCount(), 1);
    EXPECT_EQ(logins, 1);
    // The email was not stored before the start, so it can only have come from the SDK's local
    // user.
    EXPECT_EQ(lastAccountRequest.body->at("email"), kGoogleEmail);
    EXPECT_EQ(Prefs::GetString(Keys::kUserGoogleAccountEmail), kGoogleEmail);
    EXPECT_EQ(Prefs::GetString(Keys::kUserGoogleAccountAccessCode),
              GameServicesSignIn::PlatformIdToken());
    GooglePlayServicesConfig* google = GooglePlayServicesConfig::googlePlay.get();
    ASSERT_NE(google, nullptr);
    EXPECT_EQ(google->userEmail, kGoogleEmail);
    EXPECT_EQ(google->userToken, GameServicesSignIn::PlatformIdToken());
    EXPECT_EQ(Toast(), "Login Successfully");
}

TEST_F(GoogleSignInTest, TheLocalUserIsReadOnlyAtTheSdksNextUpdate) {
    RememberGoogleLogin(false);
    // Registered before the SDK's own update, so it sees each frame as the
    // start-up routine left it, before the SDK runs its queue.
    std::string storedWhenSignInStarted = "<not started>";
    engine->AddPumpHook([&] {
        // The placeholder lets the value be recorded once, in the first frame after the sign-in
        // began. Without that condition later frames would overwrite it with the email stored by
        // then.
        if (GameServicesSignIn::authenticationCount() == 1 &&
            storedWhenSignInStarted == "<not started>") {
            storedWhenSignInStarted = Prefs::GetString(Keys::kUserGoogleAccountEmail);
        }
    });
    OpenMenu();
    // Empty means the sign-in had started but its result was not stored yet. A hook that never saw
    // the sign-in would leave the placeholder and fail here too.
    EXPECT_EQ(storedWhenSignInStarted, "");
    EXPECT_EQ(Prefs::GetString(Keys::kUserGoogleAccountEmail), kGoogleEmail);
}

TEST_F(GoogleSignInTest, FailedCloudInitialisationMeansNoAutomaticSignInButTheButtonWorks) {
    CloudPlayerAuth::SetInitializationFailure("cloud services unreachable");
    RememberGoogleLogin(true);
    OpenMenu();
    EXPECT_EQ(GameServicesSignIn::authenticationCount(), 0);
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(CloudPlayerAuth::State(), "Failed");

    // Brings up the email login screen, which holds the other Google button. A failed cloud
    // initialisation stops only the automatic sign-in, not this one.
    account->ContinueWithEmail();
    Click("LoginGoogleButton");
    Settle();
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(Toast(), "Login Successfully");
}

TEST_F(GoogleSignInTest, OneInstanceIsKeptAcrossMenuLoadsAndItStartsOnce) {
    OpenMenu();
    GooglePlayServicesConfig* first = GooglePlayServicesConfig::googlePlay.get();
    ASSERT_NE(first, nullptr);
    RememberGoogleLogin(true);  // a second start-up would sign in now
    engine->LoadNow(scenes::kMainMenuScene);
    Settle();
    // Unlike UserLoginHandler, which is replaced with each menu load, this object survives it. The
    // count below stays 0 because its start-up does not run a second time.
    EXPECT_EQ(GooglePlayServicesConfig::googlePlay.get(), first);
    EXPECT_EQ(FindObjectsOfType<GooglePlayServicesConfig>(true).size(), 1u);
    EXPECT_EQ(GameServicesSignIn::authenticationCount(), 0);
}

TEST_F(GoogleSignInTest, SignOutLeavesBothSdksSignedOutWithCredentialsKept) {
    OpenMenu();
    Click("FirstRunGoogleButton");
    Settle();
    // Without a completed sign-in first, the signed-out checks below would pass without proving
    // anything.
    ASSERT_TRUE(GameServicesSignIn::IsAuthenticated());
    GooglePlayServicesConfig::googlePlay->SignOutUser();
    EXPECT_FALSE(GameServicesSignIn::IsAuthenticated());
    EXPECT_FALSE(CloudPlayerAuth::signedIn());
    EXPECT_TRUE(CloudPlayerAuth::credentialsKept());
}

}  // namespace
}  // namespace citydrive
