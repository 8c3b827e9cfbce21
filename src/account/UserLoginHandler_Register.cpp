/*
 * Registers a new e-mail account and logs it in at once. The form is checked on the device first,
 * and only a complete one with matching passwords is posted to user/register. The answer's token
 * and referral code are then stored together with the typed e-mail and password, so the new
 * account is both the current and the remembered one. A failure changes no account data and goes
 * through the error table shared with the login.
 */
#include "account/AccountCall.h"
#include "account/FieldText.h"
#include "account/UserLoginHandler.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"

namespace citydrive {

using Keys = PreferenceKeys;

void UserLoginHandler::RegisterAccountClicked() {
    const std::string email = FieldText(registerEmailInputField);
    const std::string password = FieldText(registerPasswordInputField);
    const std::string again = FieldText(registerRetryPasswordInputField);
    // The checks stop at the first problem, so one click shows one toast: with an empty e-mail and
    // two different passwords the player sees only "Email Required".
    if (email.empty()) {
        toaster.ToastMessage("Email Required");
        return;
    }
    if (password.empty() || again.empty()) {
        toaster.ToastMessage("Password Required");
        return;
    }
    if (password != again) {
        toaster.ToastMessage("Password does not match");
        return;
    }

    RegisterUserForm body;
    body.email = email;
    body.password = password;
    // The referral code is optional: it is not checked, and an empty field is sent as it is.
    body.referred_by = FieldText(registerRefferalCodeInputField);
    const RequestOptions& request = PrepareAccountPost(basePath + "user/register", body);

    AccountCall<RegisterUserForm>(
        *this, request, {"registration failed", spdlog::level::info},
        [email, password](UserLoginHandler* me, RegisterUserForm& answer) {
            // Stored only after the backend has accepted the account, unlike SendTypedLogin, which
            // remembers the pair before the answer.
            Prefs::SetString(Keys::kPlayerEmail, email);
            Prefs::SetString(Keys::kPlayerPwd, password);
            Prefs::SetString(Keys::kIdToken, answer.token);
            Prefs::SetString(Keys::kSignedInEmail, email);
            HttpClient::Shared().ClearDefaultParams();
            Prefs::SetString(Keys::kReffCode, answer.referralCode);
            HttpClient::Shared().ClearDefaultParams();
            StoreLoginFlags(1);
            if (me != nullptr) {
                me->GetUpdatedScore();
                me->ClearAllRegisterFormFields();
                me->LoggedInEvent.Invoke();
            }
            GameConfig::justLoggedOut = false;
            if (me != nullptr) {
                me->toaster.ToastMessage("Registered Successfully");
            }
            GameConfig::isLoggedIn = true;
            Log().info("registered a new e-mail account");
        },
        [](UserLoginHandler* me, const HttpError& error) {
            // When no row fits the length of the response, nothing is stored and no toast is shown
            // here.
            if (auto row = AccountErrorTable::Find(AccountErrorTable::kRegister,
                                                   error.responseText.size())) {
                ApplyErrorRow(me, *row);
            }
        });
}

void UserLoginHandler::ClearAllRegisterFormFields() {
    // The referral code stays: a second try usually keeps it.
    SetFieldText(registerEmailInputField, "");
    SetFieldText(registerPasswordInputField, "");
    SetFieldText(registerRetryPasswordInputField, "");
}

}  // namespace citydrive
