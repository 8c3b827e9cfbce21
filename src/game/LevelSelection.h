#pragma once
#include "platform/engine/Component.h"

namespace citydrive {

// The level list of the menu.
class LevelSelection : public Component {
public:
    // Index of the chosen level, 0 to 49; carried into the level scene.
    static int LevelNo;
};

}  // namespace citydrive
