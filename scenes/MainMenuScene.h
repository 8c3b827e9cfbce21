#pragma once

namespace citydrive {
class Scene;
class GameObject;
class UserLoginHandler;
}  // namespace citydrive

namespace citydrive::scenes {

// What the screens of the main menu hang off.
struct MainMenuParts {
    GameObject* canvas = nullptr;
    UserLoginHandler* account = nullptr;
};

// The main-menu scene: the configuration, the account controller with its
// toast and alert, and the menu screens.
void BuildMainMenuScene(Scene& scene);

}  // namespace citydrive::scenes
