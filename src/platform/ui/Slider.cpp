/*
 * Keeps the slider's value between its two ends and stores it before the hook fires.
 */
#include "platform/ui/Slider.h"

#include <algorithm>

namespace citydrive {

void Slider::SetValue(float value) {
    // std::clamp needs the lower bound first, so reversed ends are put in order.
    const float clamped =
        std::clamp(value, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (clamped == value_) {
        return;
    }
    value_ = clamped;
    onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float value) {
    value_ = std::clamp(value, std::min(minValue, maxValue), std::max(minValue, maxValue));
}

}  // namespace citydrive
