/*
 * Plays levels through the loaded scene and checks what the player's vehicle sets off on touching
 * cut scene boxes, pick-up and drop-off points, checkpoints and traffic cars. Each test loads a
 * level, runs the engine until the opening is over, triggers an object or moves a body, then
 * advances time and reads the scene again. Timed events are sampled shortly before and after they
 * are due, so the waits within a test add up and can't be changed one at a time. The passenger
 * tests compare the scene with a table of their own, one row per level.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "LevelSceneFixture.h"
#include "backend/ServerCallbacksHandler.h"
#include "core/PreferenceKeys.h"
#include "game/Chakpoint.h"
#include "game/PassengerTable.h"
#include "platform/sdk/TrafficWheel.h"
#include "platform/sdk/WaypointMover.h"
#include "platform/store/Prefs.h"
#include "scenes/LevelData.h"

namespace citydrive {
namespace {

using testing::LevelSceneFixture;

class PlayerTest : public LevelSceneFixture {
  protected:
    // Loads the level and lets its opening hand over the vehicle.
    void Drive(int level, int vehicleIndex = 0) {
        Load(level, vehicleIndex);
        // Level 0 has the longer opening. The extra 0.1 s carries the run just past the whole
        // second, so the vehicle is free before a test touches anything.
        engine->RunFor(level == 0 ? 8.1 : 1.1);
    }
    void Wait(double seconds) { engine->RunFor(seconds); }
};

// The box and anim numbers index two separate lists and drift apart: animation3 uses box 3 but
// anim 4. The hold is in seconds.
struct CutSceneCase {
    std::string tag;
    int box;
    int anim;
    double hold;
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const CutSceneCase& c, std::ostream* os) { *os << c.tag; }

class CutSceneTest : public PlayerTest, public ::testing::WithParamInterface<CutSceneCase> {};

TEST_P(CutSceneTest, TagHoldsTheVehicleForItsTime) {
    const CutSceneCase& c = GetParam();
    // The case doesn't name its level. It is looked up by tag in the scene's own table, which also
    // lets the test confirm that both agree on the box.
    const auto& cuts = scenes::LevelData::CutScenes();
    const auto found =
        std::find_if(cuts.begin(), cuts.end(), [&](const auto& cut) { return cut.tag == c.tag; });
    // Must stop the test here, because the end iterator can't be dereferenced on the next line.
    ASSERT_NE(found, cuts.end());
    ASSERT_EQ(found->box, c.box);
    Drive(found->level);
    GameObject& box = *game->box[static_cast<std::size_t>(c.box)];
    ASSERT_EQ(box.tag(), c.tag);
    Enter(box);
    EXPECT_FALSE(Shown(game->box, c.box));
    // Samples 0.05 s before the hold ends and, after the next wait, 0.05 s after it. For a hold of
    // 5 that is at 4.95 s and 5.05 s.
    Wait(c.hold - 0.05);
    // Drag 5 marks a cut scene hold, while pick-up and drop-off use 30. A free vehicle has 0.
    EXPECT_EQ(Drag(), 5);
    EXPECT_FALSE(Shown(game->Rcc));
    EXPECT_FALSE(Shown(game->buttion));
    EXPECT_TRUE(Shown(game->anim, c.anim));
    Wait(0.1);
    EXPECT_EQ(Drag(), 0);
    EXPECT_TRUE(Shown(game->Rcc));
    EXPECT_TRUE(Shown(game->buttion));
    EXPECT_FALSE(Shown(game->anim, c.anim));
}

// The tag doubles as the test name, so it has to be unique and may hold only characters GoogleTest
// accepts in names.
INSTANTIATE_TEST_SUITE_P(
    Tags, CutSceneTest,
    ::testing::Values(CutSceneCase{"animation", 0, 0, 5}, CutSceneCase{"animation2", 2, 2, 6},
                      CutSceneCase{"animation3", 3, 4, 7}, CutSceneCase{"animation4", 4, 5, 7},
                      CutSceneCase{"animation5", 5, 6, 7}, CutSceneCase{"animation6", 6, 7, 7}),
    [](const ::testing::TestParamInfo<CutSceneCase>& info) { return info.param.tag; });

TEST_F(PlayerTest, UnknownTagChangesNothing) {
    Drive(5);
    GameObject& stranger = GameObject::Create("Sign");
    stranger.SetTag("Untagged");
    // A trigger like the real ones, so that the tag is what sets this object apart.
    stranger.AddComponent<BoxCollider>().isTrigger = true;
    Enter(stranger);
    // Longer than the longest cut scene hold of 7 s and the 8 s of a drop-off, so a late reaction
    // would show up too.
    Wait(10);
    EXPECT_EQ(Drag(), 0);
    EXPECT_TRUE(Shown(game->Rcc));
    EXPECT_TRUE(Shown(game->parking, 5));
    EXPECT_FALSE(Shown(game->complete));
}

TEST_F(PlayerTest, PickUpBoardsAtThreeSecondsAndFreesTheVehicleAtFour) {
    // Vehicle 2 on level 5 keeps the two numbers distinct: the camera expected below is 2, the
    // vehicle's, while the parking spot is 5, the level's.
    Drive(5, 2);
    Enter(*game->parking[5]);
    EXPECT_EQ(Vehicle().transform().position(), game->pickpos[5]->transform().position());
    EXPECT_TRUE(Door());
    EXPECT_TRUE(Shown(game->cam, 2));
    EXPECT_FALSE(Shown(game->parking, 5));
    EXPECT_FALSE(Shown(game->Rcc));
    EXPECT_EQ(Drag(), 30);
    EXPECT_FALSE(Shown(game->buttion));
    // The two walkers of level 5 are passengers 10 and 11. One is checked by its mover and the
    // other by its animation flag.
    EXPECT_TRUE(game->Passenger[10]->GetComponent<WaypointMover>()->enabled());
    EXPECT_TRUE(game->Passenger[11]->GetComponent<Animator>()->GetBool("Manwalk"));

    // The waits from here on add up to 2.95, 3.05, 3.95 and 4.05 s after the touch, on either side
    // of boarding at three and release at four.
    Wait(2.95);
    EXPECT_TRUE(Shown(game->Walk, 4));
    EXPECT_FALSE(Seated(1));
    Wait(0.1);
    EXPECT_TRUE(Shown(game->Panel));
    EXPECT_FALSE(Shown(game->Walk, 4));
    EXPECT_TRUE(Seated(1));
    // Boarding alone doesn't free the vehicle. The drag stays for another second.
    EXPECT_EQ(Drag(), 30);

    Wait(0.9);
    EXPECT_EQ(Drag(), 30);
    Wait(0.1);
    EXPECT_EQ(Drag(), 0);
    EXPECT_FALSE(Door());
    EXPECT_FALSE(Shown(game->Panel));
    EXPECT_FALSE(Shown(game->cam, 2));
    EXPECT_TRUE(Shown(game->buttion));
    EXPECT_TRUE(Shown(game->Rcc));
}

TEST_F(PlayerTest, DropOffAlightsAtOneSecondAndCompletesAtEight) {
    // Level 12 seats and drops model 5 and shows passengers 34 and 35, as its row in the table
    // below says.
    Drive(12);
    Enter(*game->parking1[12]);
    EXPECT_EQ(Vehicle().transform().position(), game->drop1[12]->transform().position());
    EXPECT_TRUE(Door());
    EXPECT_EQ(Drag(), 30);
    EXPECT_FALSE(Shown(game->parking1, 12));
    // The waits add up to 1.05 s for alighting, 2.05 s for the door, 3.05 s for the final camera,
    // then 7.9 and 8.0 s around completion.
    Wait(1.05);
    EXPECT_FALSE(Seated(5));
    EXPECT_TRUE(Alighting(5));
    EXPECT_TRUE(Shown(game->Passenger, 34));
    EXPECT_TRUE(Shown(game->Passenger, 35));
    EXPECT_TRUE(Shown(game->fwsoun));
    EXPECT_FALSE(Shown(game->bgsound));
    Wait(1);
    EXPECT_FALSE(Door());
    Wait(1);
    EXPECT_TRUE(Shown(game->finalcam, 0));
    EXPECT_TRUE(Shown(game->fire, 0));
    Wait(4.85);
    // Progress must not be stored before the finale ends, so the key has to be absent rather than
    // merely zero.
    EXPECT_FALSE(Prefs::HasKey("level12"));
    EXPECT_FALSE(Shown(game->complete));
    Wait(0.1);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::Level(12)), 1);
    EXPECT_TRUE(Shown(game->complete));
    EXPECT_FALSE(Shown(game->fire, 0));
    EXPECT_EQ(Drag(), 30) << "the vehicle stays held after the finale";
    EXPECT_FALSE(Shown(game->Rcc));
}

// The waits add up to 3.05 s for boarding, 11.95 and 12.05 s around completion at twelve, 14.05 s
// for the panel and 16.05 s for the release.
TEST_F(PlayerTest, LevelZeroFinishesAtItsPickUpAndDrivesOnAtSixteen) {
    Drive(0);
    Enter(*game->parking[0]);
    EXPECT_TRUE(game->Passenger[0]->GetComponent<WaypointMover>()->enabled());
    EXPECT_TRUE(game->Passenger[1]->GetComponent<WaypointMover>()->enabled());
    Wait(3.05);
    EXPECT_TRUE(Seated(0));
    EXPECT_FALSE(Shown(game->Walk, 0));
    Wait(8.9);
    EXPECT_FALSE(Shown(game->complete));
    Wait(0.1);
    EXPECT_TRUE(Shown(game->complete));
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::Level(0)), 1);
    EXPECT_TRUE(Shown(game->cam, 0));
    Wait(2);
    EXPECT_TRUE(Shown(game->Panel));
    Wait(2);
    EXPECT_FALSE(Shown(game->Panel));
    EXPECT_FALSE(Shown(game->cam, 0));
    EXPECT_TRUE(Shown(game->buttion));
    EXPECT_TRUE(Shown(game->Rcc));
    EXPECT_EQ(Drag(), 0);
    // Unlike a drop-off, this ending gives the vehicle back while the completion screen is still
    // up.
    EXPECT_TRUE(Shown(game->complete));
}

class PassengerTableTest : public PlayerTest, public ::testing::WithParamInterface<int> {};

// Who walks, boards and alights in each level, written out here as the
// game's design gives it, apart from the table the game reads.
struct ExpectedPassengers {
    // Indices into the Passenger list of those who walk to the vehicle, or -1 for none.
    std::array<int, 2> walkers;
    // Objects that the pick-up shows or hides at once, before anybody boards.
    std::vector<PassengerTable::Change> pickupChanges;
    // Index into the Walk list of the object hidden on boarding. At -1 nobody boards and
    // seatedModel isn't read either.
    int walkHidden;
    int seatedModel;
    // Model that leaves its seat and alights. Level 0 has -1, which is not used because its test
    // ends at the pick-up.
    int dropModel;
    // Passengers that become visible once the model alights.
    std::array<int, 2> dropShown;
};
// The position of a row is its level, so rows can't be reordered or left out. Row 12, for example,
// has passengers 26 and 33 walk up, Walk 11 disappear, model 5 sit down and get out again, and
// passengers 34 and 35 appear.
const std::vector<ExpectedPassengers> kExpectedPassengers = {
    {{0, 1}, {}, 0, 0, -1, {-1, -1}},   // 0
    {{-1, -1}, {}, -1, -1, 0, {2, 3}},  // 1
    {{4, 5}, {}, 1, 1, 1, {2, 3}},      // 2
    {{6, 7}, {}, 2, 1, 1, {12, 13}},    // 3
    {{8, 9}, {}, 3, 1, 1, {12, 13}},    // 4
    {{10, 11}, {}, 4, 1, 1, {12, 13}},  // 5
    {{14, 15}, {}, 5, 2, 2, {16, 17}},  // 6
    {{18, 19}, {}, 6, 2, 2, {16, 17}},  // 7
    {{20, 21}, {}, 7, 3, 3, {22, 23}},  // 8
    {{24, 25}, {}, 8, 3, 3, {22, 23}},  // 9
    {{27, 28},
     {{PassengerTable::ListName::arrow, 0, false}, {PassengerTable::ListName::arrow, 1, true}},
     9,
     4,
     4,
     {30, 29}},  // 10
    {{31, 32},
     {{PassengerTable::ListName::arrow, 2, true}, {PassengerTable::ListName::arrow, 3, false}},
     10,
     4,
     4,
     {30, 29}},                            // 11
    {{26, 33}, {}, 11, 5, 5, {34, 35}},    // 12
    {{36, 37}, {}, 12, 5, 5, {34, 35}},    // 13
    {{38, 39}, {}, 13, 6, 6, {40, 41}},    // 14
    {{42, 43}, {}, 14, 6, 6, {40, 41}},    // 15
    {{44, 45}, {}, 15, 7, 7, {46, 47}},    // 16
    {{48, 49}, {}, 16, 7, 7, {46, 47}},    // 17
    {{50, 51}, {}, 17, 8, 8, {52, 53}},    // 18
    {{54, 55}, {}, 18, 8, 8, {52, 53}},    // 19
    {{56, 57}, {}, 19, 9, 9, {58, 59}},    // 20
    {{60, 61}, {}, 20, 9, 9, {58, 59}},    // 21
    {{62, 63}, {}, 21, 10, 10, {64, 65}},  // 22
    {{66, 67}, {}, 22, 10, 10, {64, 65}},  // 23
    {{68, 69}, {}, 23, 11, 11, {70, 71}},  // 24
    {{72, 73}, {}, 24, 11, 11, {70, 71}},  // 25
    {{74, 75}, {}, 25, 12, 12, {76, 77}},  // 26
    {{78, 79}, {}, 26, 12, 12, {76, 77}},  // 27
    {{80, 81}, {}, 27, 13, 13, {82, 83}},  // 28
    {{84, 85}, {}, 28, 13, 13, {82, 83}},  // 29
    {{86, 87}, {}, 29, 14, 14, {88, 89}},  // 30
    {{90, 91}, {}, 30, 14, 14, {88, 89}},  // 31
    {{92, 93}, {}, 31, 15, 15, {94, 95}},  // 32
    {{96, 97}, {}, 32, 15, 15, {94, 95}},  // 33
    {{98, 99}, {}, 33, 7, 7, {46, 47}},    // 34
    {{100, 101}, {}, 34, 7, 7, {46, 47}},  // 35
    {{102, 103}, {}, 35, 8, 8, {52, 53}},  // 36
    {{104, 105}, {}, 36, 8, 8, {52, 53}},  // 37
    {{106, 107}, {}, 37, 9, 9, {58, 59}},  // 38
    {{108, 109},
     {{PassengerTable::ListName::arrow, 4, true},
      {PassengerTable::ListName::arrow, 5, false},
      {PassengerTable::ListName::traffic, 1, true}},
     38,
     9,
     9,
     {58, 59}},                              // 39
    {{110, 111}, {}, 39, 10, 10, {64, 65}},  // 40
    {{112, 113}, {}, 40, 10, 10, {64, 65}},  // 41
    {{114, 115}, {}, 41, 11, 11, {70, 71}},  // 42
    {{116, 117}, {}, 42, 11, 11, {70, 71}},  // 43
    {{118, 119}, {}, 43, 12, 12, {76, 77}},  // 44
    {{120, 121}, {}, 44, 12, 12, {76, 77}},  // 45
    {{122, 123}, {}, 45, 13, 13, {82, 83}},  // 46
    {{124, 125}, {}, 46, 13, 13, {82, 83}},  // 47
    {{126, 127}, {}, 47, 14, 14, {88, 89}},  // 48
    {{128, 129}, {}, 48, 14, 14, {88, 89}},  // 49
};

TEST_P(PassengerTableTest, PickUpAndDropOffFollowTheLevelsRow) {
    const int L = GetParam();
    // The checked access makes a level without a row fail with an exception instead of reading
    // past the end.
    const ExpectedPassengers& row = kExpectedPassengers.at(static_cast<std::size_t>(L));
    Drive(L);
    Enter(*game->parking[static_cast<std::size_t>(L)]);
    for (int n : row.walkers) {
        if (n >= 0) {
            EXPECT_TRUE(game->Passenger[static_cast<std::size_t>(n)]
                            ->GetComponent<WaypointMover>()
                            ->enabled())
                << n;
        }
    }
    // Read without any wait, since these changes belong to the touch itself. Level 39 is the one
    // row that also switches a traffic entry, and whatever isn't an arrow is looked up there.
    for (const auto& change : row.pickupChanges) {
        const auto& list =
            change.list == PassengerTable::ListName::arrow ? game->arrow : game->traffic;
        EXPECT_EQ(Shown(list, change.index), change.show);
    }
    Wait(3.05);
    if (row.walkHidden >= 0) {
        EXPECT_FALSE(Shown(game->Walk, row.walkHidden));
        EXPECT_TRUE(Seated(row.seatedModel));
    }
    // Level 0 is complete at its pick-up and has no drop-off to check.
    if (L == 0) {
        return;
    }
    // Brings the total to 4.05 s, past the release at four, so the drop-off starts with a free
    // vehicle.
    Wait(1);
    Enter(*game->parking1[static_cast<std::size_t>(L)]);
    Wait(1.05);
    EXPECT_FALSE(Seated(row.dropModel));
    EXPECT_TRUE(Alighting(row.dropModel));
    EXPECT_TRUE(Shown(game->Passenger, row.dropShown[0]));
    EXPECT_TRUE(Shown(game->Passenger, row.dropShown[1]));
}

// The range leaves out its end, giving levels 0 to 49, one for each row above.
INSTANTIATE_TEST_SUITE_P(AllLevels, PassengerTableTest, ::testing::Range(0, 50),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "level" + std::to_string(info.param);
                         });

TEST_F(PlayerTest, LevelOneBoardsNobodyYetAlightsPassengerZero) {
    Drive(1);
    Enter(*game->parking[1]);
    Wait(4);
    // Covers models 0 to 15, the full span that the rows above use.
    for (int k = 0; k < 16; ++k) {
        EXPECT_FALSE(Seated(k)) << k;
    }
    // Passenger 4 is a walker of level 2, so this would fail if level 1 picked up the row after
    // its own.
    EXPECT_FALSE(game->Passenger[4]->GetComponent<WaypointMover>()->enabled());
    Enter(*game->parking1[1]);
    Wait(1.05);
    EXPECT_TRUE(Alighting(0));
    EXPECT_TRUE(Shown(game->Passenger, 2));
    EXPECT_TRUE(Shown(game->Passenger, 3));
}

TEST_F(PlayerTest, TableReusesTheModelsOfLevelsSixteenToThirtyOne) {
    // Level 34 matches level 16 and level 49 matches level 31. The walkers are left out, as they
    // differ: 98 and 99 against 44 and 45.
    for (int L = 34; L < 50; ++L) {
        const auto& late = *PassengerTable::Find(L);
        const auto& early = *PassengerTable::Find(L - 18);
        EXPECT_EQ(late.seatedModel, early.seatedModel) << L;
        EXPECT_EQ(late.dropModel, early.dropModel) << L;
        EXPECT_EQ(late.dropShown, early.dropShown) << L;
    }
}

// Bodies moved through the level by the physics step.
class CheckpointTest : public PlayerTest {};

TEST_F(CheckpointTest, EachCheckpointCountsOnceAndOnlyForThePlayer) {
    Drive(2);
    const auto layout = scenes::LevelData::LayoutOf(2);
    // Has a body and a collider like real traffic, so that only what it is, and not a lack of
    // contact, keeps the score at 0.
    GameObject& car = GameObject::Create("Stray car");
    car.SetTag("Car");
    car.AddComponent<Rigidbody>();
    car.AddComponent<BoxCollider>();
    for (int i = 0; i < 3; ++i) {
        car.transform().SetPosition(layout.checkpoints[static_cast<std::size_t>(i)]);
        Wait(0.1);
    }
    EXPECT_EQ(ServerCallbacksHandler::gameScore, 0);

    // A kinematic body stays where the test puts it instead of falling or being pushed between the
    // steps.
    game->vehicleBody()->isKinematic = true;
    for (int i = 0; i < 3; ++i) {
        Vehicle().transform().SetPosition(layout.checkpoints[static_cast<std::size_t>(i)]);
        Wait(0.1);
        // Lifts the vehicle out of the checkpoint and sets it back, so each one is entered twice.
        // Three checkpoints give 300; counting the returns as well would give 600.
        Vehicle().transform().SetPosition(layout.checkpoints[static_cast<std::size_t>(i)] +
                                          Vector3{0, 10, 0});
        Wait(0.1);
        Vehicle().transform().SetPosition(layout.checkpoints[static_cast<std::size_t>(i)]);
        Wait(0.1);
    }
    EXPECT_EQ(ServerCallbacksHandler::gameScore, 300);
    // The name holds the level and then the checkpoint, here the first one of level 2.
    const Transform& first = *game->levels[2]->transform().Find("Checkpoint 2-0");
    EXPECT_EQ(first.childCount(), 1) << "only the effect is left";
    EXPECT_TRUE(first.GetChild(0).gameObject().activeSelf());
}

TEST_F(CheckpointTest, TrafficCarStopsInTouchAndMovesThreeSecondsAfterLeaving) {
    Drive(7);
    game->vehicleBody()->isKinematic = true;
    GameObject& car = GameObject::Create("Car test");
    car.SetTag("Car");
    auto& body = car.AddComponent<Rigidbody>();
    car.AddComponent<BoxCollider>().size = {2, 1.5f, 4};
    auto& wheel = car.AddComponent<TrafficWheel>();
    // Starts 30 units away from the vehicle so the two aren't touching yet, with a lane that leads
    // off along x.
    const Vector3 at = Vehicle().transform().position() + Vector3{30, 0, 0};
    wheel.lane = {at, at + Vector3{100, 0, 0}};
    car.transform().SetPosition(at);
    Wait(0.1);
    // The vehicle is brought to the car, which by now may have moved along its lane.
    Vehicle().transform().SetPosition(car.transform().position());
    Wait(1);
    EXPECT_TRUE(body.isKinematic);
    EXPECT_FALSE(wheel.enabled());
    const Vector3 stoppedAt = car.transform().position();
    // A second look a second later tells a car that is standing from one that is only slowing
    // down.
    Wait(1);
    EXPECT_EQ(car.transform().position(), stoppedAt);

    // Moves 50 units sideways to end the contact. The car must still be stopped after 2.9 s and be
    // released by 3.1 s.
    Vehicle().transform().SetPosition(stoppedAt + Vector3{0, 0, 50});
    Wait(2.9);
    EXPECT_TRUE(body.isKinematic);
    Wait(0.2);
    EXPECT_FALSE(body.isKinematic);
    EXPECT_TRUE(wheel.enabled());
    Wait(0.5);
    // The lane runs towards larger x, so a greater x means the car is following it again.
    EXPECT_GT(car.transform().position().x, stoppedAt.x);
}

}  // namespace
}  // namespace citydrive
