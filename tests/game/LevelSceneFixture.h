/*
 * Loads the level scene for tests and offers short ways to read its vehicle and panels. Load finds
 * the scene's Gameplay and keeps it in game; the vehicle helpers all go through that pointer, so
 * they may be used only after Load.
 */
#pragma once
#include <string>

#include "game/Gameplay.h"
#include "game/LevelSelection.h"
#include "game/Player.h"
#include "game/VehicleSelectionN.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/sdk/Animator.h"
#include "scenes/BuildScenes.h"
#include "support/EngineFixture.h"

namespace citydrive::testing {

// The level scene of the build, loaded for one level and vehicle.
class LevelSceneFixture : public EngineFixture {
  protected:
    // The level and the vehicle are statics, set before loading so the scene starts with them. No
    // frame is run here; the test decides when time begins.
    void Load(int level, int vehicleIndex = 0) {
        scenes::RegisterBuildScenes();
        LevelSelection::LevelNo = level;
        VehicleSelectionN::_index = vehicleIndex;
        engine->LoadNow(scenes::kLevelScene);
        game = engine->FindObjectOfType<Gameplay>();
        ASSERT_NE(game, nullptr);
    }

    GameObject& Vehicle() const { return *game->vehicle(); }
    Player& Trigger() const { return *Vehicle().GetComponent<Player>(); }
    float Drag() const { return game->vehicleBody()->drag; }
    // Goes from the vehicle's child 11 down four first children to the object with the Animator.
    // Seated and Alighting rely on fixed child positions too, so reordering the vehicle's children
    // breaks all three.
    bool Door() const {
        Transform* at = &Vehicle().transform().GetChild(11);
        for (int i = 0; i < 4; ++i) {
            at = &at->GetChild(0);
        }
        return at->gameObject().GetComponent<Animator>()->GetBool("DoorOpener");
    }
    bool Seated(int k) const {
        return Vehicle().transform().GetChild(0).GetChild(k).gameObject().activeSelf();
    }
    bool Alighting(int k) const {
        return Vehicle().transform().GetChild(1).GetChild(k).gameObject().activeSelf();
    }
    // Reads the object's own flag, so an object below a hidden parent can still count as shown. An
    // empty handle counts as hidden.
    static bool Shown(const Handle<GameObject>& object) {
        return object.get() != nullptr && object->activeSelf();
    }
    static bool Shown(const Gameplay::ObjectList& list, int i) {
        return Shown(list.at(static_cast<std::size_t>(i)));
    }
    // The vehicle touches the trigger volume on this object.
    void Enter(GameObject& volume) const {
        // Calls the handler directly, without a physics step; the volume must carry a Collider.
        Trigger().OnTriggerEnter(*volume.GetComponent<Collider>());
    }

    // Refers to the scene that Load brought in; after a scene change, look Gameplay up again.
    Gameplay* game = nullptr;
};

}  // namespace citydrive::testing
