#pragma once
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/StructureKept.h"

namespace citydrive {

class GameObject;
class Rigidbody;

// The vehicle physics package's driving component. Each fixed step it turns
// the throttle, brake and steering inputs into the velocity of the rigid body
// on its object; the body's drag then slows it, so a high drag holds the
// vehicle in place whatever the inputs say.
class VehicleController final : public Component {
  public:
    // Inputs, as the on-screen controls set them.
    float throttleInput = 0;  // 0 to 1
    float brakeInput = 0;     // 0 to 1
    float steerInput = 0;     // -1 (left) to 1 (right)

    float maxSpeed = 30;           // metres a second
    float acceleration = 20;       // at full throttle, metres a second squared
    float brakeDeceleration = 40;  // at full brake
    float maxSteerRate = 150;      // degrees a second at full lock, once rolling

    // The rig whose controls feed the inputs; without a live one, inputs
    // always apply.
    Handle<GameObject> rig;

    // Signed speed along the vehicle's heading.
    float speed() const;
    bool controlsLive() const;

    void FixedUpdate() override;

  private:
    // The body on this object, looked up again only when components or the
    // hierarchy changed.
    Rigidbody* Body() const;
    StructureKept<Rigidbody> body_;
};

}  // namespace citydrive
