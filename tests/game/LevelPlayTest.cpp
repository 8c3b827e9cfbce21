/*
 * Lets the autopilot drive the real game, first each level alone and then all of them in one
 * sitting. Every test gets fresh statics and a fresh scene registry; LoadLevel then builds a
 * runner and loads the level scene, and Autopilot reports what happened in LevelRun records. Those
 * records are compared with the level layouts, the points shown and the stored completion marks.
 * The transcript writes into log, which is printed when a run goes wrong.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Autopilot.h"
#include "GameRunner.h"
#include "Transcript.h"
#include "core/PreferenceKeys.h"
#include "game/LevelSelection.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "platform/store/Prefs.h"
#include "scenes/BuildScenes.h"
#include "scenes/LevelData.h"

namespace citydrive {
namespace {

// A fresh run of the game with the level scene of one level loaded.
class LevelPlayTest : public ::testing::TestWithParam<int> {
  protected:
    // Static state outlives a single test in the same process, so it is reset before the test as
    // well as after it.
    LevelPlayTest() {
        StaticReset::RunAll();
        SceneManager::ClearRegistry();
    }
    ~LevelPlayTest() override {
        // The runner goes first, so the engine and its scene are gone before the registry and the
        // statics are cleared.
        runner.reset();
        SceneManager::ClearRegistry();
        StaticReset::RunAll();
    }
    void LoadLevel(int level) {
        // Set before the scene loads, since the scene is built for the level number it finds.
        LevelSelection::LevelNo = level;
        runner = std::make_unique<GameRunner>();
        runner->engine().LoadNow(scenes::kLevelScene);
    }

    std::unique_ptr<GameRunner> runner;
    // Must stay declared before transcript, which is constructed with it.
    std::ostringstream log;
    Transcript transcript{log};
};

TEST_P(LevelPlayTest, AutopilotCompletesTheLevelAndMarksIt) {
    const int level = GetParam();
    LoadLevel(level);
    const auto layout = scenes::LevelData::LayoutOf(level);

    const Autopilot::LevelRun run = Autopilot::PlayLevel(*runner, transcript);

    EXPECT_TRUE(run.completed) << log.str();
    EXPECT_TRUE(run.pickedUp);
    EXPECT_EQ(run.droppedOff, level != 0) << "level 0 ends at its pick-up";
    if (level == 0) {
        // Because level 0 ends at the pick-up, only the checkpoints before that point can be
        // passed.
        EXPECT_EQ(run.checkpoints, layout.checkpointsBeforePickup);
    } else {
        EXPECT_EQ(run.checkpoints, static_cast<int>(layout.checkpoints.size())) << log.str();
    }
    // A checkpoint is worth 100 points, so a run through 12 of them must show 1200.
    EXPECT_EQ(run.shownPoints, std::to_string(run.checkpoints * 100));
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::Level(level)), 1);
}

INSTANTIATE_TEST_SUITE_P(AllLevels, LevelPlayTest,
                         ::testing::Range(0, scenes::LevelData::kLevelCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "level" + std::to_string(info.param);
                         });

// Gives the fixture to a plain TEST_F. Tests here must not call GetParam, as GoogleTest provides
// no value outside TEST_P.
class PlayThroughTest : public LevelPlayTest {};

// One sitting from the first level to the last, through each level-complete
// panel's Next, earns at least the 50,000 points of the withdrawal minimum.
TEST_F(PlayThroughTest, AllLevelsInOneSittingThroughNext) {
    LoadLevel(0);
    const auto runs = Autopilot::PlayLevels(*runner, transcript, scenes::LevelData::kLevelCount);

    ASSERT_EQ(runs.size(), static_cast<std::size_t>(scenes::LevelData::kLevelCount)) << log.str();
    int checkpoints = 0;
    for (const auto& run : runs) {
        EXPECT_TRUE(run.completed) << "level " << run.level;
        EXPECT_EQ(Prefs::GetInt(PreferenceKeys::Level(run.level)), 1);
        checkpoints += run.checkpoints;
    }
    EXPECT_EQ(runs.back().level, 49);
    // 50,000 points at 100 each means at least 500 checkpoints, an average of ten a level over the
    // 50 levels.
    EXPECT_GE(checkpoints * 100, 50000);

    // The last level's panel is still open. Its Next leads to the selection scene and leaves
    // LevelNo at 49.
    ASSERT_TRUE(runner->screens().Click("Next", 0));
    runner->engine().RunFor(0.1);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "SelectionMode");
    EXPECT_EQ(LevelSelection::LevelNo, 49);
}

}  // namespace
}  // namespace citydrive
