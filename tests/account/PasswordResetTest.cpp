/*
 * Walks the forgotten-password form from the menu to its toast and checks the results against a
 * test backend. The fixture opens the form and submits an address, then each test reads the toast,
 * the email field and the request and error state held by the account object. Refusals are table
 * rows that run through one test body, with the backend stopped first in the row that expects no
 * answer.
 */
#include <ostream>

#include "account/AccountFixture.h"
#include "core/PreferenceKeys.h"
#include "platform/store/Prefs.h"

namespace citydrive {
namespace {

class PasswordResetTest : public testing::AccountFixture {
  protected:
    void OpenReset() {
        OpenMenu();
        Click("FirstRunEmailButton");
        Click("LoginForgotPasswordButton");
        ASSERT_TRUE(IsShown("ResetPasswordScreen"));
    }
    void AskForReset(const std::string& email) {
        Type("ResetEmailField", email);
        Click("ResetSendButton");
        Settle();
    }
};

TEST_F(PasswordResetTest, AnEmptyFieldIsTintedAndNothingIsSent) {
    OpenReset();
    AskForReset("");
    EXPECT_EQ(Toast(), "Email Required");
    const Color tint = account->forgetPasswordEmailField->backgroundColor;
    // Colour channels are floats from 0 to 1, so they are scaled by 255 to compare with byte
    // values.
    EXPECT_FLOAT_EQ(tint.r * 255, 212);
    EXPECT_FLOAT_EQ(tint.g * 255, 173);
    EXPECT_FLOAT_EQ(tint.b * 255, 173);
    EXPECT_FLOAT_EQ(tint.a, 1);
    // An empty address means no request was ever prepared, so the check on the field ran before
    // any sending.
    EXPECT_TRUE(account->currentRequest.uri.empty());
}

TEST_F(PasswordResetTest, AnAcceptedResetEmptiesTheFieldAndSaysSo) {
    backend->admin().CreateUser("ann@example.com", kPassword);
    OpenReset();
    AskForReset("ann@example.com");
    EXPECT_EQ(Toast(), "Reset link sent to Email");
    EXPECT_EQ(account->forgetPasswordEmailField->text, "");
    EXPECT_EQ(account->currentRequest.uri, backend->BaseUrl() + "user/forget");
}

struct ResetRefusal {
    const char* name;
    const char* email;
    const char* apiErrorResponse;  // nullptr: unchanged
    const char* toast;
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const ResetRefusal& c, std::ostream* os) { *os << c.name; }

class ResetRefusalTest : public PasswordResetTest,
                         public ::testing::WithParamInterface<ResetRefusal> {};

TEST_P(ResetRefusalTest, EachRefusalIsToldApartByTheLengthOfItsBody) {
    const ResetRefusal& row = GetParam();
    // Created for every row, but only the GoogleOnlyAccount93 row asks for this address.
    CreateGoogleAccount("gina@example.com");
    OpenReset();
    // These two seeds are values the form would not write itself, so a later match proves it left
    // them alone.
    Prefs::SetInt(PreferenceKeys::kError, 3);
    account->apiErrorResponse = "before";
    int loading = 0;
    account->loadingEvent.AddListener([&] { ++loading; });
    account->loadingEventUndo.AddListener([&] { ++loading; });
    // The name is a C string; wrapping the literal in std::string compares the text and not the
    // pointers. The backend stops only after the form is open, so the reset request is what goes
    // unanswered.
    if (row.name == std::string("NoAnswer")) {
        backend->Stop();
    }
    AskForReset(row.email);

    EXPECT_EQ(Toast(), row.toast);
    EXPECT_EQ(account->apiErrorResponse, row.apiErrorResponse ? row.apiErrorResponse : "before");
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kError), 3);
    EXPECT_EQ(loading, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Backend, ResetRefusalTest,
    ::testing::Values(
        ResetRefusal{"GoogleOnlyAccount93", "gina@example.com", nullptr, ""},
        ResetRefusal{"NotRegistered40", "nobody@example.com", "*Email Not Registered",
                     "Email Not Registered"},
        ResetRefusal{"MalformedEmail77", "not-an-email", "*Incorrect Email", "Incorrect Email"},
        ResetRefusal{"NoAnswer", "ann@example.com", "Check Your Internet", "Check Your Internet"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace citydrive
