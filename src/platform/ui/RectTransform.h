#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Transform.h"

namespace citydrive {

// A rectangle in a parent's rectangle, in canvas units, y pointing up.
struct UiRect {
    float x = 0;  // left
    float y = 0;  // bottom
    float w = 0;
    float h = 0;
    friend bool operator==(const UiRect&, const UiRect&) = default;
};

// Where a UI element stands in its parent. Its anchors are fractions of the
// parent's rectangle (0 left or bottom, 1 right or top): equal anchors pin
// the element to a point, so it keeps its size when the parent grows; apart,
// they stretch it with the parent, `sizeDelta` then being what it adds to
// the span between them. The pivot is the element's own point that stands
// at the anchor plus the transform's anchoredPosition.
class RectTransform final : public Component {
  public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100, 30};

    Vector2& anchoredPosition() { return transform().anchoredPosition; }

    UiRect RectIn(const UiRect& parent) const {
        const float left = parent.x + parent.w * anchorMin.x;
        const float bottom = parent.y + parent.h * anchorMin.y;
        const float spanX = parent.w * (anchorMax.x - anchorMin.x);
        const float spanY = parent.h * (anchorMax.y - anchorMin.y);
        const float w = spanX + sizeDelta.x;
        const float h = spanY + sizeDelta.y;
        const Vector2 at = transform().anchoredPosition;
        return {left + spanX * pivot.x + at.x - w * pivot.x,
                bottom + spanY * pivot.y + at.y - h * pivot.y, w, h};
    }
};

}  // namespace citydrive
