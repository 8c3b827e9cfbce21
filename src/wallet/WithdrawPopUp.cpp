#include "wallet/WithdrawPopUp.h"

#include <algorithm>
#include <string>

#include "core/PreferenceKeys.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Image.h"

namespace citydrive {

void WithdrawPopUp::OnEnable() {
    Instance.Enabled(*this);
    UpdateWithdrawData();
}

void WithdrawPopUp::UpdateWithdrawData() {
    // A negative stored balance shows as none, not as a bar running backwards.
    const int coins = std::max(Prefs::GetInt(PreferenceKeys::kNumCoins), 0);
    if (Image* bar = amountFilledBar.get()) {
        bar->fillAmount = static_cast<float>(coins) / static_cast<float>(kMinimumCoins);
    }
    SetText(filledBarText, std::to_string(coins) + "/" + std::to_string(kMinimumCoins));
    SetText(totalAmountText, std::to_string(coins));
}

}  // namespace citydrive
