#include "scenes/LevelScene.h"

#include "scenes/SceneKit.h"

namespace citydrive::scenes {

void BuildLevelScene(Scene& /*scene*/) { Panel("LevelCanvas", nullptr); }

}  // namespace citydrive::scenes
