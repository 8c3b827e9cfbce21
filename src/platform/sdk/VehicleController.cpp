/*
 * Each fixed step projects the body's velocity on the vehicle's heading, applies throttle and then
 * brake to that one signed number, and writes it back along the heading with a matching turn rate.
 * The step and the speed reading share one kept body lookup.
 */
#include "platform/sdk/VehicleController.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/physics/Rigidbody.h"

namespace citydrive {

Rigidbody* VehicleController::Body() const {
    const Engine* engine = Engine::TryCurrent();
    if (engine == nullptr) {
        return gameObject().GetComponent<Rigidbody>();  // read between engines: nothing to keep
    }
    return body_.Get(engine->structureVersion(),
                     [this] { return gameObject().GetComponent<Rigidbody>(); });
}

float VehicleController::speed() const {
    const Rigidbody* body = Body();
    return body != nullptr ? Vector3::Dot(body->velocity, transform().forward()) : 0.0f;
}

bool VehicleController::controlsLive() const {
    const GameObject* rigObject = rig.get();
    // An inactive rig mutes the inputs; a null handle counts as live.
    return rigObject == nullptr || rigObject->activeInHierarchy();
}

void VehicleController::FixedUpdate() {
    Rigidbody* body = Body();
    if (body == nullptr || body->isKinematic) {
        return;
    }
    const float dt = Time::fixedDeltaTime();
    const Vector3 forward = transform().forward();
    float v = Vector3::Dot(body->velocity, forward);
    const bool live = controlsLive();
    // Muted inputs become nought but the step still runs, so the body coasts.
    const float throttle = live ? std::clamp(throttleInput, 0.0f, 1.0f) : 0.0f;
    const float brake = live ? std::clamp(brakeInput, 0.0f, 1.0f) : 0.0f;
    const float steer = live ? std::clamp(steerInput, -1.0f, 1.0f) : 0.0f;

    // Without this test, min would cut a body already at 35 down to a maxSpeed of 30.
    if (v < maxSpeed) {
        v = std::min(maxSpeed, v + acceleration * throttle * dt);
    }
    // The floor at nought keeps braking from becoming reverse.
    if (brake > 0 && v > 0) {
        v = std::max(0.0f, v - brakeDeceleration * brake * dt);
    }
    // Tyres keep the body moving along its heading: no sideways slide.
    body->velocity = forward * v;
    // Steering bites only as the wheels roll.
    const float grip = std::clamp(std::fabs(v) / 4.0f, 0.0f, 1.0f);
    // At 2 m/s grip is 0.5, so full lock gives 75 degrees a second; rolling backwards flips the
    // sign.
    body->angularVelocityY = steer * maxSteerRate * grip * (v < 0 ? -1.0f : 1.0f);
}

}  // namespace citydrive
