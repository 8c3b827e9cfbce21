#pragma once

namespace citydrive {
class Scene;
}

namespace citydrive::scenes {

// Reached after the last level: a selection screen leading back to the menu.
void BuildSelectionModeScene(Scene& scene);

}  // namespace citydrive::scenes
