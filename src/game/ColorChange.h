#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace citydrive {

// Fades the lens flare on its object through a cycle of colours, one step
// every `duration` seconds, starting from a random colour.
class ColorChange : public Component {
  public:
    std::vector<Color> colors;
    float duration = 5;
    float currentTime = 0;
    int currentIndex = 0;

    void Start() override;
    void Update() override;
};

}  // namespace citydrive
