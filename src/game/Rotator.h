#pragma once
#include "platform/engine/AnimationCurve.h"
#include "platform/engine/Component.h"

namespace citydrive {

// Turns its object about the vertical axis at a rate read from a curve over
// the time since it began.
class Rotator : public Component {
  public:
    AnimationCurve curve;
    float speed = 1;
    float time = 0;

    void Update() override;
};

}  // namespace citydrive
