#pragma once
#include "platform/engine/Component.h"

namespace citydrive {

// How the player steers on a phone.
enum class MobileControllerType { SteeringWheel, TouchScreen };

// The vehicle physics package's rig: the on-screen driving controls. While
// its object is inactive the player's inputs do not reach the vehicle.
class DrivingRig final : public Component {
  public:
    // The package-wide choice of on-screen steering; lasts for the run.
    static void SetMobileController(MobileControllerType type);
    static MobileControllerType mobileController();
};

}  // namespace citydrive
