#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace citydrive {

// A line of text on screen.
class Text final : public Component {
  public:
    std::string text;
    Color color;
    int fontSize = 14;
};

}  // namespace citydrive
