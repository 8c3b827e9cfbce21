/*
 * Submits the registration form against a test backend and checks both sides of the outcome: what
 * the screens and saved preferences hold, and what was sent or stored. Success must leave the
 * player logged in, while a refusal must leave no login and no saved email. Input checks that fail
 * on the device are kept apart from refusals by the backend, which run as table rows through one
 * test body. Seeded values let the tests tell a field left alone from one written again.
 */
#include <ostream>

#include "account/AccountFixture.h"
#include "core/PreferenceKeys.h"
#include "platform/store/Prefs.h"

namespace citydrive {
namespace {

using Keys = PreferenceKeys;

class RegistrationTest : public testing::AccountFixture {
  protected:
    void OpenRegistration() {
        OpenMenu();
        Click("FirstRunSignUpButton");
        ASSERT_TRUE(IsShown("RegisterScreen"));
    }
};

TEST_F(RegistrationTest, ASuccessfulRegistrationIsAlsoALogin) {
    OpenRegistration();
    // Set beforehand so that the later check proves registration clears it.
    GameConfig::justLoggedOut = true;
    int loading = 0;
    // Both events raise the same counter, so the expected 0 means that neither the loading display
    // nor its undo was triggered.
    account->loadingEvent.AddListener([&] { ++loading; });
    account->loadingEventUndo.AddListener([&] { ++loading; });
    Register("new@example.com", kPassword, kPassword, "");

    EXPECT_EQ(Toast(), "Registered Successfully");
    EXPECT_TRUE(IsShown("LoggedInView"));
    EXPECT_TRUE(GameConfig::isLoggedIn);
    EXPECT_FALSE(GameConfig::justLoggedOut);
    EXPECT_EQ(loading, 0);
    // A refused registration must leave this key absent, which the refusal tests check.
    EXPECT_EQ(Prefs::GetString(Keys::kPlayerEmail), "new@example.com");
    EXPECT_EQ(Prefs::GetString(Keys::kPlayerPwd), kPassword);
    EXPECT_FALSE(Prefs::GetString(Keys::kIdToken).empty());
    EXPECT_EQ(Prefs::GetString(Keys::kReffCode).empty(), false);
    for (auto key : {Keys::kSignIn, Keys::kGuest, Keys::kRegisterWithUs, Keys::kLoggedIn}) {
        EXPECT_EQ(Prefs::GetInt(key), 1) << key;
    }
    EXPECT_EQ(backend->admin().Balance("new@example.com"), 0);
    EXPECT_EQ(account->registerEmailInputField->text, "");
    EXPECT_EQ(account->registerPasswordInputField->text, "");
    // Looks at the last request sent: no separate login request follows the registration.
    EXPECT_EQ(lastAccountRequest.uri, backend->BaseUrl() + "user/register");
}

TEST_F(RegistrationTest, TypedTextThatIsNotUtf8FailsAsARegistrationWithNoAnswerDoes) {
    OpenRegistration();
    // The first pair puts the bad bytes in the email and the second in the referral code. The byte
    // 0xff never occurs in UTF-8, and 0xc3 must be followed by a continuation byte, which "(" is
    // not.
    for (const auto& [email, referral] :
         {std::pair{"new\xff@example.com", ""}, std::pair{"new@example.com", "\xc3("}}) {
        Register(email, kPassword, kPassword, referral);
        EXPECT_EQ(Toast(), "");
        EXPECT_FALSE(GameConfig::isLoggedIn);
        EXPECT_TRUE(IsShown("RegisterScreen"));
        EXPECT_FALSE(Prefs::HasKey(Keys::kPlayerEmail));
        // Both rounds share one backend, so the list must still be empty after the second.
        EXPECT_TRUE(backend->admin().ListUsers().empty()) << "nothing reached the backend";
    }
}

TEST_F(RegistrationTest, TheReferralCodeTravelsAndStaysInItsFieldWhenTheFormIsCleared) {
    backend->admin().CreateUser("ref@example.com", kPassword);
    // The fixture's backend holds just this one user here, so index 0 is the referrer.
    const std::string code = backend->admin().ListUsers().at(0).referralCode;
    OpenRegistration();
    Type("RegisterReferralField", code);
    account->registerEmailInputField->Type("x@example.com");
    // The code was typed before the clearing, so its survival shows that the field is skipped on
    // purpose by the clearing and not merely filled later.
    account->ClearAllRegisterFormFields();
    EXPECT_EQ(account->registerEmailInputField->text, "");
    EXPECT_EQ(account->registerRefferalCodeInputField->text, code);

    Register("friend@example.com", kPassword, kPassword, code);
    EXPECT_EQ(Toast(), "Registered Successfully");
    // at() throws if the field is missing from the body, which also fails the test.
    EXPECT_EQ(lastAccountRequest.body->at("referred_by"), code);
}

TEST_F(RegistrationTest, InputChecksRunInOrderAndSendNothing) {
    OpenRegistration();
    struct Case {
        const char* email;
        const char* password;
        const char* again;
        const char* toast;
    };
    // Each row fails at a later check than the one before or at the same one. With all fields
    // empty the email is named first; an empty repetition counts as a missing password, not as a
    // mismatch; the last row differs only in the case of its final letter, so the comparison is
    // exact.
    for (const Case& c :
         {Case{"", "", "", "Email Required"}, Case{"a@example.com", "", "x", "Password Required"},
          Case{"a@example.com", "x", "", "Password Required"},
          Case{"a@example.com", "Str0ng!pass", "Str0ng!pasS", "Password does not match"}}) {
        Register(c.email, c.password, c.again);
        EXPECT_EQ(Toast(), c.toast) << c.email << "/" << c.password << "/" << c.again;
        EXPECT_TRUE(account->currentRequest.uri.empty());
    }
}

struct RegisterRefusal {
    const char* name;
    const char* email;
    const char* password;
    std::size_t length;
    const char* apiErrorResponse;  // nullptr: unchanged
    const char* toast;
    int error;  // 0: unchanged
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const RegisterRefusal& c, std::ostream* os) { *os << c.name; }

class RegisterRefusalTest : public RegistrationTest,
                            public ::testing::WithParamInterface<RegisterRefusal> {};

TEST_P(RegisterRefusalTest, EachRefusalIsToldApartByTheLengthOfItsBody) {
    const RegisterRefusal& row = GetParam();
    // The EmailTaken row registers this address again; the other rows do not touch it.
    backend->admin().CreateUser("taken@example.com", kPassword);
    OpenRegistration();
    // Neither 7 nor "before" is expected as a result of any row, so finding them afterwards means
    // nothing was written.
    Prefs::SetInt(Keys::kError, 7);
    account->apiErrorResponse = "before";
    int loading = 0;
    account->loadingEvent.AddListener([&] { ++loading; });
    account->loadingEventUndo.AddListener([&] { ++loading; });
    // The password is given twice unchanged, so the device's own match check passes and the
    // refusal comes from the backend.
    Register(row.email, row.password, row.password,
             row.name == std::string("UnknownReferral") ? "NOSUCH" : "");

    EXPECT_EQ(Toast(), row.toast);
    EXPECT_EQ(account->apiErrorResponse, row.apiErrorResponse ? row.apiErrorResponse : "before");
    // A row with error 0 expects the seeded 7 to remain; a row with 1 or 2 expects that code to
    // replace it.
    EXPECT_EQ(Prefs::GetInt(Keys::kError), row.error != 0 ? row.error : 7);
    EXPECT_EQ(loading, 0);
    EXPECT_FALSE(GameConfig::isLoggedIn);
    EXPECT_FALSE(Prefs::HasKey(Keys::kPlayerEmail));
}

INSTANTIATE_TEST_SUITE_P(
    Backend, RegisterRefusalTest,
    ::testing::Values(RegisterRefusal{"MalformedEmail", "not-an-email", "Str0ng!pass", 77,
                                      "*Incorrect Email", "*Incorrect Email", 1},
                      RegisterRefusal{"EmailTaken", "taken@example.com", "Str0ng!pass", 44,
                                      "*Email Already Registered", "*Email Already Registered", 1},
                      RegisterRefusal{"WeakPassword", "weak@example.com", "weak", 165,
                                      "*Password must be atleast 8 characters with 1 uppercase "
                                      "letter, 1 special character and "
                                      "alphanumeric characters",
                                      "", 2},
                      RegisterRefusal{"UnknownReferral", "r@example.com", "Str0ng!pass", 0, nullptr,
                                      "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace citydrive
