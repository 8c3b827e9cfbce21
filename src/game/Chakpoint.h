#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {

class Collider;
class Gameplay;
class GameObject;

// A checkpoint of a level's route: passing it earns 100 points, once, since
// the pass destroys the trigger object that carries this component.
class Chakpoint : public Component {
  public:
    Handle<GameObject> outer;
    Handle<GameObject> inner;
    Handle<GameObject> ectiveeffect;
    Handle<GameObject> triger;
    Handle<Gameplay> game;

    void Start() override;
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace citydrive
