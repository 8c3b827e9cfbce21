#pragma once

namespace citydrive {
class Scene;
}

namespace citydrive::scenes {

// The start scene: the surviving configuration, a splash line, and the
// start-up wiring that asks for the main menu.
void BuildStartScene(Scene& scene);

}  // namespace citydrive::scenes
