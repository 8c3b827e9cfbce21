#pragma once
#include <array>

namespace citydrive {
class GameObject;
}  // namespace citydrive

namespace citydrive::scenes {

// Vehicles of the build, in the order every per-vehicle list uses.
inline constexpr int kMenuVehicleCount = 5;
inline constexpr std::array<int, kMenuVehicleCount> kVehiclePrices = {0, 500, 1000, 2500, 5000};
inline constexpr int kLevelCount = 50;

// The screens of the main menu under `canvas`: the menu with its panels, the
// vehicle selection, the level list, the garage, plus the scene's
// advertising manager and score reporter.
void BuildMenuScreens(GameObject& canvas);

}  // namespace citydrive::scenes
