#pragma once
#include <cstddef>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace citydrive {

// Walks its object along a list of points at a steady pace, facing where it
// goes; stops at the last point unless it loops.
class WaypointMover final : public Component {
  public:
    std::vector<Vector3> waypoints;
    float speed = 1.5f;
    bool loop = false;

    bool finished() const { return !loop && next_ >= waypoints.size(); }
    std::size_t nextWaypoint() const { return next_; }

    void Update() override;

  private:
    std::size_t next_ = 0;
};

}  // namespace citydrive
