#pragma once
#include <cstdint>

namespace citydrive {

// The game's random numbers. Seeded once per run; tests seed it to replay.
class Random {
  public:
    // An integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // A float in [minInclusive, maxInclusive].
    static float Range(float minInclusive, float maxInclusive);
    static void Seed(std::uint64_t seed);
};

}  // namespace citydrive
