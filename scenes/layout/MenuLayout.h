#pragma once
#include <string>
#include <vector>

#include "platform/engine/GameObject.h"

namespace citydrive::scenes {

// Where everything of the menu scene stands and how it looks, and the words
// that only explain (titles, the labels of fields). Returns the names its
// tables place that the canvas does not hold.
std::vector<std::string> LayOutMenu(GameObject& canvas);

}  // namespace citydrive::scenes
