#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "scenes/BuildScenes.h"
#include "support/EngineFixture.h"

namespace citydrive::testing {

// The build's main-menu scene, loaded and run for one frame; controls are
// found by name as a player's finger would find them.
class MenuSceneFixture : public EngineFixture {
  protected:
    void LoadMenu() {
        scenes::RegisterBuildScenes();
        engine->LoadNow(scenes::kMainMenuScene);
        engine->RunFrame();
    }

    // Whether the object is shown (active in the hierarchy).
    static bool Shown(const std::string& name) { return GameObject::Find(name) != nullptr; }

    static std::string TextOf(const std::string& name) {
        GameObject* object = GameObject::Find(name);
        EXPECT_NE(object, nullptr) << name << " is not shown";
        return object != nullptr ? object->GetComponent<Text>()->text : std::string();
    }

    // Clicks a shown control; false when it is hidden or not interactable.
    bool Click(const std::string& name) { return screens->Click(name, 0); }

    // Opens the vehicle selection through the menu's play sequence.
    void OpenVehicleSelection() {
        ASSERT_TRUE(Click("PlayButton"));
        engine->RunFor(6.1);
        ASSERT_TRUE(Shown("VehicleSelectionPanel"));
        engine->RunFrame();
    }
};

}  // namespace citydrive::testing
