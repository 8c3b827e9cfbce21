#include "scenes/BuildScenes.h"

#include "platform/engine/SceneManager.h"
#include "scenes/LevelScene.h"
#include "scenes/MainMenuScene.h"
#include "scenes/SelectionModeScene.h"
#include "scenes/StartScene.h"

namespace citydrive::scenes {

void RegisterBuildScenes() {
    SceneManager::Register(kStartScene, {"Start"}, BuildStartScene);
    // The game reaches the main menu by index and by three spellings.
    SceneManager::Register(kMainMenuScene, {"Mainmenu", "MainMenu", "Main Menu"},
                           BuildMainMenuScene);
    SceneManager::Register(kLevelScene, {"Level"}, BuildLevelScene);
    SceneManager::Register(kSelectionModeScene, {"SelectionMode"}, BuildSelectionModeScene);
}

}  // namespace citydrive::scenes
