/*
 * Plays whole journeys through the runner against a backend in the same process and checks that
 * the menu, the preferences and the backend agree on the points. Each test builds the session, the
 * runner, the transcript and the journey in that order. Most steps report success as a bool, and a
 * failed one prints the transcript collected so far.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "BackendSession.h"
#include "GameRunner.h"
#include "PlayerJourney.h"
#include "Transcript.h"
#include "core/PreferenceKeys.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "platform/store/Prefs.h"
#include "service/EmbeddedServer.h"

namespace citydrive {
namespace {

// The whole road of a player, through the screens, against the reference
// backend in this process: the runner brings its own engine.
class PlayRoadTest : public ::testing::Test {
  protected:
    PlayRoadTest() {
        // Static state is cleared on both sides of a test, here for what ran earlier and in the
        // destructor for what runs next. The runner and session live in the test body, so they are
        // already gone when the destructor clears.
        StaticReset::RunAll();
        SceneManager::ClearRegistry();
    }
    ~PlayRoadTest() override {
        SceneManager::ClearRegistry();
        StaticReset::RunAll();
    }
    std::ostringstream story;
};

TEST_F(PlayRoadTest, ThreeLevelsReachTheBackendTotalAndTheMenu) {
    // Declared first and so destroyed last, which keeps the session alive until the runner and its
    // engine are gone.
    BackendSession session({});
    GameRunner runner;
    Transcript transcript(story);
    PlayerJourney journey(runner, transcript);
    const std::string email = "road@citydrive.test";
    ASSERT_TRUE(journey.OpenMainMenu()) << story.str();
    ASSERT_TRUE(journey.Register(email, "Road-pass-1")) << story.str();
    ASSERT_TRUE(journey.ChooseVehicle(0)) << story.str();
    ASSERT_TRUE(journey.PlayLevels(0, 2)) << story.str();
    // Each checkpoint is worth 100 points, so with 11 passed this waits for the menu to show 1100.
    ASSERT_TRUE(journey.WaitForMenuCash(100L * journey.checkpointsPassed())) << story.str();

    ASSERT_EQ(journey.levelRuns().size(), 3u);
    EXPECT_EQ(journey.levelsCompleted(), 3);
    const int checkpoints = journey.checkpointsPassed();
    EXPECT_GT(checkpoints, 0);
    EXPECT_EQ(session.server()->admin().Balance(email), 100 * checkpoints);
    EXPECT_EQ(journey.MenuBalance(), 100 * checkpoints);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kServer), 0) << "nothing left pending";
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(Prefs::GetInt(PreferenceKeys::Level(level)), 1) << level;
    }
}

TEST_F(PlayRoadTest, LoggingOutAndInAgainKeepsTheBalance) {
    BackendSession session({});
    GameRunner runner;
    Transcript transcript(story);
    PlayerJourney journey(runner, transcript);
    ASSERT_TRUE(journey.OpenMainMenu() &&
                journey.Register("again@citydrive.test", "Again-pass-1") &&
                journey.ChooseVehicle(0) && journey.PlayLevels(0, 0) &&
                journey.WaitForMenuCash(100L * journey.checkpointsPassed()))
        << story.str();
    const long balance = journey.MenuBalance();
    // Logout leaves the stored balance at zero, so an account without points would make the
    // comparison after the login meaningless.
    ASSERT_GT(balance, 0);
    ASSERT_TRUE(journey.ShowAccountPanel()) << story.str();
    EXPECT_EQ(journey.PanelBalance(), balance);
    ASSERT_TRUE(journey.LogOut()) << story.str();
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), 0) << "logout forgets the balance";
    ASSERT_TRUE(journey.LogIn("again@citydrive.test", "Again-pass-1")) << story.str();
    // The preference was zero after the logout, so the old figure must have come back with the
    // login.
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), balance);
    EXPECT_EQ(journey.backendFailures(), 0);
}

}  // namespace
}  // namespace citydrive
