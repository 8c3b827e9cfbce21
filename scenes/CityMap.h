#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "scenes/LevelData.h"

namespace citydrive::scenes {

// The streets and buildings of the level scene's city, as plain scene data:
// nothing in the game reads them; the view draws them.
class CityMap final : public Component {
  public:
    std::vector<LevelData::Street> streets;
    std::vector<LevelData::Block> blocks;
};

}  // namespace citydrive::scenes
