#pragma once
#include <vector>

namespace citydrive {

// A value over time given by keys; between keys the value runs linearly,
// before the first and after the last it holds the nearest key's value.
class AnimationCurve {
  public:
    struct Key {
        float time;
        float value;
    };

    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Key> keys);

    static AnimationCurve Constant(float value) { return AnimationCurve({{0.0f, value}}); }
    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
        return AnimationCurve({{timeStart, valueStart}, {timeEnd, valueEnd}});
    }

    // 0 for a curve without keys.
    float Evaluate(float time) const;
    const std::vector<Key>& keys() const { return keys_; }

  private:
    std::vector<Key> keys_;
};

}  // namespace citydrive
