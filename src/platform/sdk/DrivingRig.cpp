/*
 * Holds the steering choice in one variable for the whole process rather than in each rig, so it
 * does not depend on a rig object existing. It starts as touch and returns to touch on reset.
 */
#include "platform/sdk/DrivingRig.h"

#include "platform/base/Log.h"
#include "platform/engine/StaticReset.h"

namespace citydrive {

namespace {
MobileControllerType controllerType = MobileControllerType::TouchScreen;
const StaticReset resetDrivingRig{[] { controllerType = MobileControllerType::TouchScreen; }};
}  // namespace

void DrivingRig::SetMobileController(MobileControllerType type) {
    controllerType = type;
    Log().debug("mobile controller: {}",
                type == MobileControllerType::SteeringWheel ? "steering wheel" : "touch");
}

MobileControllerType DrivingRig::mobileController() { return controllerType; }

}  // namespace citydrive
