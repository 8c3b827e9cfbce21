/*
 * Counts the group's cars whose wheel component is active and enabled, passing over handles that
 * yield no component.
 */
#include "platform/sdk/TrafficGroup.h"

#include "platform/sdk/TrafficWheel.h"

namespace citydrive {

int TrafficGroup::movingCars() const {
    int moving = 0;
    for (const auto& car : cars) {
        if (const TrafficWheel* wheel = car.get();
            wheel != nullptr && wheel->isActiveAndEnabled()) {
            ++moving;
        }
    }
    return moving;
}

}  // namespace citydrive
