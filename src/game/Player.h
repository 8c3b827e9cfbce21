#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace citydrive {

class Collider;
class Gameplay;
class GameObject;

// The trigger handling on the root of each vehicle: plays the level's story
// when the vehicle enters a tagged trigger volume, and stops traffic cars
// that touch the vehicle, letting them go again 3 seconds after they leave.
class Player : public Component {
  public:
    Handle<Gameplay> game;
    int Coinsss = 0;

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    Routine Pick();
    Routine Complete();

    // One step of a trigger's story: a wait, then what happens on the
    // level's controller.
    struct StoryStep {
        double wait;
        std::function<void(Gameplay&)> act;
    };

  private:
    // The story of the trigger volume the vehicle entered, by its tag.
    Routine TriggerSequence(const Handle<GameObject>& other);
    // Plays the steps in turn; a wait that outlasts the controller (a scene
    // load) ends the story quietly.
    Routine PlayStory(std::vector<StoryStep> steps);
    Routine TrafficRelease(Handle<GameObject> other);
};

}  // namespace citydrive
