#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Transform.h"

namespace citydrive {

// Size of a UI element; its place relative to the anchor is the
// transform's anchoredPosition.
class RectTransform final : public Component {
  public:
    Vector2 sizeDelta{100, 30};

    Vector2& anchoredPosition() { return transform().anchoredPosition; }
};

}  // namespace citydrive
