#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/StructureKept.h"

namespace citydrive {

class Rigidbody;

// The traffic package's drive of one traffic car: each fixed step it points
// the car's rigid body at the next point of its lane, round and round.
// Disabled, it leaves the body alone.
class TrafficWheel final : public Component {
  public:
    std::vector<Vector3> lane;
    float cruiseSpeed = 8;  // metres a second
    // Distance at which a lane point counts as reached.
    float reachRadius = 1.5f;

    std::size_t nextPoint() const { return next_; }
    void SetNextPoint(std::size_t index) { next_ = lane.empty() ? 0 : index % lane.size(); }

    void FixedUpdate() override;

  private:
    StructureKept<Rigidbody> body_;
    std::size_t next_ = 0;
};

}  // namespace citydrive
