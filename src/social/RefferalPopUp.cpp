/*
 * Shows the stored referral code while the popup is open and asks the account for invites or
 * rewards on request. Both requests clear the tracked rows first, since the two lists share a
 * container and would overlap.
 */
#include "social/RefferalPopUp.h"

#include "account/UserLoginHandler.h"
#include "core/PreferenceKeys.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Guarded.h"
#include "social/DataTableCreater.h"

namespace citydrive {

namespace {

void ClearTables() {
    if (DataTableCreater* tables = DataTableCreater::Instance()) {
        tables->DestroryAllTableEntries();
    }
}
}  // namespace

void RefferalPopUp::OnEnable() {
    Instance.Enabled(*this);
    if (Prefs::HasKey(PreferenceKeys::kReffCode)) {
        SetText(referalCodeText, Prefs::GetString(PreferenceKeys::kReffCode));
    }
}

// OnEnable leaves the label alone when no code is stored, so blanking it here keeps an old code
// from reappearing.
void RefferalPopUp::OnDisable() { SetText(referalCodeText, ""); }

void RefferalPopUp::GetRefInvites() {
    ClearTables();
    if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
        account->GetReferralInvites();
    }
}

void RefferalPopUp::GetRefHistory() {
    ClearTables();
    if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
        account->GetReferralHistory();
    }
}

}  // namespace citydrive
