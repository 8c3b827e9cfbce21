/*
 * Checks the level data on its own, without loading a scene: routes and traffic lanes have to stay
 * on paved streets, and buildings have to stay off them. Both checks rest on one test of whether a
 * ground point is paved, applied to points sampled along each leg or across each building.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scenes/LevelData.h"

namespace citydrive {
namespace {

using scenes::LevelData;

// Whether a point on the ground lies on some street's paving.
bool OnStreet(const Vector3& p) {
    for (const LevelData::Street& s : LevelData::Streets()) {
        // Widens the street by half its width on every side, past its ends too, which fills the
        // corners where streets meet. A street from (0, 0) to (100, 0) of width 10 covers x from
        // -5 to 105 and z from -5 to 5.
        const float half = s.width * 0.5f;
        const float minX = std::min(s.from.x, s.to.x) - half;
        const float maxX = std::max(s.from.x, s.to.x) + half;
        const float minZ = std::min(s.from.z, s.to.z) - half;
        const float maxZ = std::max(s.from.z, s.to.z) + half;
        if (p.x >= minX && p.x <= maxX && p.z >= minZ && p.z <= maxZ) {
            return true;
        }
    }
    return false;
}

// Every point of the way from one point to the next, a metre apart.
void ExpectPaved(const Vector3& from, const Vector3& to, const std::string& what) {
    const float length = Vector3::Distance(from, to);
    // A leg of 10.4 m is sampled at 0, 1 and so on up to 10. Its end is sampled as the start of
    // the next leg, if there is one.
    for (float d = 0; d <= length; d += 1) {
        const Vector3 p = from + (to - from).Normalized() * d;
        // A failure leaves only this helper, so one bad leg gives one message and the caller still
        // checks the others.
        ASSERT_TRUE(OnStreet(p)) << what << " leaves the streets at (" << p.x << ", " << p.z << ")";
    }
}

class RouteOnStreetsTest : public ::testing::TestWithParam<int> {};

TEST_P(RouteOnStreetsTest, TheWholeRouteAndTheLanesRunOnStreets) {
    const int L = GetParam();
    const LevelData::Layout layout = LevelData::LayoutOf(L);
    std::vector<Vector3> route{layout.start.position};
    // The checkpoints are one list in driving order. This many come before the pick-up and the
    // rest lie on the way to the drop-off.
    const auto before = static_cast<long>(layout.checkpointsBeforePickup);
    route.insert(route.end(), layout.checkpoints.begin(), layout.checkpoints.begin() + before);
    route.push_back(layout.pickup.position);
    if (layout.dropoff) {
        route.insert(route.end(), layout.checkpoints.begin() + before, layout.checkpoints.end());
        route.push_back(layout.dropoff->position);
    }
    // Adding to i rather than subtracting from the size keeps the unsigned arithmetic from
    // wrapping.
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
        ExpectPaved(route[i], route[i + 1], "level " + std::to_string(L));
    }
    const std::vector<Vector3> lane = LevelData::TrafficLane(L);
    for (std::size_t i = 0; i < lane.size(); ++i) {
        // The remainder closes the loop: with four points the last leg runs from 3 back to 0.
        ExpectPaved(lane[i], lane[(i + 1) % lane.size()], "traffic group " + std::to_string(L));
    }
}

INSTANTIATE_TEST_SUITE_P(AllLevels, RouteOnStreetsTest, ::testing::Range(0, LevelData::kLevelCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "level" + std::to_string(info.param);
                         });

TEST(StreetLayoutTest, TheExtraTrafficGroupsDriveOnStreets) {
    // Groups below kLevelCount are already covered by the level tests above.
    for (int g = LevelData::kLevelCount; g < LevelData::kTrafficGroupCount; ++g) {
        const std::vector<Vector3> lane = LevelData::TrafficLane(g);
        for (std::size_t i = 0; i < lane.size(); ++i) {
            ExpectPaved(lane[i], lane[(i + 1) % lane.size()], "traffic group " + std::to_string(g));
        }
    }
}

TEST(StreetLayoutTest, NoBuildingStandsOnAStreet) {
    // Without any blocks the loop would pass having checked nothing.
    ASSERT_FALSE(LevelData::Blocks().empty());
    for (const LevelData::Block& b : LevelData::Blocks()) {
        // Tries nine points: the corners, the middles of the sides and the centre. A block 20 wide
        // is tested at -10, 0 and 10 from its centre.
        for (float fx : {-0.5f, 0.0f, 0.5f}) {
            for (float fz : {-0.5f, 0.0f, 0.5f}) {
                const Vector3 p = b.center + Vector3{b.sizeX * fx, 0, b.sizeZ * fz};
                ASSERT_FALSE(OnStreet(p))
                    << "a building at (" << b.center.x << ", " << b.center.z << ")";
            }
        }
    }
}

}  // namespace
}  // namespace citydrive
