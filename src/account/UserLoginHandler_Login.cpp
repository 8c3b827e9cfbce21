#include "account/UserLoginHandler.h"

#include "account/FieldText.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/engine/GameObject.h"
#include "platform/base/Log.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"

namespace citydrive {

using Keys = PreferenceKeys;

void UserLoginHandler::LoginClicked() { CheckForLoginAlready(); }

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
    SetFieldText(loginEmailInputField, Prefs::GetString(Keys::kPlayerEmail));
    SetFieldText(loginPasswordInputField, Prefs::GetString(Keys::kPlayerPwd));
    LoginWithUs();
}

void UserLoginHandler::LoginWithUs() {
    const std::string email = FieldText(loginEmailInputField);
    const std::string password = FieldText(loginPasswordInputField);
    if (email.empty() && password.empty()) {
        if (Prefs::GetInt(Keys::kRegisterWithUs) == 1) {
            LoginUser body;
            body.email = Prefs::GetString(Keys::kPlayerEmail);
            body.password = Prefs::GetString(Keys::kPlayerPwd);
            SendLogin(body, false);
        }
        return;
    }
    if (email.empty()) {
        toaster.ToastMessage("Email Required");
        return;
    }
    if (password.empty()) {
        toaster.ToastMessage("Password Required");
        return;
    }
    // Remembered whatever the outcome: a refused login still leaves them.
    Prefs::SetString(Keys::kPlayerEmail, email);
    Prefs::SetString(Keys::kPlayerPwd, password);
    LoginUser body;
    body.email = email;
    body.password = password;
    SendLogin(body, true);
}

void UserLoginHandler::SendLogin(const LoginUser& body, bool classifyErrors) {
    const RequestOptions& request = PrepareAccountPost(basePath + "user/login", body);

    Handle<UserLoginHandler> self = handle<UserLoginHandler>();
    HttpClient::Shared()
        .Post<LoginUser>(request)
        .Then([self](LoginUser& answer) { LoginSucceeded(self, answer); })
        .Catch([self, classifyErrors](const HttpError& error) {
            if (classifyErrors) {
                if (auto row = AccountErrorTable::Find(AccountErrorTable::kLogin, error.responseText.size())) {
                    ApplyErrorRow(self, *row);
                }
            }
            if (UserLoginHandler* me = self.get()) {
                me->failedToLogin(error);
            } else {
                Log().info("login failed after the account screens closed: {}", error.message);
            }
        });
}

void UserLoginHandler::LoginSucceeded(const Handle<UserLoginHandler>& self, const LoginUser& answer) {
    if (UserLoginHandler* me = self.get()) {
        me->loadingEvent.Invoke();
    }
    StoreLoginAnswer(answer.token, answer.referral_id);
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

void UserLoginHandler::StoreLoginFlags(int registerWithUs) {
    Prefs::SetInt(Keys::kSignIn, 1);
    Prefs::SetInt(Keys::kGuest, 1);
    Prefs::SetInt(Keys::kRegisterWithUs, registerWithUs);
    Prefs::SetInt(Keys::kLoggedIn, 1);
}

void UserLoginHandler::StoreLoginAnswer(const std::string& token, const std::string& referralCode) {
    Prefs::SetString(Keys::kIdToken, token);
    Prefs::SetString(Keys::kReffCode, referralCode);
}

void UserLoginHandler::ApplyErrorRow(const Handle<UserLoginHandler>& self, const AccountErrorTable::Row& row) {
    if (row.error != 0) {
        Prefs::SetInt(Keys::kError, row.error);
    }
    UserLoginHandler* me = self.get();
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

void UserLoginHandler::failedToLogin(const HttpError& error) {
    Log().info("login failed: {} (status {}): {}", error.message, error.statusCode, error.responseText);
    loadingEventUndo.Invoke();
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
