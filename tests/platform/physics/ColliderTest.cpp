#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/physics/Collider.h"
#include "support/PlatformFixture.h"

namespace citydrive {
namespace {

class BoxBoundsTest : public testing::PlatformFixture {
  protected:
    static void ExpectSame(const Bounds& a, const Bounds& b) {
        EXPECT_EQ(a.min, b.min);
        EXPECT_EQ(a.max, b.max);
    }
};

// A box keeps its turn's cosine and sine for the next step; turned on, back
// and again, it must give what a box seen for the first time at each heading
// gives.
TEST_F(BoxBoundsTest, FollowsEveryTurnLikeAFreshBox) {
    GameObject& object = GameObject::Create("Box");
    auto& box = object.AddComponent<BoxCollider>();
    box.size = {2, 1.5f, 4};
    box.center = {0.5f, 0, 1};
    GameObject& fresh = GameObject::Create("Fresh");
    for (float heading : {0.0f, 30.0f, 30.0f, 0.0f, -75.5f, 30.0f, 180.0f}) {
        object.transform().SetLocalEulerAngles({0, heading, 0});
        fresh.transform().SetLocalEulerAngles({0, heading, 0});
        auto& first = fresh.AddComponent<BoxCollider>();
        first.size = box.size;
        first.center = box.center;
        SCOPED_TRACE(heading);
        ExpectSame(box.WorldBounds(), first.WorldBounds());
    }
    object.transform().SetLocalEulerAngles({0, 90, 0});
    const Bounds turned = box.WorldBounds();
    // A quarter turn lays the long side across.
    EXPECT_NEAR(turned.max.x - turned.min.x, 4, 1e-4);
    EXPECT_NEAR(turned.max.z - turned.min.z, 2, 1e-4);
}

}  // namespace
}  // namespace citydrive
