/*
 * Fills the account panel from stored preferences and the Google flag when it opens, and puts
 * neutral texts back when it closes, so the last player's values do not linger. The buttons only
 * forward to the current account controller and do nothing while there is none.
 */
#include "account/AccountInfoPopUp.h"

#include <string>

#include "account/UserLoginHandler.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/engine/GameObject.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Text.h"

namespace citydrive {

namespace {
// An unset or destroyed text is skipped, so a partly wired panel still shows the rest.
void Show(const Handle<Text>& text, std::string value) {
    if (Text* t = text.get()) {
        t->text = std::move(value);
    }
}

void ShowMark(const Handle<GameObject>& mark, bool active) {
    if (GameObject* m = mark.get()) {
        m->SetActive(active);
    }
}
}  // namespace

void AccountInfoPopUp::OnEnable() {
    Show(userName, Prefs::GetString(PreferenceKeys::kPlayerEmail));
    // A stored count of 250 reads "250 Orbix points".
    Show(userCash, std::to_string(Prefs::GetInt(PreferenceKeys::kNumCoins)) + " Orbix points");
    ShowMark(google, GameConfig::isGoogleSignedIn);
}

void AccountInfoPopUp::OnDisable() {
    Show(userName, kPlaceholderEmail);
    Show(userCash, "login to view");
    ShowMark(google, false);
}

void AccountInfoPopUp::Login() {
    if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
        account->ContinueWithEmail();
    }
}

void AccountInfoPopUp::LogOut() {
    if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
        account->LogOutClicked();
    }
}

}  // namespace citydrive
