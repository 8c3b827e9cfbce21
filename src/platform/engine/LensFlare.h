#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace citydrive {

// The glare drawn around a bright light; the game only tints it.
class LensFlare final : public Component {
  public:
    Color color;
    float brightness = 1;
};

}  // namespace citydrive
