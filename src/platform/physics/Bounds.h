/*
 * Overlap, point and centre arithmetic on a box held as two corners; the tests expect min not to
 * exceed max on any axis.
 */
#pragma once
#include "platform/engine/Math.h"

namespace citydrive {

// An axis-aligned box in world space.
struct Bounds {
    Vector3 min;
    Vector3 max;

    // Touching counts: x ranges 0 to 1 and 1 to 2 meet.
    bool Intersects(const Bounds& o) const {
        return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y &&
               min.z <= o.max.z && max.z >= o.min.z;
    }
    bool Contains(const Vector3& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z &&
               p.z <= max.z;
    }
    Vector3 center() const { return (min + max) * 0.5f; }
};

}  // namespace citydrive
