#pragma once
#include <array>

#include "content/LevelTable.h"
#include "content/VehiclePrices.h"

namespace citydrive {
class GameObject;
}  // namespace citydrive

namespace citydrive::scenes {

// Vehicles of the build, in the order every per-vehicle list uses.
inline constexpr int kMenuVehicleCount = content::VehiclePrices::kVehicleCount;
inline constexpr std::array<int, kMenuVehicleCount> kVehiclePrices =
    content::VehiclePrices::kPrices;
inline constexpr int kLevelCount = content::LevelTable::kLevelCount;

// The screens of the main menu under `canvas`: the menu with its panels, the
// vehicle selection, the level list, the garage, plus the scene's
// advertising manager and score reporter.
void BuildMenuScreens(GameObject& canvas);

}  // namespace citydrive::scenes
