#pragma once
#include "platform/engine/Component.h"

namespace citydrive {

// The vehicle selection of the menu.
class VehicleSelectionN : public Component {
public:
    // Index of the chosen vehicle; carried into the level scene.
    static int _index;
};

}  // namespace citydrive
