/*
 * Sorts the keys once at construction, so that Evaluate can find the two keys around a time by
 * binary search and blend between them.
 */
#include "platform/engine/AnimationCurve.h"

#include <algorithm>

namespace citydrive {

AnimationCurve::AnimationCurve(std::vector<Key> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Key& a, const Key& b) { return a.time < b.time; });
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) {
        return 0.0f;
    }
    if (time <= keys_.front().time) {
        return keys_.front().value;
    }
    if (time >= keys_.back().time) {
        return keys_.back().value;
    }
    // Past the early returns the time lies between the first and last keys, so the key found has
    // one before it. Keys (0, 10) and (2, 20) at time 0.5 give 12.5.
    const auto after = std::upper_bound(keys_.begin(), keys_.end(), time,
                                        [](float t, const Key& key) { return t < key.time; });
    const Key& b = *after;
    const Key& a = *(after - 1);
    const float span = b.time - a.time;
    return span > 0 ? a.value + (b.value - a.value) * ((time - a.time) / span) : b.value;
}

}  // namespace citydrive
