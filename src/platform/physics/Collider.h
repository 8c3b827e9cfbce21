#pragma once
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/StructureKept.h"
#include "platform/physics/Bounds.h"

namespace citydrive {

class Rigidbody;

// A volume the physics step tests for overlaps. Trigger callbacks need at
// least one trigger in the pair and a rigid body on at least one side.
class Collider : public Component {
  public:
    Collider() = default;
    // A copy is a collider of its own, with an id of its own.
    Collider(const Collider& other) : Component(other), isTrigger(other.isTrigger) {}

    bool isTrigger = false;

    // The volume's box in the world, kept by the collider until the object
    // or the shape changes: read it before anything moves again.
    virtual const Bounds& WorldBounds() const = 0;
    // The body this collider moves with: on its own object or a parent.
    // Looked up again only when the hierarchy or its components changed.
    Rigidbody* attachedRigidbody() const;
    // The same, for a caller that read the engine's structure version already.
    Rigidbody* attachedRigidbody(std::uint64_t structureVersion) const {
        return body_.Get(structureVersion, [this] { return LookUpBody(); });
    }
    std::uint64_t colliderId() const { return colliderId_; }

    void OnEnable() final;
    void OnDisable() final;

  private:
    friend class PhysicsWorld;
    Rigidbody* LookUpBody() const;

    std::uint64_t colliderId_ = 0;
    // Its place in the world's list while it is in it.
    std::size_t worldSlot_ = 0;
    StructureKept<Rigidbody> body_;
};

// A box around `center` in the object's own space, turned with the object
// about the vertical axis and scaled with it.
class BoxCollider final : public Collider {
  public:
    Vector3 center;
    Vector3 size{1, 1, 1};

    const Bounds& WorldBounds() const override;

  private:
    // The box worked out anew, out of the kept box's way.
    const Bounds& Refit() const;

    // Most volumes keep their heading from one step to the next: the turn's
    // cosine and sine are worked out again only when it changed.
    mutable float turnYaw_ = 0;
    mutable float turnCos_ = 1;
    mutable float turnSin_ = 0;
    // Most volumes stand still: their bounds are kept for as long as the
    // object's pose and the box stay as they were.
    mutable std::uint64_t boundsPoseVersion_ = 0;
    mutable Vector3 boundsCenter_;
    mutable Vector3 boundsSize_;
    mutable Bounds bounds_;
};

}  // namespace citydrive
