#pragma once
#include <string>
#include <vector>

#include "platform/engine/GameObject.h"

namespace citydrive::scenes {

// Where the level's heads-up texts and panels stand over the city, and the
// other scenes' few; each returns the names its table places that the
// canvas does not hold.
std::vector<std::string> LayOutLevel(GameObject& canvas);
std::vector<std::string> LayOutStart(GameObject& canvas);
std::vector<std::string> LayOutSelectionMode(GameObject& canvas);

}  // namespace citydrive::scenes
