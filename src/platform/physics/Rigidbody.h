#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace citydrive {

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

// A body the fixed step moves: velocity integrated into position, slowed by
// drag; turned about the vertical axis by its angular velocity. A kinematic
// body is moved only by whoever owns it.
class Rigidbody final : public Component {
  public:
    Vector3 velocity;
    // Degrees a second about the vertical axis.
    float angularVelocityY = 0;
    float drag = 0;
    float angularDrag = 0.05f;
    float mass = 1;
    bool isKinematic = false;

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void Sleep() {
        velocity = {};
        angularVelocityY = 0;
    }

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class PhysicsWorld;
    // Its place in the world's list while it is in it.
    std::size_t worldSlot_ = 0;
    Vector3 pendingForce_;
    Vector3 pendingVelocityChange_;
};

}  // namespace citydrive
