/*
 * Gathers pushes between steps into two sums that the world's Step spends and clears:
 * pendingForce_ is scaled by the step's length, pendingVelocityChange_ is added whole.
 */
#include "platform/physics/Rigidbody.h"

#include "platform/engine/Engine.h"
#include "platform/physics/PhysicsService.h"
#include "platform/physics/PhysicsWorld.h"

namespace citydrive {

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    // A mass of zero or less makes Force and Impulse do nothing. With mass 2, an Impulse of 10
    // adds 5 to the velocity.
    const float inverseMass = mass > 0 ? 1.0f / mass : 0.0f;
    switch (mode) {
        case ForceMode::Force:
            pendingForce_ += force * inverseMass;
            break;
        case ForceMode::Acceleration:
            pendingForce_ += force;
            break;
        case ForceMode::Impulse:
            pendingVelocityChange_ += force * inverseMass;
            break;
        case ForceMode::VelocityChange:
            pendingVelocityChange_ += force;
            break;
    }
}

void Rigidbody::OnEnable() { CurrentPhysics().Add(*this); }
void Rigidbody::OnDisable() { CurrentPhysics().Remove(*this); }

}  // namespace citydrive
