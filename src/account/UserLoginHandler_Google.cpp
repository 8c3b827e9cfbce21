/*
 * Signs the player in with Google in two separate steps: the button handler hands over to the
 * Google component of the scene, and ContinueWithGoogle posts the stored account e-mail and access
 * code to the backend's user/login. Both values come from the preferences, so they have to be
 * there before the body is built. A successful answer is stored through the same two helpers as an
 * e-mail login.
 */
#include "account/AccountCall.h"
#include "account/GooglePlayServicesConfig.h"
#include "account/UserLoginHandler.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"

namespace citydrive {

using Keys = PreferenceKeys;

void UserLoginHandler::LoginWithGoogleClicked() {
    loadingEvent.Invoke();
    if (GooglePlayServicesConfig* google = GooglePlayServicesConfig::googlePlay.get()) {
        google->LoginWithGoogle();
    } else {
        Log().warn("Google sign-in is not set up in this scene");
    }
}

void UserLoginHandler::ContinueWithGoogle() {
    // Variant A after an earlier Google login, B before the first one.
    const int choice = Prefs::GetInt(Keys::kUserSelectedGoogleSignIn);
    if (choice != 0 && choice != 1) {
        return;
    }
    // Both variants send the same request; the choice only picks the failure toast: 1 gives "Login
    // failed!", 0 gives "Login failed".
    const bool variantA = choice == 1;

    LoginUser body;
    body.email = Prefs::GetString(Keys::kUserGoogleAccountEmail);
    body.loginType = "google";
    body.password = "";
    body.userToken = Prefs::GetString(Keys::kUserGoogleAccountAccessCode);
    const RequestOptions& request = PrepareAccountPost(GameConfig::baseUrl + "user/login", body);

    AccountCall<LoginUser>(
        *this, request, {"Google login failed", spdlog::level::info},
        [email = body.email](UserLoginHandler* me, LoginUser& answer) {
            StoreLoginAnswer(email, answer.token, answer.referral_id);
            HttpClient::Shared().ClearDefaultParams();
            // With 0 here, LoginWithUs does not send the remembered e-mail and password when both
            // of its fields are empty.
            StoreLoginFlags(0);
            Prefs::SetInt(Keys::kFirstTime, 1);
            Prefs::SetInt(Keys::kUserSelectedGoogleSignIn, 1);
            // Only the screen work depends on the handler; the account and the GameConfig flags
            // are stored without it too.
            if (me != nullptr) {
                me->LoggedInEvent.Invoke();
                me->GetUpdatedScore();
                me->ClearAllLoginFields();
                me->toaster.ToastMessage("Login Successfully");
            }
            GameConfig::isLoggedIn = true;
            GameConfig::isGoogleSignedIn = true;
            Log().info("logged in with Google");
        },
        [variantA](UserLoginHandler& me, const HttpError& /*error*/) {
            me.loadingEventUndo.Invoke();
            me.toaster.ToastMessage(variantA ? "Login failed!" : "Login failed");
        });
}

}  // namespace citydrive
