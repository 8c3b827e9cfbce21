#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/engine/Math.h"

namespace citydrive {
namespace {

// The heading of a direction must be the very float the arctangent gives,
// along the axes (which it works out without the maths library) as
// anywhere else: the traffic's poses, and so the game, depend on it.
TEST(HeadingTest, EveryDirectionGivesTheArctangentsFloat) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float along[] = {1.0f, 0.5f, 3.7e-3f, 12345.678f, 3.4e38f, tiny, inf};
    auto expectSame = [](float x, float z) {
        const float got = DirectionToHeading({x, 0, z});
        const float want = std::atan2(x, z) * 180.0f / 3.14159265358979f;
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << x << ", " << z;
        } else {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                << x << ", " << z << ": " << got << " against " << want;
        }
    };
    for (float zero : {0.0f, -0.0f}) {
        for (float v : along) {
            for (float sign : {1.0f, -1.0f}) {
                expectSame(zero, sign * v);  // along z
                expectSame(sign * v, zero);  // along x
            }
        }
        expectSame(zero, 0.0f);
        expectSame(zero, -0.0f);
        expectSame(zero, nan);
        expectSame(nan, zero);
    }
    for (float x : {0.3f, -2.5f, 1e-20f, -7.0f}) {
        for (float z : {0.7f, -0.01f, 5e10f}) {
            expectSame(x, z);
        }
    }
    expectSame(nan, 1.0f);
    expectSame(1.0f, nan);
}

}  // namespace
}  // namespace citydrive
