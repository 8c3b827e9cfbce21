#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {

class TrafficWheel;
class WaypointMover;

// One group of the traffic and pedestrian package: the cars and walkers of
// a part of the city, switched on and off as one by activating its object.
class TrafficGroup final : public Component {
  public:
    std::vector<Handle<TrafficWheel>> cars;
    std::vector<Handle<WaypointMover>> pedestrians;

    // Cars whose wheels are turning now (not stopped by the player).
    int movingCars() const;
};

}  // namespace citydrive
