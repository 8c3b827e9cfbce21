#pragma once

namespace citydrive {
class Scene;
}

namespace citydrive::scenes {

// The level scene: the level controller, the vehicles, the 50 levels.
void BuildLevelScene(Scene& scene);

}  // namespace citydrive::scenes
