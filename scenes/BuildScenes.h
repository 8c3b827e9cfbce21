#pragma once

namespace citydrive::scenes {

// Build indices of the scenes of the build.
inline constexpr int kStartScene = 0;
inline constexpr int kMainMenuScene = 1;
inline constexpr int kLevelScene = 2;
inline constexpr int kSelectionModeScene = 3;

// Registers every scene of the build with the scene manager.
void RegisterBuildScenes();

}  // namespace citydrive::scenes
