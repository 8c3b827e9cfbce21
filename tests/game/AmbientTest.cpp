/*
 * Runs four small behaviours on bare objects, without a scene, and checks the angle, colour or
 * lifetime they produce. A frame lasts a sixtieth of a second, so many expected values come from
 * counting frames. Fields such as the curve, the speed and the colours are set right after the
 * component is added and before the first frame, so that frame already uses them.
 */
#include <gtest/gtest.h>

#include <set>

#include "game/ColorChange.h"
#include "game/DestroyClone.h"
#include "game/Rotator.h"
#include "game/camround.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/LensFlare.h"
#include "platform/engine/Random.h"
#include "support/EngineFixture.h"

namespace citydrive {
namespace {

class AmbientTest : public testing::EngineFixture {
  protected:
    static float Yaw(const GameObject& object) { return object.transform().localEulerAngles().y; }
};

TEST_F(AmbientTest, CamroundTurnsByItselfUntilPressedThenFollowsTheDrag) {
    GameObject& object = GameObject::Create("Showroom");
    auto& turner = object.AddComponent<camround>();
    engine->RunFrame();
    EXPECT_FLOAT_EQ(turner.f_difX, 0.1f);
    // Untouched, it turns by 0.3 a frame although f_difX reads 0.1; after a drag is released the
    // step is 0.1.
    EXPECT_NEAR(Yaw(object), 0.3f, 1e-4f);
    engine->RunFrame();
    EXPECT_NEAR(Yaw(object), 0.6f, 1e-4f);

    Input::PressPointer();
    engine->RunFrame();
    EXPECT_NEAR(Yaw(object), 0.6f, 1e-4f) << "the press frame stops it";
    Input::MovePointer(2, 0);
    engine->RunFrame();
    // The turn in a frame matches the pointer's whole distance since the press, not its last move:
    // 2 takes 0.6 to 2.6, then 4 takes 2.6 to 6.6.
    EXPECT_NEAR(Yaw(object), 2.6f, 1e-4f);
    Input::MovePointer(2, 0);
    engine->RunFrame();
    EXPECT_NEAR(Yaw(object), 6.6f, 1e-4f);
    EXPECT_EQ(turner.i_direction, 1);

    Input::ReleasePointer();
    engine->RunFrame();
    engine->RunFrame();
    EXPECT_NEAR(Yaw(object), 6.8f, 1e-4f) << "keeps turning 0.1 a frame the drag's way";
}

TEST_F(AmbientTest, CamroundPressWithoutMovementStopsTheTurning) {
    GameObject& object = GameObject::Create("Showroom");
    object.AddComponent<camround>();
    engine->RunFrame();
    Input::PressPointer();
    engine->RunFrame();
    // A second frame is held without movement, so there is no drag that could carry on after the
    // release.
    engine->RunFrame();
    Input::ReleasePointer();
    const float held = Yaw(object);
    engine->RunFor(1);
    EXPECT_FLOAT_EQ(Yaw(object), held);
}

TEST_F(AmbientTest, RotatorTurnsBySpeedTimesCurveEachFrame) {
    GameObject& object = GameObject::Create("Fan");
    object.transform().SetLocalEulerAngles({10, 0, 20});
    auto& rotator = object.AddComponent<Rotator>();
    rotator.curve = AnimationCurve::Constant(1);
    rotator.speed = 2;
    engine->RunFrame();
    EXPECT_EQ(object.transform().eulerAngles(), (Vector3{0, 2, 0}))
        << "pitch and roll are set to 0";
    // Nine more frames make ten: 10 times 2 is 20 degrees, and time has grown to 10/60 of a
    // second.
    for (int i = 0; i < 9; ++i) {
        engine->RunFrame();
    }
    EXPECT_NEAR(object.transform().eulerAngles().y, 20, 1e-3f);
    EXPECT_NEAR(rotator.time, 10.0f / 60.0f, 1e-4f);
}

TEST_F(AmbientTest, RotatorReadsTheCurveAtItsTime) {
    GameObject& object = GameObject::Create("Wheel");
    auto& rotator = object.AddComponent<Rotator>();
    // The curve climbs from 0 to 6 over one second and then holds 6. The ramp averages 3 over 60
    // frames, which gives 180, and the second at 6 adds 360. The sum of 540 is compared without
    // wrapping at 360.
    rotator.curve = AnimationCurve::Linear(0, 0, 1, 6);
    engine->RunFor(2);
    // About one second ramping up to 6 a frame, then a second at 6.
    EXPECT_NEAR(object.transform().eulerAngles().y, 60 * 3 + 60 * 6, 12);
}

TEST_F(AmbientTest, ColorChangeFadesToTheNextColourAndBack) {
    Random::Seed(1);
    GameObject& object = GameObject::Create("Streetlight");
    auto& flare = object.AddComponent<LensFlare>();
    auto& fade = object.AddComponent<ColorChange>();
    const Color red{1, 0, 0, 1};
    const Color blue{0, 0, 1, 1};
    fade.colors = {red, blue};
    engine->RunFrame();
    const int first = fade.currentIndex;
    ASSERT_TRUE(first == 0 || first == 1);
    // The starting colour is drawn at random, so the fade is put back to the start of red before
    // timing it.
    fade.currentIndex = 0;
    fade.currentTime = 0;
    // One fade takes 5 seconds: halfway, red and blue are both 0.5; at 5 seconds the index moves
    // to 1, and 5 seconds later it wraps round to 0.
    engine->RunFor(2.5);
    EXPECT_NEAR(flare.color.r, 0.5f, 0.01f);
    EXPECT_NEAR(flare.color.b, 0.5f, 0.01f);
    engine->RunFor(2.5);
    EXPECT_EQ(fade.currentIndex, 1);
    EXPECT_NEAR(flare.color.b, 1, 0.01f);
    engine->RunFor(5);
    EXPECT_EQ(fade.currentIndex, 0);
    EXPECT_NEAR(flare.color.r, 1, 0.01f);
}

TEST_F(AmbientTest, ColorChangeStartsFromEveryColourOverManyRuns) {
    std::set<int> starts;
    // If three starts are equally likely, 40 draws miss one of them with a chance of about 3 *
    // (2/3)^40, far below one in a million.
    for (int i = 0; i < 40; ++i) {
        GameObject& object = GameObject::Create("Light");
        object.AddComponent<LensFlare>();
        auto& fade = object.AddComponent<ColorChange>();
        fade.colors = {{}, {}, {}};
        engine->RunFrame();
        starts.insert(fade.currentIndex);
    }
    EXPECT_EQ(starts, (std::set<int>{0, 1, 2}));
}

TEST_F(AmbientTest, DestroyCloneRemovesHiddenCopiesButNotTheTemplate) {
    GameObject& original = GameObject::Create("template");
    original.AddComponent<DestroyClone>();
    GameObject& copy = Instantiate(original);
    // The trailing space makes this a different name, so the object is removed like a copy
    // although it was not instantiated.
    GameObject& lookalike = GameObject::Create("template ");
    lookalike.AddComponent<DestroyClone>();
    // Handles are kept because they can still be asked after the object is destroyed, when the
    // references can no longer be used.
    const Handle<GameObject> copyHandle = copy.handle();
    const Handle<GameObject> lookalikeHandle = lookalike.handle();
    const Handle<GameObject> originalHandle = original.handle();
    engine->RunFrame();

    copy.SetActive(false);
    lookalike.SetActive(false);
    original.SetActive(false);
    // Removal is not immediate: the copy still exists 0.05 seconds after hiding and is gone by
    // 0.15.
    engine->RunFor(0.05);
    EXPECT_TRUE(copyHandle);
    engine->RunFor(0.1);
    EXPECT_FALSE(copyHandle);
    EXPECT_FALSE(lookalikeHandle);
    EXPECT_TRUE(originalHandle);
}

}  // namespace
}  // namespace citydrive
