/*
 * Draws integers and floats from one shared generator, seeded from the system on first use, so
 * each draw shifts what later callers get. The registered reset puts it back to a fixed seed.
 */
#include "platform/engine/Random.h"

#include <random>

#include "platform/engine/StaticReset.h"

namespace citydrive {

namespace {
std::mt19937_64& Generator() {
    static std::mt19937_64 generator{std::random_device{}()};
    return generator;
}
const StaticReset resetRandom{[] { Random::Seed(12345); }};
}  // namespace

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) {
        return minInclusive;
    }
    // The distribution includes both ends, hence the minus one: Range(0, 3) yields 0, 1 or 2.
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(Generator());
}

float Random::Range(float minInclusive, float maxInclusive) {
    if (maxInclusive <= minInclusive) {
        return minInclusive;
    }
    std::uniform_real_distribution<float> dist(minInclusive, maxInclusive);
    return dist(Generator());
}

void Random::Seed(std::uint64_t seed) { Generator().seed(seed); }

}  // namespace citydrive
