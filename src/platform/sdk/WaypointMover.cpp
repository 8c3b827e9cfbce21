#include "platform/sdk/WaypointMover.h"

#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace citydrive {

void WaypointMover::Update() {
    if (waypoints.empty() || finished()) {
        return;
    }
    if (next_ >= waypoints.size()) {
        next_ = 0;
    }
    Transform& t = transform();
    // Only this object moves here: its parents' pose holds for the frame.
    const Transform::ParentPose up = t.parentPose();
    float budget = speed * Time::deltaTime();
    // A frame may pass several close points, but never loops forever over
    // points that lie on top of each other.
    for (std::size_t passed = 0; budget > 0 && !finished() && passed <= waypoints.size();
         ++passed) {
        const Vector3 target = waypoints[next_];
        // Turning leaves the position as it is: it is read once.
        const Vector3 at = t.PositionIn(up);
        const Vector3 toTarget = target - at;
        const float distance = toTarget.Magnitude();
        if (distance > 1e-4f) {
            t.SetEulerAnglesIn(up, {0, DirectionToHeading(toTarget), 0});
        }
        if (distance > budget) {
            t.SetPositionIn(up, at + toTarget * (budget / distance));
            return;
        }
        t.SetPositionIn(up, target);
        budget -= distance;
        ++next_;
        if (loop && next_ >= waypoints.size()) {
            next_ = 0;
        }
    }
}

}  // namespace citydrive
