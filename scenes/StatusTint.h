#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {
class GameObject;
}

namespace citydrive::scenes {

// Tints each history row's status cell by what it says: pending in amber,
// completed in green, cancelled in grey. It reads the rows the history
// popup made and changes only the cells' tint.
class StatusTint final : public Component {
  public:
    Handle<GameObject> rows;

    void LateUpdate() override;
};

}  // namespace citydrive::scenes
