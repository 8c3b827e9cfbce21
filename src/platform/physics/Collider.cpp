/*
 * Enters colliders into the current physics world while they are enabled, and works out the world
 * box that the contact sweep reads. WorldBounds returns the kept box while the pose version,
 * centre and size all match those it was built from; otherwise Refit rebuilds the box and stores
 * the three with it.
 */
#include "platform/physics/Collider.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/PhysicsService.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace citydrive {

Rigidbody* Collider::attachedRigidbody() const {
    return attachedRigidbody(Engine::Current().structureVersion());
}

Rigidbody* Collider::LookUpBody() const { return gameObject().GetComponentInParent<Rigidbody>(); }

void Collider::OnEnable() {
    auto& world = CurrentPhysics();
    // Zero means no id yet, so the counter is raised before use and ids start at 1. A collider
    // enabled again keeps its id, and with it its place in the order of pair keys.
    if (colliderId_ == 0) {
        colliderId_ = ++world.lastColliderId_;
    }
    world.Add(*this);
}

void Collider::OnDisable() { CurrentPhysics().Remove(*this); }

const Bounds& BoxCollider::WorldBounds() const {
    const Transform& t = gameObject().transform();
    t.worldPose();
    if (t.worldPoseVersion() == boundsPoseVersion_ && center == boundsCenter_ &&
        size == boundsSize_) {
        return bounds_;
    }
    return Refit();
}

// Kept apart so that the kept box's path saves no registers for this one.
[[gnu::noinline]] const Bounds& BoxCollider::Refit() const {
    const Transform& t = gameObject().transform();
    const Transform::WorldPose& pose = t.worldPose();
    const std::uint64_t version = t.worldPoseVersion();
    const Vector3 scale = pose.scale;
    const float yaw = pose.eulerAngles.y * 3.14159265358979f / 180.0f;
    if (yaw != turnYaw_) {
        turnYaw_ = yaw;
        turnCos_ = yaw == 0 ? 1.0f : std::cos(yaw);
        turnSin_ = yaw == 0 ? 0.0f : std::sin(yaw);
    }
    const float c = turnCos_;
    const float s = turnSin_;
    const Vector3 local{center.x * scale.x, center.y * scale.y, center.z * scale.z};
    // At a yaw of 90 degrees c is about 0 and s is 1, so a local offset of (1, 0, 0) lands at
    // about (0, 0, -1).
    const Vector3 offset{local.x * c + local.z * s, local.y, -local.x * s + local.z * c};
    const Vector3 mid = pose.position + offset;
    // Half sizes, made positive so that a mirrored scale or negative size cannot put min above
    // max.
    const float ex = std::fabs(size.x * scale.x) * 0.5f;
    const float ey = std::fabs(size.y * scale.y) * 0.5f;
    const float ez = std::fabs(size.z * scale.z) * 0.5f;
    // The box of the turned box: a little larger than the box itself at odd
    // angles, which trigger volumes on a street grid can afford.
    const Vector3 extent{std::fabs(c) * ex + std::fabs(s) * ez, ey,
                         std::fabs(s) * ex + std::fabs(c) * ez};
    boundsPoseVersion_ = version;
    boundsCenter_ = center;
    boundsSize_ = size;
    bounds_ = {mid - extent, mid + extent};
    return bounds_;
}

}  // namespace citydrive
