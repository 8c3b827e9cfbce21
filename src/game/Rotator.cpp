/*
 * Each update adds the curve's value at the accumulated time, times speed, to the yaw and sets the
 * other two angles to 0.
 */
#include "game/Rotator.h"

#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace citydrive {

void Rotator::Update() {
    time += Time::deltaTime();
    const float a = curve.Evaluate(time);
    Transform& t = transform();
    t.SetEulerAngles({0, t.eulerAngles().y + a * speed, 0});
}

}  // namespace citydrive
