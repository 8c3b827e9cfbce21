#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {
class GameObject;
}

namespace citydrive::scenes {

// Tells the completed levels of the level list apart from the open and the
// locked ones: each time the list shows, a completed level's tile is tinted
// and shows its tick. It reads the key the level list unlocks by (level i
// done opens level i + 1) and changes nothing the game reads.
class LevelTiles final : public Component {
  public:
    // Tile i and its tick, one of each a level.
    std::vector<Handle<GameObject>> tiles;
    std::vector<Handle<GameObject>> ticks;

    void OnEnable() override;
};

}  // namespace citydrive::scenes
