/*
 * Builds a canvas with a title and a button that loads the main menu, then lays both out by name,
 * which needs them to exist first.
 */
#include "scenes/SelectionModeScene.h"

#include "platform/engine/SceneManager.h"
#include "scenes/SceneKit.h"
#include "scenes/ScreenLayout.h"
#include "scenes/layout/LevelLayout.h"

namespace citydrive::scenes {

void BuildSelectionModeScene(Scene& /*scene*/) {
    GameObject& canvas = Panel("SelectionModeCanvas", nullptr);
    Label("SelectionModeTitle", &canvas, "All levels complete");
    MakeButton("SelectionModeMenuButton", &canvas, [] { SceneManager::LoadScene("Main Menu"); });
    WarnUnplaced("selection mode", LayOutSelectionMode(canvas));
}

}  // namespace citydrive::scenes
