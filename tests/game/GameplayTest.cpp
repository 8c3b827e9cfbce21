/*
 * Plays the level scene through its Gameplay component and checks the start pose, the timed
 * opening, traffic groups, points, pause, horn, steering choice and the way on to other scenes. A
 * test calls Load first, since that sets the game pointer, then runs game time and reads the state
 * of the scene's objects. Many tests call Gameplay's methods directly, while ControlsReachableTest
 * presses the scene's own buttons. A scene change shows after the next frame, and from then on
 * Gameplay has to be looked up anew.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include "LevelSceneFixture.h"
#include "backend/ServerCallbacksHandler.h"
#include "core/PreferenceKeys.h"
#include "platform/engine/SceneManager.h"
#include "platform/sdk/AdsManager.h"
#include "platform/sdk/AudioSource.h"
#include "platform/sdk/DrivingRig.h"
#include "platform/sdk/VehicleController.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace citydrive {
namespace {

using testing::LevelSceneFixture;

class GameplayTest : public LevelSceneFixture {
  protected:
    // Driving needs all three together: the Rcc and engine0 objects switched on and the vehicle
    // controller enabled.
    bool Driving() const {
        return Shown(game->Rcc) && Shown(game->engine0) && game->vehicleController()->enabled();
    }
};

TEST_F(GameplayTest, StartActivatesTheLevelAndVehicleAtTheStartPose) {
    Load(7, 3);
    engine->RunFrame();
    EXPECT_TRUE(Shown(game->levels, 7));
    EXPECT_FALSE(Shown(game->levels, 6));
    EXPECT_TRUE(Vehicle().activeSelf());
    EXPECT_FALSE(Shown(game->Player, 0));
    EXPECT_EQ(Vehicle().transform().position(), game->start_Position[7]->transform().position());
    EXPECT_FALSE(Shown(game->Rcc));
    EXPECT_FALSE(Shown(game->fwsoun));
    EXPECT_TRUE(Shown(game->bgsound));
}

struct Opening {
    int level;
    double drivingAfter;
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const Opening& c, std::ostream* os) { *os << "level " << c.level; }

// WithParamInterface adds only the parameter, because GameplayTest already brings the GoogleTest
// base class. The leading colons are needed: inside citydrive, plain testing would mean
// citydrive::testing.
class OpeningTest : public GameplayTest, public ::testing::WithParamInterface<Opening> {};

TEST_P(OpeningTest, DrivingBeginsWhenTheOpeningEnds) {
    Load(GetParam().level);
    // Samples 0.05 seconds before and after the expected moment, so level 0 must still be waiting
    // at 7.95 seconds and be driving at 8.05.
    engine->RunFor(GetParam().drivingAfter - 0.05);
    EXPECT_FALSE(Driving());
    engine->RunFor(0.1);
    EXPECT_TRUE(Driving());
    // Applies only to levels with a real opening; where driving begins after 1 second the
    // condition is false whatever the buttons do.
    EXPECT_FALSE(Shown(game->buttion) && GetParam().drivingAfter > 1)
        << "openings leave the buttons hidden";
}

// Levels 0, 8 and 15 have long openings; the others sample the 1 second start, up to the last
// level, 49.
INSTANTIATE_TEST_SUITE_P(Levels, OpeningTest,
                         ::testing::Values(Opening{0, 8}, Opening{8, 8}, Opening{15, 6},
                                           Opening{1, 1}, Opening{16, 1}, Opening{30, 1},
                                           Opening{49, 1}),
                         [](const ::testing::TestParamInfo<Opening>& info) {
                             // GoogleTest needs these names to be unique within the suite and made
                             // of letters, digits or underscores, so a level may be listed only
                             // once.
                             return "level" + std::to_string(info.param.level);
                         });

TEST_F(GameplayTest, OpeningsShowAndHideTheirAnimations) {
    Load(0);
    // Just past 1 second the animation runs while engine0 is still off; 7 seconds later, at 8.05,
    // the opening is over.
    engine->RunFor(1.05);
    EXPECT_TRUE(Shown(game->levelanim1));
    EXPECT_FALSE(Shown(game->engine0));
    engine->RunFor(7);
    EXPECT_FALSE(Shown(game->levelanim1));
}

TEST_F(GameplayTest, LevelOneShowsTheSteeringHint) {
    Load(1);
    engine->RunFor(1.05);
    EXPECT_TRUE(Shown(game->setting, 0));
}

struct TrafficCase {
    int level;
    std::set<int> active;
};
void PrintTo(const TrafficCase& c, std::ostream* os) { *os << "level " << c.level; }

class TrafficTest : public GameplayTest, public ::testing::WithParamInterface<TrafficCase> {};

TEST_P(TrafficTest, GroupsOfTheLevelAfterThreeSeconds) {
    Load(GetParam().level);
    engine->RunFor(3.05);
    std::set<int> active;
    // Goes over the whole list, so a group that is on without belonging to the level fails the
    // comparison too.
    for (int g = 0; g < static_cast<int>(game->Uts_Traffic.size()); ++g) {
        if (Shown(game->Uts_Traffic, g)) {
            active.insert(g);
        }
    }
    EXPECT_EQ(active, GetParam().active);
}

// A level usually switches on the group of its own number. Level 16 has none, and some levels add
// a second one, such as 37 for level 33 or groups from 50 upwards for levels 46, 47 and 49.
INSTANTIATE_TEST_SUITE_P(Levels, TrafficTest,
                         ::testing::Values(TrafficCase{5, {5}}, TrafficCase{16, {}},
                                           TrafficCase{33, {33, 37}}, TrafficCase{37, {37}},
                                           TrafficCase{44, {44, 45}}, TrafficCase{46, {46, 50}},
                                           TrafficCase{47, {47, 51}}, TrafficCase{49, {49, 52}}),
                         [](const ::testing::TestParamInfo<TrafficCase>& info) {
                             return "level" + std::to_string(info.param.level);
                         });

TEST_F(GameplayTest, EveryLevelGroupIsOffBetweenOneAndThreeSeconds) {
    Load(20);
    // Two seconds lies between the moment the groups are off and the moment, before 3.05 seconds,
    // when the level's own group comes on.
    engine->RunFor(2);
    for (int g = 0; g < 50; ++g) {
        EXPECT_FALSE(Shown(game->Uts_Traffic, g)) << g;
    }
}

TEST_F(GameplayTest, PointsDisplayFollowsTheScoreOneStepLate) {
    Load(2);
    engine->RunFor(0.5);
    ServerCallbacksHandler::gameScore = 100;
    // Two frames after the score changes the text still reads 00; the display then climbs towards
    // the score instead of jumping to it.
    engine->RunFrame();
    engine->RunFrame();
    EXPECT_EQ(game->coins->text, "00");
    engine->RunFor(1);
    const int midway = std::stoi(game->coins->text);
    // The bounds are wide on purpose: they show a value on its way up without fixing the exact
    // curve.
    EXPECT_GT(midway, 30);
    EXPECT_LT(midway, 100);
    engine->RunFor(4);
    EXPECT_EQ(game->coins->text, "100");
    EXPECT_EQ(game->TotalCoins->text, "100");
}

TEST_F(GameplayTest, PointsFormatHasAtLeastTwoDigits) {
    EXPECT_EQ(Gameplay::FormatPoints(0), "00");
    EXPECT_EQ(Gameplay::FormatPoints(7), "07");
    // Halves round up here: 6.5 becomes 7, where rounding to even would give 6. The zero in front
    // fills up to two digits.
    EXPECT_EQ(Gameplay::FormatPoints(6.5f), "07");
    EXPECT_EQ(Gameplay::FormatPoints(99.4f), "99");
    EXPECT_EQ(Gameplay::FormatPoints(1250), "1250");
}

TEST_F(GameplayTest, NextAdvancesThenLeavesForSelectionModeAfterTheLast) {
    Load(48);
    // AdsManager needs an object in the scene for its calls to be recorded, and Next is expected
    // to hide the top banner.
    GameObject::Create("Ads").AddComponent<AdsManager>();
    engine->RunFrame();
    game->Next();
    engine->RunFrame();
    EXPECT_EQ(LevelSelection::LevelNo, 49);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), scenes::kLevelScene);
    EXPECT_THAT(AdsManager::calls(), ::testing::Contains("HideTopBanner"));

    // The level scene was loaded again, so game belongs to the old one and the new Gameplay is
    // fetched from the engine.
    engine->FindObjectOfType<Gameplay>()->Next();
    engine->RunFrame();
    // At the last level the number stays at 49 instead of growing to 50; only the scene changes.
    EXPECT_EQ(LevelSelection::LevelNo, 49);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "SelectionMode");
}

TEST_F(GameplayTest, RestartAndHomeLoadTheirScenes) {
    Load(9);
    game->Restart();
    engine->RunFrame();
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), scenes::kLevelScene);
    EXPECT_EQ(LevelSelection::LevelNo, 9);
    engine->FindObjectOfType<Gameplay>()->home();
    engine->RunFrame();
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), scenes::kMainMenuScene);
}

TEST_F(GameplayTest, PauseSlowsTheVehicleAndEngineReleasesIt) {
    Load(3);
    engine->RunFor(1.1);
    game->Pause();
    EXPECT_EQ(Drag(), 8);
    EXPECT_TRUE(Shown(game->pause));
    // Releasing the vehicle and closing the panel are separate: engine() sets the drag from 8 back
    // to 0 but leaves the pause panel open, which Resume closes.
    game->engine();
    EXPECT_EQ(Drag(), 0) << "released while the pause panel still shows";
    EXPECT_TRUE(Shown(game->pause));
    EXPECT_TRUE(Shown(game->enginesoun));
    // The reverse of engine(): it brakes with drag 8 and also hides the driving buttons and the
    // engine sound object.
    game->engine1();
    EXPECT_EQ(Drag(), 8);
    EXPECT_FALSE(Shown(game->buttion));
    EXPECT_FALSE(Shown(game->enginesoun));
    game->Resume();
    EXPECT_EQ(Drag(), 0);
    EXPECT_FALSE(Shown(game->pause));
}

TEST_F(GameplayTest, HornAndSteeringChoice) {
    Load(4);
    int wheel = 0;
    int touch = 0;
    game->steerControlls.AddListener([&] { ++wheel; });
    game->leftrightControlls.AddListener([&] { ++touch; });
    game->Playhorn();
    EXPECT_TRUE(game->AS->isPlaying());
    game->Playhorn();
    EXPECT_EQ(game->AS->playCount(), 2);
    game->Stophorn();
    EXPECT_FALSE(game->AS->isPlaying());

    game->Steering();
    // The default of -1 tells a stored 0, the steering wheel, from a value that was never written.
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kMyControl, -1), 0);
    EXPECT_EQ(DrivingRig::mobileController(), MobileControllerType::SteeringWheel);
    game->Touch();
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kMyControl, -1), 1);
    EXPECT_EQ(DrivingRig::mobileController(), MobileControllerType::TouchScreen);
    EXPECT_EQ(wheel, 1);
    EXPECT_EQ(touch, 1);
}

// A person reaches the level's controls only while their panels show: the
// engine control must bring back the driving buttons after every way they
// are hidden.
class ControlsReachableTest : public GameplayTest, public ::testing::WithParamInterface<Opening> {
  protected:
    // Looks the control up by its path below the canvas, so a button under a hidden panel is still
    // found and it is Click that decides. A missing control also gives false.
    bool Press(const char* name) const {
        Transform* control = GameObject::Find("LevelCanvas")->transform().Find(name);
        return control != nullptr && control->gameObject().GetComponent<Button>()->Click();
    }
};

TEST_P(ControlsReachableTest, EngineAndPauseAfterTheOpeningAndAfterEngineOff) {
    Load(GetParam().level);
    engine->RunFor(GetParam().drivingAfter + 0.1);
    // The order matters: the buttons in DrivingButtons can be pressed only after EngineOn has
    // shown their panel.
    EXPECT_TRUE(Press("EngineReady/EngineOn")) << "the engine control shows once driving can begin";
    EXPECT_TRUE(Shown(game->buttion));
    EXPECT_TRUE(Press("DrivingButtons/HornOn"));
    EXPECT_TRUE(Press("DrivingButtons/EngineOff"));
    EXPECT_FALSE(Shown(game->buttion));
    // Switching off goes through the same braking as engine1(), and EngineOn must undo both the
    // drag and the hidden buttons.
    EXPECT_EQ(Drag(), 8);
    EXPECT_TRUE(Press("EngineReady/EngineOn")) << "switching the engine off leaves a way back";
    EXPECT_TRUE(Shown(game->buttion));
    EXPECT_EQ(Drag(), 0);
    EXPECT_TRUE(Press("EngineReady/PauseButton"));
    EXPECT_TRUE(Shown(game->pause));
    EXPECT_TRUE(Press("PausePanel/Resume"));
    EXPECT_FALSE(Shown(game->pause));
}

INSTANTIATE_TEST_SUITE_P(Levels, ControlsReachableTest,
                         ::testing::Values(Opening{0, 8}, Opening{8, 8}, Opening{15, 6},
                                           Opening{3, 1}),
                         [](const ::testing::TestParamInfo<Opening>& info) {
                             return "level" + std::to_string(info.param.level);
                         });

TEST_F(GameplayTest, LevelOutsideTheRangeGetsNoDriving) {
    // Levels run from 0 to 49, so 50 is the first number beyond them. Nine seconds is longer than
    // the longest opening of 8.
    Load(50);
    engine->RunFor(9);
    EXPECT_FALSE(Shown(game->Rcc));
    EXPECT_FALSE(game->vehicleController()->enabled());
}

TEST_F(GameplayTest, LevelCompletePanelLeadsThroughTheLoadingPanel) {
    Load(6);
    game->complete->SetActive(true);
    // Found through the canvas transform because the panel is still hidden, and GameObject::Find
    // returns only active objects.
    Transform* loading = GameObject::Find("LevelCanvas")->transform().Find("LoadingPanel");
    ASSERT_NE(loading, nullptr);
    engine->RunFrame();
    ASSERT_TRUE(GameObject::Find("Next")->GetComponent<Button>()->Click());
    // Checked before the next frame, because that frame moves on to level 7 and replaces the scene
    // holding this panel.
    EXPECT_TRUE(loading->gameObject().activeSelf());
    engine->RunFrame();
    EXPECT_EQ(LevelSelection::LevelNo, 7);
}

}  // namespace
}  // namespace citydrive
