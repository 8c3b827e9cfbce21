#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {

class GameObject;

// The level list of the menu: unlocks the buttons that the stored progress
// allows, records the chosen level and loads the level scene.
class LevelSelection : public Component {
  public:
    // Index of the chosen level, 0 to 49; carried into the level scene.
    static int LevelNo;

    Handle<GameObject> loading;
    // Buttons the stored progress can unlock; child 0 of each is its lock.
    std::vector<Handle<GameObject>> LevelButton;

    void Start() override;

    void SelectLevel(int level);
    void SelectLevel();

  private:
    void UnlockLevelButtons();
};

}  // namespace citydrive
