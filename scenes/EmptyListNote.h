#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {
class GameObject;
}

namespace citydrive::scenes {

// Says so in the player's words while a list shows no row: the note shows
// exactly when the list holds no active row. It reads the list only.
class EmptyListNote final : public Component {
  public:
    Handle<GameObject> list;
    Handle<GameObject> note;

    void LateUpdate() override;
};

}  // namespace citydrive::scenes
