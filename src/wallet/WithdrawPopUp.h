#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneInstance.h"

namespace citydrive {

class Image;
class Text;

// The below-minimum panel: how far the coin balance is from the 50,000
// coins a withdrawal needs.
class WithdrawPopUp : public Component {
  public:
    static constexpr int kMinimumCoins = 50000;

    // The popup last enabled.
    inline static SceneInstance<WithdrawPopUp> Instance;

    Handle<Image> amountFilledBar;
    Handle<Text> filledBarText;
    Handle<Text> totalAmountText;

    void OnEnable() override;
    void UpdateWithdrawData();
};

}  // namespace citydrive
