#pragma once
#include <span>

#include "platform/engine/Component.h"
#include "scenes/LevelData.h"

namespace citydrive::scenes {

// The streets and buildings of the level scene's city, as plain scene data:
// nothing in the game reads them; the view draws them. They are the same for
// every level and live as long as the program, so a level start points at
// them instead of copying them.
class CityMap final : public Component {
  public:
    std::span<const LevelData::Street> streets;
    std::span<const LevelData::Block> blocks;
};

}  // namespace citydrive::scenes
