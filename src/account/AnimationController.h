#pragma once
#include "platform/engine/Component.h"

namespace citydrive {

// Ends the toast; called by the toast's show animation through its event.
class AnimationController : public Component {
  public:
    void DeactivateToaster();
};

}  // namespace citydrive
