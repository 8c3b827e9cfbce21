#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>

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
            link.transform().SetLocalPosition({1.5f * static_cast<float>(level), 0.25f, -2.0f});
            link.transform().SetLocalEulerAngles(c.turn);
            link.transform().SetLocalScale(c.scale);
            parent = &link;
        }
        for (GameObject** twin : {&plain_, &once_}) {
            *twin = &GameObject::Create("Twin", parent);
            (*twin)->transform().SetLocalPosition({3.3f, 0.1f, -7.7f});
            (*twin)->transform().SetLocalEulerAngles({0, 12.5f, 0});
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
        ExpectSame(once.localPosition(), plain.localPosition());
        ExpectSame(once.localEulerAngles(), plain.localEulerAngles());
    }
    const Vector3 target{-40.5f, 1, 12.25f};
    plain.SetPosition(target);
    once.SetPositionIn(up, target);
    ExpectSame(once.localPosition(), plain.localPosition());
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

// An object's world pose is its parent's with its own place scaled, turned
// and added, its turn added and its scale multiplied; under a parent neither
// turned nor scaled the products drop out, never the sums (a turn of minus
// zero under a plain parent is still summed to plus zero).
struct UnderParentCase {
    const char* name;
    Vector3 parentTurn, parentScale, turn;
};
void PrintTo(const UnderParentCase& c, std::ostream* os) { *os << c.name; }

class PoseUnderParentTest : public testing::PlatformFixture,
                            public ::testing::WithParamInterface<UnderParentCase> {};

TEST_P(PoseUnderParentTest, IsTheParentsPoseWithTheChildsPlaceTurnAndScale) {
    const UnderParentCase& c = GetParam();
    GameObject& parent = GameObject::Create("Parent");
    parent.transform().SetLocalPosition({2.5f, -1, 7.25f});
    parent.transform().SetLocalEulerAngles(c.parentTurn);
    parent.transform().SetLocalScale(c.parentScale);
    GameObject& child = GameObject::Create("Child", &parent);
    const Vector3 local{0.3f, 1.7f, -4.9f};
    const Vector3 scale{2, 1, 0.75f};
    child.transform().SetLocalPosition(local);
    child.transform().SetLocalEulerAngles(c.turn);
    child.transform().SetLocalScale(scale);

    const Vector3 scaled{local.x * c.parentScale.x, local.y * c.parentScale.y,
                         local.z * c.parentScale.z};
    const Vector3 place = parent.transform().position() + Transform::Turned(scaled, c.parentTurn.y);
    const Vector3 turn = c.parentTurn + c.turn;
    const Transform::WorldPose& pose = child.transform().worldPose();
    for (const auto& [got, want] :
         {std::pair{pose.position, place},
          {pose.eulerAngles, turn},
          {pose.scale, Vector3{c.parentScale.x * scale.x, c.parentScale.y * scale.y,
                               c.parentScale.z * scale.z}}}) {
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << got.x << " " << got.y << " " << got.z << " against " << want.x << " " << want.y
            << " " << want.z;
    }
}

const UnderParentCase kUnderParentCases[] = {
    {"PlainParent", {}, {1, 1, 1}, {0, 12.5f, 0}},
    {"PlainParentTiltedAcross", {20, 0, -5}, {1, 1, 1}, {3, 12.5f, 0}},
    {"PlainParentMinusZeroTurn", {0, 0, 0}, {1, 1, 1}, {-0.0f, -0.0f, -0.0f}},
    {"ScaledOnOneAxis", {}, {1, 1, 0.5f}, {0, 12.5f, 0}},
    {"TurnedParent", {0, 40, 0}, {1, 1, 1}, {0, -12.5f, 0}},
};

INSTANTIATE_TEST_SUITE_P(Parents, PoseUnderParentTest, ::testing::ValuesIn(kUnderParentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The world pose is kept between reads: after any change above or at an
// object, a read gives what a hierarchy built afresh with the same values
// gives, bit for bit.
class KeptPoseTest : public testing::PlatformFixture {
  protected:
    // Top, Middle, Bottom in a chain, and Other beside them.
    void Build(GameObject* objects[4]) {
        objects[0] = &GameObject::Create("Top");
        objects[1] = &GameObject::Create("Middle", objects[0]);
        objects[2] = &GameObject::Create("Bottom", objects[1]);
        objects[3] = &GameObject::Create("Other");
        objects[0]->transform().SetLocalPosition({4, 0, -3});
        objects[1]->transform().SetLocalEulerAngles({0, 30, 0});
        objects[1]->transform().SetLocalPosition({1, 2, 3});
        objects[2]->transform().SetLocalPosition({-2, 0, 5});
        objects[3]->transform().SetLocalEulerAngles({0, -45, 0});
        objects[3]->transform().SetLocalScale({2, 1, 2});
    }
    // The same chain and change on fresh objects, read once.
    Transform::WorldPose Fresh(void (*change)(GameObject**)) {
        GameObject* objects[4];
        Build(objects);
        change(objects);
        return objects[2]->transform().worldPose();
    }
};

TEST_F(KeptPoseTest, AReadAfterAnyChangeAboveGivesTheFreshPose) {
    using Change = void (*)(GameObject**);
    const std::pair<const char*, Change> changes[] = {
        {"top moved",
         [](GameObject** o) {
             o[0]->transform().SetLocalPosition({7, 1, 9});
         }},
        {"middle turned",
         [](GameObject** o) {
             o[1]->transform().Rotate({0, 12.5f, 0});
         }},
        {"top scaled",
         [](GameObject** o) {
             o[0]->transform().SetLocalScale({3, 3, 0.5f});
         }},
        {"bottom placed in the world",
         [](GameObject** o) {
             o[2]->transform().SetPosition({10, 0, 10});
         }},
        {"middle turned in the world",
         [](GameObject** o) {
             o[1]->transform().SetEulerAngles({0, 100, 0});
         }},
        {"middle under other",
         [](GameObject** o) { o[1]->transform().SetParent(&o[3]->transform()); }},
        {"middle under other, keeping its place",
         [](GameObject** o) { o[1]->transform().SetParent(&o[3]->transform(), true); }},
        {"bottom to the root", [](GameObject** o) { o[2]->transform().SetParent(nullptr); }},
    };
    for (const auto& [name, change] : changes) {
        GameObject* objects[4];
        Build(objects);
        const Transform& bottom = objects[2]->transform();
        const Transform::WorldPose before = bottom.worldPose();
        const std::uint64_t version = bottom.worldPoseVersion();
        EXPECT_EQ(bottom.worldPose().position, before.position) << name;
        EXPECT_EQ(bottom.worldPoseVersion(), version) << name << ": a read changes nothing";
        change(objects);
        const Transform::WorldPose kept = bottom.worldPose();
        const Transform::WorldPose fresh = Fresh(change);
        EXPECT_EQ(std::memcmp(&kept, &fresh, sizeof kept), 0) << name;
        EXPECT_EQ(bottom.position(), fresh.position) << name;
        EXPECT_EQ(bottom.eulerAngles(), fresh.eulerAngles) << name;
        EXPECT_EQ(bottom.lossyScale(), fresh.scale) << name;
    }
}

}  // namespace
}  // namespace citydrive
