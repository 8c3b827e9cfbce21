/*
 * Binds the button to a copy of the referral code, read from the preferences at the moment of the
 * press.
 */
#include "social/ReferralCodeCopier.h"

#include "account/UserLoginHandler.h"
#include "core/PreferenceKeys.h"
#include "platform/sdk/Clipboard.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Bind.h"

namespace citydrive {

void ReferralCodeCopier::Awake() {
    if (Button* button = _setTextButton.get()) {
        Bind(*button, *this, &ReferralCodeCopier::SetText);
    }
}

void ReferralCodeCopier::SetText() {
    Clipboard::SetText(Prefs::GetString(PreferenceKeys::kReffCode));
    // The copy is already made here; a missing account costs just the toast.
    if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
        account->toaster.ToastMessage("Copied to clipboard");
    }
}

}  // namespace citydrive
