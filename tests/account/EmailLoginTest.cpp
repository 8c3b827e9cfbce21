/*
 * Exercises the email login of the main menu against the in-process backend: typed by hand, with
 * remembered credentials, and automatic at start. A test seeds accounts and preferences, loads the
 * menu, acts through the screens, then checks the toast, the stored keys, GameConfig and the
 * visible screen. Preferences set before OpenMenu steer the start-up, while those set after it
 * reach only later actions. Listeners are added once the menu is loaded, because the handler that
 * owns the events is fetched there.
 */
#include <atomic>
#include <ostream>

#include "account/AccountFixture.h"
#include "core/PreferenceKeys.h"
#include "platform/store/Prefs.h"
#include "platform/store/ProtectedValues.h"
#include "support/StubServer.h"

namespace citydrive {
namespace {

using Keys = PreferenceKeys;

class EmailLoginTest : public testing::AccountFixture {
  protected:
    // Settle also waits for the score refresh that follows a successful login, so currentRequest
    // no longer holds the login afterwards.
    void LogInTyped(const std::string& email, const std::string& password) {
        Type("LoginEmailField", email);
        Type("LoginPasswordField", password);
        Click("LoginButton");
        Settle();
    }
    // Works only with no stored kLoggedIn: the first-run screen, which has the button clicked
    // here, does not appear when that key exists.
    void OpenLoginScreen() {
        OpenMenu();
        Click("FirstRunEmailButton");
    }
};

TEST_F(EmailLoginTest, FirstStartShowsTheFirstRunScreenAndSendsNothing) {
    OpenMenu();
    EXPECT_TRUE(IsShown("FirstRunScreen"));
    EXPECT_FALSE(IsShown("EmailLoginScreen"));
    EXPECT_TRUE(account->currentRequest.uri.empty());
}

TEST_F(EmailLoginTest, TypedLoginStoresTheAnswerAndShowsTheLoggedInView) {
    backend->admin().CreateUser("ann@example.com", kPassword);
    OpenLoginScreen();
    int loadingShown = 0;
    account->loadingEvent.AddListener([&] { ++loadingShown; });
    LogInTyped("ann@example.com", kPassword);

    EXPECT_EQ(Toast(), "Login Successfully");
    EXPECT_TRUE(IsShown("LoggedInView"));
    EXPECT_FALSE(IsShown("LoadingOverlay"));
    EXPECT_EQ(loadingShown, 1);
    EXPECT_TRUE(GameConfig::isLoggedIn);
    EXPECT_FALSE(Prefs::GetString(Keys::kIdToken).empty());
    EXPECT_FALSE(Prefs::GetString(Keys::kReffCode).empty());
    for (auto key : {Keys::kSignIn, Keys::kGuest, Keys::kRegisterWithUs, Keys::kLoggedIn}) {
        EXPECT_EQ(Prefs::GetInt(key), 1) << key;
    }
    EXPECT_EQ(Prefs::GetString(Keys::kPlayerEmail), "ann@example.com");
    EXPECT_EQ(Prefs::GetString(Keys::kPlayerPwd), kPassword);
    EXPECT_EQ(Shown("LoginEmailField"), nullptr);
    EXPECT_EQ(account->loginEmailInputField->text, "");
    EXPECT_EQ(account->loginPasswordInputField->text, "");
    EXPECT_EQ(lastAccountRequest.uri, backend->BaseUrl() + "user/login");
    EXPECT_TRUE(lastAccountRequest.useHttpContinue);
    EXPECT_TRUE(lastAccountRequest.headers.empty());
    EXPECT_EQ(account->currentRequest.uri, backend->BaseUrl() + "user/scores?gameId=5")
        << "the refresh follows";
}

// One refused login and what it must leave behind. The toast also fixes apiErrorResponse, which is
// the same text after a star: "Incorrect Password" gives "*Incorrect Password" with error 2. The
// error number alone does not identify the refusal, since an unknown user and a malformed email
// both store 1.
struct LoginRefusal {
    const char* name;
    const char* email;
    const char* password;
    bool googleOnly;
    std::size_t length;
    const char* toast;
    int error;
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const LoginRefusal& c, std::ostream* os) { *os << c.name; }

class LoginRefusalTest : public EmailLoginTest,
                         public ::testing::WithParamInterface<LoginRefusal> {};

TEST_P(LoginRefusalTest, EachRefusalIsToldApartByTheLengthOfItsBody) {
    const LoginRefusal& row = GetParam();
    backend->admin().CreateUser("ann@example.com", kPassword);
    // The account is made by a direct post to the backend, not through the game, so no preference
    // or controller state changes before the login under test.
    if (row.googleOnly) {
        CreateGoogleAccount(row.email);
    }
    OpenLoginScreen();
    int loadingHidden = 0;
    account->loadingEventUndo.AddListener([&] { ++loadingHidden; });
    LogInTyped(row.email, row.password);

    EXPECT_EQ(Toast(), row.toast);
    EXPECT_EQ(account->apiErrorResponse, std::string("*") + row.toast);
    EXPECT_EQ(Prefs::GetInt(Keys::kError), row.error);
    EXPECT_EQ(loadingHidden, 1);
    EXPECT_FALSE(GameConfig::isLoggedIn);
    EXPECT_FALSE(Prefs::HasKey(Keys::kIdToken));
    // A refused login still leaves the typed credentials remembered.
    EXPECT_EQ(Prefs::GetString(Keys::kPlayerEmail), row.email);
    EXPECT_EQ(Prefs::GetString(Keys::kPlayerPwd), row.password);
}

INSTANTIATE_TEST_SUITE_P(
    Backend, LoginRefusalTest,
    ::testing::Values(LoginRefusal{"UnknownUser", "nobody@example.com", "Whatever1!", false, 39,
                                   "User Not Found", 1},
                      LoginRefusal{"WrongPassword", "ann@example.com", "Wrong1!pass", false, 45,
                                   "Incorrect Password", 2},
                      LoginRefusal{"GoogleOnlyAccount", "gina@example.com", "Any1!pass", true, 44,
                                   "Invalid Credentials", 3},
                      LoginRefusal{"MalformedEmail", "not-an-email", "Any1!pass", false, 77,
                                   "Incorrect Email", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmailLoginTest, ARefusalOfAnotherLengthChangesNothingButHidesTheOverlay) {
    OpenLoginScreen();
    // The values 2 and "before" are planted so that an untouched value can be told from one that
    // was cleared or rewritten.
    Prefs::SetInt(Keys::kError, 2);
    account->apiErrorResponse = "before";
    // The fixture's destructor calls Stop again, so Stop has to tolerate a second call.
    backend->Stop();  // no answer at all: an empty body
    int loadingHidden = 0;
    account->loadingEventUndo.AddListener([&] { ++loadingHidden; });
    LogInTyped("ann@example.com", kPassword);

    EXPECT_EQ(Toast(), "");
    EXPECT_EQ(account->apiErrorResponse, "before");
    EXPECT_EQ(Prefs::GetInt(Keys::kError), 2);
    EXPECT_EQ(loadingHidden, 1);
}

TEST_F(EmailLoginTest, TypedTextThatIsNotUtf8FailsAsALoginWithNoAnswerDoes) {
    backend->admin().CreateUser("ann@example.com", kPassword);
    OpenLoginScreen();
    int loadingHidden = 0;
    account->loadingEventUndo.AddListener([&] { ++loadingHidden; });
    // The byte 0xFF cannot occur in UTF-8. The escape ends at the @ sign, which is no hex digit; a
    // letter from a to f there would be read as part of it.
    LogInTyped("ann\xff@example.com", kPassword);

    EXPECT_EQ(loadingHidden, 1);
    EXPECT_EQ(Toast(), "");
    EXPECT_FALSE(GameConfig::isLoggedIn);
    EXPECT_TRUE(IsShown("EmailLoginScreen"));
    // Differs from a refusal by the backend, after which the typed credentials stay stored.
    EXPECT_FALSE(Prefs::HasKey(Keys::kPlayerEmail)) << "nothing kept would carry it";
    EXPECT_FALSE(Prefs::HasKey(Keys::kPlayerPwd));

    LogInTyped("ann@example.com", kPassword);  // the screen still works
    EXPECT_TRUE(GameConfig::isLoggedIn);
}

TEST_F(EmailLoginTest, MissingFieldsAreReportedBeforeAnythingIsSent) {
    OpenLoginScreen();
    struct Case {
        const char* email;
        const char* password;
        const char* toast;
    };
    for (const Case& c :
         {Case{"", "secret", "Email Required"}, Case{"ann@example.com", "", "Password Required"}}) {
        // Both fields are typed in each round, so the "secret" of the first case is replaced by an
        // empty password in the second.
        Type("LoginEmailField", c.email);
        Type("LoginPasswordField", c.password);
        Click("LoginButton");
        EXPECT_EQ(Toast(), c.toast);
        EXPECT_TRUE(HttpClient::Shared().Idle());
        EXPECT_FALSE(Prefs::HasKey(Keys::kPlayerEmail));
    }
}

TEST_F(EmailLoginTest, EmptyFieldsSendTheRememberedCredentialsOnlyAfterAnEmailLogin) {
    backend->admin().CreateUser("ann@example.com", kPassword);
    OpenLoginScreen();
    Prefs::SetString(Keys::kPlayerEmail, "ann@example.com");
    Prefs::SetString(Keys::kPlayerPwd, kPassword);

    // With both fields empty the stored credentials are the only candidate, and kRegisterWithUs
    // decides whether they may be used. At 0 the click sends nothing and shows no toast; at 1 the
    // same click logs in.
    Prefs::SetInt(Keys::kRegisterWithUs, 0);  // the last login was Google
    Click("LoginButton");
    EXPECT_TRUE(HttpClient::Shared().Idle());
    EXPECT_EQ(Toast(), "");

    Prefs::SetInt(Keys::kRegisterWithUs, 1);
    Click("LoginButton");
    Settle();
    EXPECT_EQ(Toast(), "Login Successfully");
    EXPECT_TRUE(GameConfig::isLoggedIn);
}

TEST_F(EmailLoginTest, ARefusedRememberedLoginShowsNoToast) {
    OpenLoginScreen();
    Prefs::SetString(Keys::kPlayerEmail, "nobody@example.com");
    Prefs::SetString(Keys::kPlayerPwd, kPassword);
    Prefs::SetInt(Keys::kRegisterWithUs, 1);
    int loadingHidden = 0;
    account->loadingEventUndo.AddListener([&] { ++loadingHidden; });
    Click("LoginButton");
    Settle();
    EXPECT_EQ(Toast(), "");
    // The same unknown email typed by hand would show "User Not Found" and store error 1. Here
    // only the overlay is hidden, so the player sees no message about fields left empty.
    EXPECT_FALSE(Prefs::HasKey(Keys::kError));
    EXPECT_EQ(loadingHidden, 1);
}

TEST_F(EmailLoginTest, AutomaticLoginWithRememberedCredentialsStoresANewToken) {
    backend->admin().CreateUser("ann@example.com", kPassword);
    // These keys must be stored before OpenMenu, because the automatic login starts from them
    // while the menu loads. The planted "old-token" lets the end of the test tell a new token from
    // a kept one.
    Prefs::SetInt(Keys::kLoggedIn, 1);
    Prefs::SetString(Keys::kPlayerEmail, "ann@example.com");
    Prefs::SetString(Keys::kPlayerPwd, kPassword);
    Prefs::SetString(Keys::kIdToken, "old-token");
    OpenMenu();

    EXPECT_TRUE(IsShown("LoggedInView"));
    EXPECT_EQ(Toast(), "Login Successfully");
    const std::string token = Prefs::GetString(Keys::kIdToken);
    EXPECT_FALSE(token.empty());
    EXPECT_NE(token, "old-token");
}

// A remembered account whose automatic login must fail, with the toast that the email login screen
// then shows.
struct RememberedAccountCase {
    const char* name;
    const char* email;
    const char* password;  // nullptr: a stored password that no longer decrypts
    const char* toast;
};
void PrintTo(const RememberedAccountCase& c, std::ostream* os) { *os << c.name; }

class RememberedAccountTest : public EmailLoginTest,
                              public ::testing::WithParamInterface<RememberedAccountCase> {};

TEST_P(RememberedAccountTest, AnAutomaticLoginThatFailsOpensTheEmailLoginWithItsToast) {
    const RememberedAccountCase& c = GetParam();
    backend->admin().CreateUser("ann@example.com", kPassword);
    Prefs::SetInt(Keys::kLoggedIn, 1);
    Prefs::SetInt(Keys::kRegisterWithUs, 1);
    Prefs::SetString(Keys::kPlayerEmail, c.email);
    if (c.password != nullptr) {
        Prefs::SetString(Keys::kPlayerPwd, c.password);
    } else {
        // Written to the store directly instead of through Prefs, so the text stays exactly as
        // given: it carries the prefix of a protected value but does not decrypt. The login then
        // treats the password as missing, hence the toast "Password Required".
        PreferenceStore::Current().SetString(Keys::kPlayerPwd,
                                             std::string(ProtectedValues::kPrefix) + "AAAA");
    }
    OpenMenu();

    EXPECT_TRUE(IsShown("EmailLoginScreen"));
    EXPECT_FALSE(IsShown("LoggedInView"));
    EXPECT_EQ(Toast(), c.toast);
    EXPECT_FALSE(GameConfig::isLoggedIn);

    // The player logs in by hand from there.
    LogInTyped("ann@example.com", kPassword);
    EXPECT_TRUE(IsShown("LoggedInView"));
}

INSTANTIATE_TEST_SUITE_P(
    Backend, RememberedAccountTest,
    ::testing::Values(RememberedAccountCase{"PasswordChanged", "ann@example.com", "Old1!password",
                                            "Incorrect Password"},
                      RememberedAccountCase{"AccountGone", "gone@example.com", "Str0ng!pass",
                                            "User Not Found"},
                      RememberedAccountCase{"PasswordNoLongerDecrypts", "ann@example.com", nullptr,
                                            "Password Required"}),
    [](const auto& info) { return std::string(info.param.name); });

// A busy backend or no answer says nothing about the remembered account:
// its automatic login is sent again after growing pauses until it gets
// through, while the player may still log in by hand.
TEST_F(EmailLoginTest, ABusyBackendDelaysTheAutomaticLoginButNeverEndsIt) {
    backend->admin().CreateUser("ann@example.com", kPassword);
    Prefs::SetInt(Keys::kLoggedIn, 1);
    Prefs::SetInt(Keys::kRegisterWithUs, 1);
    Prefs::SetString(Keys::kPlayerEmail, "ann@example.com");
    Prefs::SetString(Keys::kPlayerPwd, kPassword);
    // Declared before the stub server, so it is destroyed after it and the route never counts into
    // a dead variable. It is atomic so that requests may be counted off the test's own thread.
    std::atomic<int> logins{0};
    testing::StubServer busy;
    testing::RouteBusyLogins(busy, logins);
    busy.Start();
    // Has to be set before the menu loads, so that the very first automatic login already meets
    // the busy server.
    GameConfig::baseUrl = busy.Url("/");
    OpenMenu();
    EXPECT_TRUE(IsShown("EmailLoginScreen"));
    EXPECT_EQ(Toast(), "Server busy, trying again");
    engine->RunFor(20);
    Settle();
    // Pauses of 2, 4 and 8 seconds end 2, 6 and 14 seconds after the first try, all within the 20
    // seconds run. That makes four logins, and asking for three leaves room for timing.
    EXPECT_GE(logins, 3) << "not tried again after 2, 4 and 8 seconds";
    EXPECT_FALSE(GameConfig::isLoggedIn);

    // The backend answers again: a later automatic login gets through.
    account->basePath = backend->BaseUrl();
    // The run must outlast whatever pause is pending when the address changes, or no new try would
    // have reached the backend yet.
    engine->RunFor(61);
    Settle();
    EXPECT_TRUE(IsShown("LoggedInView"));
    EXPECT_EQ(Prefs::GetString(Keys::kPlayerEmail), "ann@example.com");
    const int tries = logins;
    engine->RunFor(130);
    EXPECT_EQ(logins, tries) << "tried again after it logged in";
}

TEST_F(EmailLoginTest, AutomaticLoginOfAnotherStoredValueOpensTheEmailLogin) {
    // A stored 0 is not the same as no key: without the key the first-run screen appears, with 0
    // the email login does, and neither sends a request.
    Prefs::SetInt(Keys::kLoggedIn, 0);
    OpenMenu();
    EXPECT_TRUE(IsShown("EmailLoginScreen"));
    EXPECT_FALSE(IsShown("FirstRunScreen"));
    EXPECT_TRUE(account->currentRequest.uri.empty());
}

TEST_F(EmailLoginTest, AReturnToTheMenuWhileLoggedInSendsNoLogin) {
    backend->admin().CreateUser("ann@example.com", kPassword);
    OpenLoginScreen();
    LogInTyped("ann@example.com", kPassword);
    ASSERT_TRUE(GameConfig::isLoggedIn);

    // Loaded directly instead of through OpenMenu, so account keeps the address of the first
    // handler for the comparison below. GameConfig::isLoggedIn outlives the scene and tells the
    // new handler that no login is due.
    engine->LoadNow(scenes::kMainMenuScene);
    Settle();
    UserLoginHandler* again = UserLoginHandler::Instance.get();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, account);
    EXPECT_TRUE(IsShown("LoggedInView"));
    // The uri need not be empty, since other requests such as the score refresh are allowed; only
    // a login is ruled out.
    EXPECT_EQ(again->currentRequest.uri.find("user/login"), std::string::npos)
        << again->currentRequest.uri;
}

// Other tests rely on this as a shortcut to the logged-in view, so it has to stay free of
// requests.
TEST_F(EmailLoginTest, LoginWithEmailClickedMarksTheLoginWithoutABackendCall) {
    OpenMenu();
    int loggedIn = 0;
    account->LoggedInEvent.AddListener([&] { ++loggedIn; });
    account->LoginWithEmailClicked();
    EXPECT_EQ(Prefs::GetInt(Keys::kLoggedIn), 1);
    EXPECT_EQ(loggedIn, 1);
    EXPECT_TRUE(HttpClient::Shared().Idle());
}

}  // namespace
}  // namespace citydrive
