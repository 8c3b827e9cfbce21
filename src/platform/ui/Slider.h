#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/EventHook.h"

namespace citydrive {

// A value the player drags between two ends.
class Slider final : public Component {
  public:
    float minValue = 0;
    float maxValue = 1;
    EventHook<float> onValueChanged;

    float value() const { return value_; }
    // Clamps to the range; fires the hook when the value changes.
    void SetValue(float value);
    // Clamps to the range and fires nothing: for code that shows a state,
    // as opposed to the player moving the slider.
    void SetValueWithoutNotify(float value);

  private:
    float value_ = 0;
};

}  // namespace citydrive
