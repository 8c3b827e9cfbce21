/*
 * Keeps one sign-in object across scenes and drives Google sign-in from start-up to the backend
 * login. Start runs a routine that waits for the cloud services, then signs in again if the player
 * chose Google before. Each sign-in answer arrives in OnAuthenticated, which saves the account in
 * the preferences and passes control to UserLoginHandler. Calls that finish later hold this object
 * through a weak handle and do nothing once it is gone.
 */
#include "account/GooglePlayServicesConfig.h"

#include <exception>

#include "account/UserLoginHandler.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/CloudPlayerAuth.h"
#include "platform/sdk/GameServicesSignIn.h"
#include "platform/store/Prefs.h"

namespace citydrive {

using Keys = PreferenceKeys;

// The first copy registers itself and survives scene loads. A later one finds googlePlay set and
// destroys its whole game object, not just this component.
void GooglePlayServicesConfig::Awake() {
    if (googlePlay) {
        Destroy(&gameObject());
        return;
    }
    googlePlay = handle<GooglePlayServicesConfig>();
    DontDestroyOnLoad(gameObject());
}

void GooglePlayServicesConfig::Start() {
    // A removed copy never starts its own routine.
    if (googlePlay.get() == this) {
        StartCoroutine(StartUp());
    }
}

Routine GooglePlayServicesConfig::StartUp() {
    const auto initialization = CloudPlayerAuth::InitializeAsync();
    // The frame keeps the result alive; the condition only looks at it.
    const CloudPlayerAuth::Initialization* result = initialization.get();
    WaitUntil initialised{[result] { return result->done; }};
    co_await initialised;
    if (initialization->failed) {
        Log().warn("cloud services failed to initialise: {}", initialization->error);
        co_return;
    }
    Log().info("cloud services: {}", CloudPlayerAuth::State());
    // A session already signed in, or a rooted device, ends here: no sign-in is started and no
    // e-mail is read.
    if (GameConfig::isGoogleSignedIn || GameConfig::isDeviceRooted) {
        co_return;
    }
    // With a stored e-mail the backend login starts at once; without one, the local user's e-mail
    // and token are fetched first. LoginWithGoogle follows in both cases, unless the account
    // controller was needed and missing.
    if (Prefs::GetInt(Keys::kUserSelectedGoogleSignIn) == 1) {
        if (!Prefs::GetString(Keys::kUserGoogleAccountEmail).empty()) {
            UserLoginHandler* account = UserLoginHandler::Instance.get();
            if (account == nullptr) {
                Log().info("Google start-up: no account screens yet");
                co_return;
            }
            account->ContinueWithGoogle();
        } else {
            ReadLocalUserLater(true);
        }
        LoginWithGoogle();
    }
    ReadLocalUserLater(false);
}

// Without withToken only the userEmail member changes, and the stored account stays as it was.
// With it, e-mail and token are written to the preferences together.
void GooglePlayServicesConfig::ReadLocalUserLater(bool withToken) {
    Handle<GooglePlayServicesConfig> self = handle<GooglePlayServicesConfig>();
    GameServicesSignIn::RunOnGameThread([self, withToken] {
        GooglePlayServicesConfig* me = self.get();
        if (me == nullptr) {
            return;
        }
        me->userEmail = GameServicesSignIn::LocalUserEmail();
        if (withToken) {
            me->userToken = GameServicesSignIn::LocalUserIdToken();
            Prefs::SetString(Keys::kUserGoogleAccountEmail, me->userEmail);
            Prefs::SetString(Keys::kUserGoogleAccountAccessCode, me->userToken);
        }
    });
}

// The configuration has to be in place before Activate and the authentication request. The catch
// covers only exceptions thrown while starting; a sign-in that fails later arrives as success ==
// false in OnAuthenticated.
void GooglePlayServicesConfig::LoginWithGoogle() {
    try {
        const auto configuration = GameServicesSignIn::BuildConfiguration(true, true);
        GameServicesSignIn::InitializeInstance(configuration);
        GameServicesSignIn::SetDebugLogEnabled(true);
        GameServicesSignIn::Activate();
        Handle<GooglePlayServicesConfig> self = handle<GooglePlayServicesConfig>();
        GameServicesSignIn::AuthenticateLocalUser([self](bool success) {
            if (GooglePlayServicesConfig* me = self.get()) {
                me->OnAuthenticated(success);
            }
        });
    } catch (const std::exception& e) {
        Log().warn("Google sign-in could not start: {}", e.what());
        if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
            account->toaster.ToastMessage("Google login failed!");
            // OnAuthenticated will not run after a throw here, so the loading state is undone at
            // this point.
            account->loadingEventUndo.Invoke();
        }
    }
}

void GooglePlayServicesConfig::OnAuthenticated(bool success) {
    // A failed or cancelled sign-in still goes on to the backend, which
    // then refuses whatever e-mail is stored.
    Log().info("Google sign-in finished ({})", success ? "signed in" : "not signed in");
    // Each address found overwrites the one before, so the last non-empty source wins: userEmail,
    // then the local user, then the platform. With "a" from the platform, "b" from the local user
    // and an empty userEmail, "b" stays stored.
    const std::string platformEmail = GameServicesSignIn::PlatformUserEmail();
    if (!platformEmail.empty()) {
        StoreGoogleAccount(platformEmail);
    }
    const std::string localEmail = GameServicesSignIn::LocalUserEmail();
    if (!localEmail.empty()) {
        StoreGoogleAccount(localEmail);
    }
    if (!userEmail.empty()) {
        StoreGoogleAccount(userEmail);
    }
    if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
        account->ContinueWithGoogle();
    } else {
        Log().info("Google sign-in: no account screens to log in from");
    }
}

// The token comes from PlatformIdToken whichever source gave the address, and it replaces any
// token ReadLocalUserLater put in userToken.
void GooglePlayServicesConfig::StoreGoogleAccount(const std::string& email) {
    Prefs::SetString(Keys::kUserGoogleAccountEmail, email);
    userToken = GameServicesSignIn::PlatformIdToken();
    Prefs::SetString(Keys::kUserGoogleAccountAccessCode, userToken);
}

// Ends both SDK sessions; the stored e-mail, token and sign-in choice are not touched here.
void GooglePlayServicesConfig::SignOutUser() {
    CloudPlayerAuth::SignOut(false);
    GameServicesSignIn::SignOut();
}

}  // namespace citydrive
