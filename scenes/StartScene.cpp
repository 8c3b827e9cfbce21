/*
 * Creates the configuration object, the splash canvas and a HomeScene, then wires the start event
 * to load the menu through that HomeScene.
 */
#include "scenes/StartScene.h"

#include "core/GameConfig.h"
#include "core/HomeScene.h"
#include "platform/engine/StartEvent.h"
#include "scenes/SceneKit.h"
#include "scenes/ScreenLayout.h"
#include "scenes/layout/LevelLayout.h"

namespace citydrive::scenes {

void BuildStartScene(Scene& /*scene*/) {
    GameObject::Create("GameConfig").AddComponent<GameConfig>();
    GameObject& canvas = Panel("StartCanvas", nullptr);
    Label("SplashText", &canvas, "citydrive");
    WarnUnplaced("start", LayOutStart(canvas));
    auto& home = GameObject::Create("HomeScene").AddComponent<HomeScene>();
    // The scene asks for the menu as soon as it starts.
    auto& onStart = GameObject::Create("StartWiring").AddComponent<StartEvent>();
    // The listener holds a handle rather than a reference, so it does nothing if the HomeScene is
    // gone when the event fires.
    Handle<HomeScene> target = home.handle<HomeScene>();
    onStart.onStart.AddListener([target] {
        if (HomeScene* h = target.get()) {
            h->LoadMenu();
        }
    });
}

}  // namespace citydrive::scenes
