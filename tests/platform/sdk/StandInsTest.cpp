/*
 * Runs the vehicle controller, the waypoint mover and the ads manager lookup inside a simulated
 * engine, and checks an animation curve on its own. A test builds objects, sets the public inputs,
 * lets the engine run for some seconds or a single frame, and then reads speed, position or the
 * object found. Inputs take effect only while frames run, so each change is followed by a run
 * before it is checked.
 */
#include <gtest/gtest.h>

#include "platform/engine/AnimationCurve.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/sdk/AdsManager.h"
#include "platform/sdk/VehicleController.h"
#include "platform/sdk/WaypointMover.h"
#include "support/PlatformFixture.h"

namespace citydrive {
namespace {

class StandInsTest : public testing::PlatformFixture {
  protected:
    // The controller acts on the Rigidbody of its own object, so the car gets one here; without it
    // the speed stays 0.
    VehicleController& MakeVehicle() {
        GameObject& car = GameObject::Create("Car");
        car.AddComponent<Rigidbody>();
        return car.AddComponent<VehicleController>();
    }
};

TEST_F(StandInsTest, ThrottleDrivesAheadAndHighDragHoldsTheVehicle) {
    VehicleController& car = MakeVehicle();
    car.throttleInput = 1;
    engine->RunFor(1);
    EXPECT_GT(car.speed(), 15);
    EXPECT_GT(car.transform().position().z, 5);
    // The throttle is still at 1 from above, so the fall in speed comes from the drag alone.
    car.gameObject().GetComponent<Rigidbody>()->drag = 30;
    engine->RunFor(1);
    EXPECT_LT(car.speed(), 1.0f) << "a drag of 30 outweighs full throttle";
}

TEST_F(StandInsTest, SteeringTurnsOnlyWhileRollingAndBrakeStops) {
    VehicleController& car = MakeVehicle();
    // Steering at a standstill must leave the heading at 0; the same input turns the car once the
    // throttle is on.
    car.steerInput = 1;
    engine->RunFor(0.5);
    EXPECT_FLOAT_EQ(car.transform().eulerAngles().y, 0);
    car.throttleInput = 1;
    engine->RunFor(0.5);
    EXPECT_GT(car.transform().eulerAngles().y, 10);
    car.throttleInput = 0;
    car.brakeInput = 1;
    engine->RunFor(1);
    EXPECT_FLOAT_EQ(car.speed(), 0);
}

TEST_F(StandInsTest, InactiveRigIgnoresTheInputs) {
    VehicleController& car = MakeVehicle();
    GameObject& rig = GameObject::Create("Rig");
    // The rig is a separate object that the controller knows by handle; switching it off stops the
    // driving although the car itself stays active.
    car.rig = rig.handle();
    rig.SetActive(false);
    car.throttleInput = 1;
    engine->RunFor(0.5);
    EXPECT_FLOAT_EQ(car.speed(), 0);
    rig.SetActive(true);
    engine->RunFor(0.5);
    EXPECT_GT(car.speed(), 5);
}

// The controller keeps the body it found between steps: a body added later
// is driven, and one destroyed is let go (its memory freed at the end of the
// frame is never read again).
TEST_F(StandInsTest, DrivesTheBodyItsObjectHasNow) {
    GameObject& car = GameObject::Create("Car");
    auto& controller = car.AddComponent<VehicleController>();
    controller.throttleInput = 1;
    engine->RunFor(0.5);
    EXPECT_FLOAT_EQ(controller.speed(), 0) << "no body yet";
    car.AddComponent<Rigidbody>();
    engine->RunFor(0.5);
    EXPECT_GT(controller.speed(), 5);
    Destroy(car.GetComponent<Rigidbody>());
    engine->RunFor(0.5);
    EXPECT_FLOAT_EQ(controller.speed(), 0);
    auto& second = car.AddComponent<Rigidbody>();
    engine->RunFor(0.5);
    // Reads the body itself and not the controller's speed, which shows that the force went to the
    // second body.
    EXPECT_GT(second.velocity.Magnitude(), 5) << "the new body is driven";
}

TEST_F(StandInsTest, WaypointMoverWalksToTheLastPointAndStops) {
    GameObject& walker = GameObject::Create("Walker");
    auto& mover = walker.AddComponent<WaypointMover>();
    // The path is 3 + 4 = 7 units long, so at speed 2 it takes 3.5 seconds. After one second the
    // walker is at z = 2, and the five seconds that follow are more than enough to finish.
    mover.waypoints = {{0, 0, 3}, {4, 0, 3}};
    mover.speed = 2;
    engine->RunFor(1);
    EXPECT_NEAR(walker.transform().position().z, 2, 0.05f);
    engine->RunFor(5);
    EXPECT_TRUE(mover.finished());
    EXPECT_EQ(walker.transform().position(), (Vector3{4, 0, 3}));
    // The last leg runs along +x, which is a heading of 90 degrees, and it is kept after the stop.
    EXPECT_NEAR(walker.transform().eulerAngles().y, 90, 1e-3f);
}

TEST_F(StandInsTest, LoopingMoverOverOnePointDoesNotHang) {
    GameObject& walker = GameObject::Create("Walker");
    auto& mover = walker.AddComponent<WaypointMover>();
    // Both points equal the start, so each leg has length 0 and uses up no time. A looping mover
    // that went on until its frame's distance was spent would never return.
    mover.waypoints = {{}, {}};
    mover.loop = true;
    engine->RunFor(0.1);
    EXPECT_EQ(walker.transform().position(), Vector3{});
}

// The ads manager is found as a search of the loaded scenes finds it: the
// first made among those in active objects, none once destroyed.
TEST_F(StandInsTest, AdsManagerIsFoundAsTheScenesSearchFindsIt) {
    const auto expectFound = [&](AdsManager* expected, const char* when) {
        EXPECT_EQ(AdsManager::Find(), expected) << when;
        // The lookup must agree with the engine's own search at every stage, not just with the
        // expected pointer.
        EXPECT_EQ(AdsManager::Find(), engine->FindObjectOfType<AdsManager>()) << when;
    };
    expectFound(nullptr, "before any manager is made");

    GameObject& parent = GameObject::Create("Parent");
    GameObject& first = GameObject::Create("First", &parent);
    AdsManager& older = first.AddComponent<AdsManager>();
    AdsManager& newer = GameObject::Create("Second").AddComponent<AdsManager>();
    expectFound(&older, "both active: the first made");

    older.SetEnabled(false);
    expectFound(&older, "a disabled manager in an active object still counts");
    parent.SetActive(false);
    expectFound(&newer, "the first one's parent inactive");
    parent.SetActive(true);
    expectFound(&older, "the parent active again");

    // The copy is made last, so the order is first, second, copy, and the second takes over when
    // the first goes.
    GameObject& copy = Instantiate(first);
    Destroy(&first);
    // Destruction is completed by the frame, so the lookup is checked after it.
    engine->RunFrame();
    expectFound(&newer, "the first destroyed: the copy is made after the second");
    Destroy(&newer.gameObject());
    engine->RunFrame();
    expectFound(copy.GetComponent<AdsManager>(), "only the copy left");
    Destroy(copy.GetComponent<AdsManager>());
    engine->RunFrame();
    expectFound(nullptr, "the copy's manager destroyed, its object left");
}

TEST(AnimationCurveTest, InterpolatesBetweenKeysAndHoldsOutside) {
    // The keys are given out of order on purpose. Between them the value is in proportion: 0.5
    // lies halfway from 0 to 10 and gives 5, and 2 lies halfway from 10 to 30 and gives 20.
    // Outside them the nearest end key holds.
    const AnimationCurve curve({{1, 10}, {0, 0}, {3, 30}});
    EXPECT_FLOAT_EQ(curve.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 5);
    EXPECT_FLOAT_EQ(curve.Evaluate(2), 20);
    EXPECT_FLOAT_EQ(curve.Evaluate(9), 30);
    EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(1), 0);
}

}  // namespace
}  // namespace citydrive
