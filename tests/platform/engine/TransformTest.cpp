#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/engine/GameObject.h"
#include "support/PlatformFixture.h"

namespace citydrive {
namespace {

// The calls that take the parent's pose once must give the very floats of
// the calls that walk the hierarchy each time: movers and the physics step
// use the first, everything else the second.
struct ChainCase {
    const char* name;
    int depth;  // parents above the moved object; 0 for a root
    Vector3 turn, scale;
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class ParentPoseTest : public testing::PlatformFixture,
                       public ::testing::WithParamInterface<ChainCase> {
  protected:
    // Two objects with the same place under the same chain of parents.
    void MakeTwins(const ChainCase& c) {
        GameObject* parent = nullptr;
        for (int level = 0; level < c.depth; ++level) {
            GameObject& link = GameObject::Create("Link " + std::to_string(level), parent);
            link.transform().localPosition = {1.5f * static_cast<float>(level), 0.25f, -2.0f};
            link.transform().localEulerAngles = c.turn;
            link.transform().localScale = c.scale;
            parent = &link;
        }
        for (GameObject** twin : {&plain_, &once_}) {
            *twin = &GameObject::Create("Twin", parent);
            (*twin)->transform().localPosition = {3.3f, 0.1f, -7.7f};
            (*twin)->transform().localEulerAngles = {0, 12.5f, 0};
        }
    }
    static void ExpectSame(const Vector3& a, const Vector3& b) {
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
    }
    GameObject* plain_ = nullptr;
    GameObject* once_ = nullptr;
};

TEST_P(ParentPoseTest, ReadsAndMovesGiveTheSameFloatsAsTheWalkingCalls) {
    MakeTwins(GetParam());
    Transform& plain = plain_->transform();
    Transform& once = once_->transform();
    const Transform::ParentPose up = once.parentPose();
    ASSERT_EQ(up.root, GetParam().depth == 0);

    ExpectSame(once.PositionIn(up), plain.position());
    ExpectSame(once.PositionIn(up), plain.worldPose().position);
    ExpectSame(once.EulerAnglesIn(up), plain.eulerAngles());
    for (int step = 0; step < 20; ++step) {
        const Vector3 by{0.17f, 0.01f * static_cast<float>(step), -0.09f};
        plain.Translate(by);
        once.TranslateIn(up, by);
        const Vector3 angles{0, 7.3f * static_cast<float>(step), 0};
        plain.SetEulerAngles(angles);
        once.SetEulerAnglesIn(up, angles);
        ExpectSame(once.localPosition, plain.localPosition);
        ExpectSame(once.localEulerAngles, plain.localEulerAngles);
    }
    const Vector3 target{-40.5f, 1, 12.25f};
    plain.SetPosition(target);
    once.SetPositionIn(up, target);
    ExpectSame(once.localPosition, plain.localPosition);
}

const ChainCase kChainCases[] = {
    {"Root", 0, {}, {1, 1, 1}},
    {"PlainParent", 1, {}, {1, 1, 1}},
    {"TurnedParents", 3, {0, 33.3f, 0}, {1, 1, 1}},
    {"ScaledParents", 2, {0, -71, 0}, {2, 0.5f, 1.25f}},
    // Deeper than the walk's chain of sixteen: its upper part is worked out
    // by a walk of its own.
    {"DeepChain", 20, {0, 9, 0}, {1, 1, 1}},
};

INSTANTIATE_TEST_SUITE_P(Chains, ParentPoseTest, ::testing::ValuesIn(kChainCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace citydrive
