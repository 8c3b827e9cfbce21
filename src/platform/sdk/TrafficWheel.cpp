#include "platform/sdk/TrafficWheel.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Rigidbody.h"

namespace citydrive {

void TrafficWheel::FixedUpdate() {
    // Looked up again only when components or the hierarchy changed.
    Rigidbody* body = body_.Get(Engine::Current().structureVersion(),
                                [this] { return gameObject().GetComponent<Rigidbody>(); });
    if (body == nullptr || body->isKinematic || lane.empty()) {
        return;
    }
    Transform& t = transform();
    const Transform::ParentPose up = t.parentPose();
    const Vector3 at = t.PositionIn(up);
    Vector3 toPoint = lane[next_] - at;
    toPoint.y = 0;
    float distance = toPoint.Magnitude();
    if (distance <= reachRadius) {
        next_ = (next_ + 1) % lane.size();
        toPoint = lane[next_] - at;
        toPoint.y = 0;
        distance = toPoint.Magnitude();
    }
    const Vector3 heading = toPoint.NormalizedBy(distance);
    // Its length is above nought exactly when the sum of its squares is.
    if (Vector3::Dot(heading, heading) > 0) {
        t.SetEulerAnglesIn(up, {0, DirectionToHeading(heading), 0});
    }
    body->velocity = heading * cruiseSpeed;
}

}  // namespace citydrive
