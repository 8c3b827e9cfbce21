#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Button.h"

namespace citydrive {

// The copy control of the referral popup: puts the player's code on the
// device clipboard.
class ReferralCodeCopier : public Component {
  public:
    Handle<Button> _setTextButton;

    void Awake() override;
    void SetText();
};

}  // namespace citydrive
