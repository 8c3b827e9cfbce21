/*
 * Checks the texts of the level's on-screen display at the start and after some progress. It loads
 * level 3, counts the Chakpoint objects in the scene, and imitates progress by switching objects
 * off instead of driving. The display is read by control name after enough frames for it to catch
 * up.
 */
#include <gtest/gtest.h>

#include <string>

#include "LevelSceneFixture.h"
#include "game/Chakpoint.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/ScreenDriver.h"

namespace citydrive {
namespace {

class LevelHudTest : public testing::LevelSceneFixture {
  protected:
    void RunSeconds(double seconds) {
        // Runs whole frames at 60 a second and drops any fraction: 0.5 seconds gives 30 frames.
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            engine->RunFrame();
        }
    }
    static std::string TextOf(const char* name) { return ScreenDriver::TextOf(name); }
};

TEST_F(LevelHudTest, SaysTheLevelTheCheckpointsPassedOfAllAndTheNextGoal) {
    Load(3);
    RunSeconds(1);
    const auto all = FindObjectsOfType<Chakpoint>().size();
    // With more than one checkpoint, passing the first leaves others to go.
    ASSERT_GT(all, 1u);
    // Levels count from 0 in the code and from 1 on the screen.
    EXPECT_EQ(TextOf("HudLevelText"), "Level 4");
    EXPECT_EQ(TextOf("HudCheckpointsText"), "Checkpoints 0 / " + std::to_string(all));
    EXPECT_EQ(TextOf("HudGoalText"), "Pick up the passengers at the yellow marker");
    EXPECT_EQ(TextOf("HudPointsLabel"), "Points");

    // Passing a checkpoint removes it; the pick-up done, its marker goes.
    FindObjectsOfType<Chakpoint>().front()->gameObject().SetActive(false);
    for (GameObject* marker : GameObject::FindGameObjectsWithTag("1level")) {
        marker->SetActive(false);
    }
    RunSeconds(0.5);
    EXPECT_EQ(TextOf("HudCheckpointsText"), "Checkpoints 1 / " + std::to_string(all));
    EXPECT_NE(TextOf("HudGoalText"), "Pick up the passengers at the yellow marker");
}

}  // namespace
}  // namespace citydrive
