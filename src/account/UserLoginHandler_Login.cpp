/*
 * Logs the player in by e-mail, either from the typed fields or from the account remembered in the
 * preferences. Both ways meet in SendLogin, whose answer goes to LoginSucceeded or to an error
 * handler that tells passing backend trouble from a refusal. After passing trouble an automatic
 * login schedules RetryRememberedLogin, which starts again at CheckForLoginAlready. The kLoggedIn
 * preference carries the login over to the next run, while GameConfig::isLoggedIn holds for the
 * current one. The store and error helpers here also serve the other sign-in flows.
 */
#include <algorithm>

#include "account/AccountCall.h"
#include "account/FieldText.h"
#include "account/UserLoginHandler.h"
#include "backend/ScoreRequest.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/engine/GameObject.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"

namespace citydrive {

using Keys = PreferenceKeys;

void UserLoginHandler::LoginClicked() { CheckForLoginAlready(); }

// Picks the way in from two states. A login of this run only raises the event and refreshes the
// score. Otherwise a missing kLoggedIn key opens the continue screen, a value other than 1 opens
// the e-mail login, and 1 sends the remembered account.
void UserLoginHandler::CheckForLoginAlready() {
    if (GameConfig::isLoggedIn) {
        LoggedInEvent.Invoke();
        GetUpdatedScore();
        return;
    }
    if (!Prefs::HasKey(Keys::kLoggedIn)) {
        if (GameObject* screen = continueLoginScreen.get()) {
            screen->SetActive(true);
        }
        return;
    }
    if (Prefs::GetInt(Keys::kLoggedIn) != 1) {
        OldUser.Invoke();
        return;
    }
    // SendTypedLogin reads the input fields, so the remembered account is put there first; this
    // replaces whatever was typed in them.
    SetFieldText(loginEmailInputField, Prefs::GetString(Keys::kPlayerEmail));
    SetFieldText(loginPasswordInputField, Prefs::GetString(Keys::kPlayerPwd));
    // The remembered account may be refused, or its password may no longer
    // decrypt and read as empty: the player is then left the e-mail login
    // screen, with the toast that says why, to log in by hand.
    if (!SendTypedLogin(true)) {
        OldUser.Invoke();
    }
}

void UserLoginHandler::LoginWithUs() {
    // Only when both fields are empty is the remembered account used. With just one of them empty,
    // SendTypedLogin sends nothing and its toast names the missing one.
    if (FieldText(loginEmailInputField).empty() && FieldText(loginPasswordInputField).empty()) {
        if (Prefs::GetInt(Keys::kRegisterWithUs) == 1) {
            LoginUser body;
            body.email = Prefs::GetString(Keys::kPlayerEmail);
            body.password = Prefs::GetString(Keys::kPlayerPwd);
            SendLogin(body, false, false);
        }
        return;
    }
    SendTypedLogin(false);
}

// Returns true once a request has been handed to SendLogin, which says nothing about its outcome;
// false means that a field was empty. showLoginOnFailure is true for the automatic login and false
// for one the player started.
bool UserLoginHandler::SendTypedLogin(bool showLoginOnFailure) {
    if (!showLoginOnFailure) {
        // The player's own login takes the place of the automatic one.
        CancelInvoke("RetryRememberedLogin");
    }
    const std::string email = FieldText(loginEmailInputField);
    const std::string password = FieldText(loginPasswordInputField);
    if (email.empty()) {
        toaster.ToastMessage("Email Required");
        return false;
    }
    if (password.empty()) {
        toaster.ToastMessage("Password Required");
        return false;
    }
    // Remembered whatever the outcome: a refused login still leaves them.
    // Text that is not UTF-8 is not: the client refuses to send it, as a
    // failed request, and it must not tag anything kept for an account.
    if (IsUtf8(email) && IsUtf8(password)) {
        Prefs::SetString(Keys::kPlayerEmail, email);
        Prefs::SetString(Keys::kPlayerPwd, password);
    }
    LoginUser body;
    body.email = email;
    body.password = password;
    SendLogin(body, true, showLoginOnFailure);
    return true;
}

void UserLoginHandler::SendLogin(const LoginUser& body, bool classifyErrors,
                                 bool showLoginOnFailure) {
    const RequestOptions& request = PrepareAccountPost(basePath + "user/login", body);

    AccountCall<LoginUser>(
        *this, request, {"login failed", spdlog::level::info},
        [email = body.email](UserLoginHandler* me, LoginUser& answer) {
            LoginSucceeded(Handle<UserLoginHandler>::From(me), email, answer);
        },
        [classifyErrors, showLoginOnFailure](UserLoginHandler* me, const HttpError& error) {
            // No answer, a fault or a rate limit of the backend says nothing
            // about the account: the remembered one is tried again, never
            // given up for another.
            const long status = error.statusCode;
            // For example, 0 and 503 count as passing, while 401 goes on to the error table. For a
            // login the player started, passing statuses go there as well.
            const bool passing = status == 0 || status == 408 || status == 429 || status >= 500;
            if (passing && showLoginOnFailure) {
                if (me != nullptr) {
                    me->loadingEventUndo.Invoke();
                    me->toaster.ToastMessage("Server busy, trying again");
                    // The pause doubles with each failure: 1, 2, 4, 8 times the first one, up to
                    // kMaxLoginRetryPause. Capping the exponent at 16 keeps the shift within an
                    // int however long the backend stays away.
                    const double pause =
                        std::min(kMaxLoginRetryPause,
                                 kFirstLoginRetryPause *
                                     static_cast<double>(1 << std::min(me->loginRetries_, 16)));
                    ++me->loginRetries_;
                    me->Invoke("RetryRememberedLogin", pause, [me] { me->RetryRememberedLogin(); });
                    me->OldUser.Invoke();
                }
                return;
            }
            if (classifyErrors) {
                // The row is looked up by the length of the response text, not by its content, so
                // another wording of the same error can select a different row or none.
                if (auto row = AccountErrorTable::Find(AccountErrorTable::kLogin,
                                                       error.responseText.size())) {
                    ApplyErrorRow(me, *row);
                }
            }
            if (me != nullptr) {
                me->loadingEventUndo.Invoke();
                if (showLoginOnFailure) {
                    me->OldUser.Invoke();
                }
            }
        });
}

void UserLoginHandler::RetryRememberedLogin() {
    // During the pause the player may have logged in by another way, or kLoggedIn may have
    // changed; either ends the chain of retries.
    if (GameConfig::isLoggedIn || Prefs::GetInt(Keys::kLoggedIn) != 1) {
        return;
    }
    CheckForLoginAlready();
}

// The handle is resolved anew before each group of screen steps, because listeners of the events
// may destroy the handler in between. The preferences and GameConfig flags are written in either
// case.
void UserLoginHandler::LoginSucceeded(const Handle<UserLoginHandler>& self,
                                      const std::string& email, const LoginUser& answer) {
    if (UserLoginHandler* me = self.get()) {
        me->loadingEvent.Invoke();
        me->CancelInvoke("RetryRememberedLogin");
        me->loginRetries_ = 0;
    }
    // The token and the flags are stored before LoggedInEvent, so its listeners already find the
    // new account in the preferences.
    StoreLoginAnswer(email, answer.token, answer.referral_id);
    HttpClient::Shared().ClearDefaultParams();
    StoreLoginFlags(1);
    if (UserLoginHandler* me = self.get()) {
        me->LoggedInEvent.Invoke();
    }
    GameConfig::justLoggedOut = false;
    if (UserLoginHandler* me = self.get()) {
        me->toaster.ToastMessage("Login Successfully");
    }
    GameConfig::isLoggedIn = true;
    if (UserLoginHandler* me = self.get()) {
        me->GetUpdatedScore();
        me->ClearAllLoginFields();
    }
    Log().info("logged in with e-mail");
}

// registerWithUs is 1 for an e-mail account and 0 for a Google one. kLoggedIn is what
// CheckForLoginAlready tests in a later run.
void UserLoginHandler::StoreLoginFlags(int registerWithUs) {
    Prefs::SetInt(Keys::kSignIn, 1);
    Prefs::SetInt(Keys::kGuest, 1);
    Prefs::SetInt(Keys::kRegisterWithUs, registerWithUs);
    Prefs::SetInt(Keys::kLoggedIn, 1);
}

void UserLoginHandler::StoreLoginAnswer(const std::string& email, const std::string& token,
                                        const std::string& referralCode) {
    // Token and e-mail have to be written before ResendKept: ScoreOutbox::AccountEmail names an
    // account only when both are present.
    Prefs::SetString(Keys::kIdToken, token);
    Prefs::SetString(Keys::kSignedInEmail, email);
    Prefs::SetString(Keys::kReffCode, referralCode);
    // Bodies this account left kept on the device can travel now.
    ScoreRequest::ResendKept();
}

// A 0 or an empty text in the row means "leave this as it is". The error code is stored even
// without a handler, while the response and the toast need one.
void UserLoginHandler::ApplyErrorRow(UserLoginHandler* me, const AccountErrorTable::Row& row) {
    if (row.error != 0) {
        Prefs::SetInt(Keys::kError, row.error);
    }
    if (me == nullptr) {
        return;
    }
    if (!row.apiErrorResponse.empty()) {
        me->apiErrorResponse = std::string(row.apiErrorResponse);
    }
    if (!row.toast.empty()) {
        me->toaster.ToastMessage(std::string(row.toast));
    }
}

void UserLoginHandler::ContinueWithEmail() { OldUser.Invoke(); }

void UserLoginHandler::SignupRegisteration() { SignedUpEvent.Invoke(); }

void UserLoginHandler::LoginWithEmailClicked() {
    Prefs::SetInt(Keys::kLoggedIn, 1);
    LoggedInEvent.Invoke();
}

void UserLoginHandler::ClearAllLoginFields() {
    SetFieldText(loginEmailInputField, "");
    SetFieldText(loginPasswordInputField, "");
}

}  // namespace citydrive
