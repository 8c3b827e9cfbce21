#include "account/UserLoginHandler.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/store/Prefs.h"

namespace citydrive {

void UserLoginHandler::LogOutClicked() {
    loadingEvent.Invoke();
    ClearAllLoginFields();
    // Local only: the backend keeps no session to end, and the Google and
    // cloud sign-ins stay as they are.
    for (std::string_view key : PreferenceKeys::kDeletedAtLogout) {
        Prefs::DeleteKey(key);
    }
    Prefs::SetInt(PreferenceKeys::kWrittenAtLogout, PreferenceKeys::kWrittenAtLogoutValue);
    GameConfig::isLoggedIn = false;
    GameConfig::isGoogleSignedIn = false;
    GameConfig::justLoggedOut = true;
    LoggedOutEvent.Invoke();
    toaster.ToastMessage("Logout Successfully");
    loadingEventUndo.Invoke();
    Log().info("logged out");
}

}  // namespace citydrive
