#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace citydrive {

// A picture: which sprite, tinted by a colour, filled up to a fraction.
// Fill is not clamped: a bar asked to show more than full says so.
class Image final : public Component {
  public:
    std::string sprite;
    Color color;
    float fillAmount = 1;
};

}  // namespace citydrive
