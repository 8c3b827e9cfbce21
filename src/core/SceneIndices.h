#pragma once

namespace citydrive {

// Build indices of the scenes of the build, named once for the game code
// that loads them and the builders that register them.
inline constexpr int kStartScene = 0;
inline constexpr int kMainMenuScene = 1;
inline constexpr int kLevelScene = 2;
inline constexpr int kSelectionModeScene = 3;

}  // namespace citydrive
