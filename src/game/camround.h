#pragma once
#include "platform/engine/Component.h"

namespace citydrive {

// Turns its object about its own vertical axis as the player drags
// sideways, keeps it turning slowly afterwards, and turns it by itself
// before the first touch.
class camround : public Component {
  public:
    float f_lastX = 0;
    float f_difX = 0.5f;
    float f_steps = 0;
    int i_direction = 3;

    void Start() override { f_difX = 0.05f; }
    void Update() override;
};

}  // namespace citydrive
