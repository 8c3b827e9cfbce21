#pragma once
#include "platform/engine/Component.h"

namespace citydrive {

// Removes a copy made from a template once it is hidden; the object named
// "template" itself stays.
class DestroyClone : public Component {
  public:
    void OnDisable() override;
    void DestroyNow();
};

}  // namespace citydrive
