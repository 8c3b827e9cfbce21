/*
 * LoadMenu schedules OpenGame with a delay of 7.0, and OpenGame switches to the main menu scene.
 */
#include "core/HomeScene.h"

#include "core/SceneIndices.h"
#include "platform/engine/SceneManager.h"

namespace citydrive {

void HomeScene::LoadMenu() { CITYDRIVE_INVOKE(OpenGame, 7.0); }

void HomeScene::OpenGame() { SceneManager::LoadScene(kMainMenuScene); }

}  // namespace citydrive
