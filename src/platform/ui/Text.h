#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace citydrive {

// A line of text on screen, written in its rectangle as aligned.
class Text final : public Component {
  public:
    enum class Alignment { Left, Centre, Right };
    std::string text;
    Color color;
    int fontSize = 14;
    Alignment alignment = Alignment::Left;
    bool bold = false;
};

}  // namespace citydrive
