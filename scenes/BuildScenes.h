#pragma once
#include "core/SceneIndices.h"

namespace citydrive::scenes {

using citydrive::kLevelScene;
using citydrive::kMainMenuScene;
using citydrive::kSelectionModeScene;
using citydrive::kStartScene;

// Registers every scene of the build with the scene manager.
void RegisterBuildScenes();

}  // namespace citydrive::scenes
