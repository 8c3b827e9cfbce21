#pragma once
#include <string>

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

  private:
    Routine TriggerSequence(Handle<GameObject> other);
    Routine TrafficRelease(Handle<GameObject> other);
};

}  // namespace citydrive
