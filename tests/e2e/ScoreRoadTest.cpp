/*
 * Carries points through the game's scenes to the backend and back: a grant pays for a vehicle, a
 * level adds its score, and a score earned while the backend is down arrives later. The helpers
 * open the menu, click buttons and finish a level, and RunUntilAnswered lets requests complete
 * before a balance is compared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "backend/ScoreBackendFixture.h"
#include "backend/ScoreOutbox.h"
#include "backend/ServerCallbacksHandler.h"
#include "game/LevelSelection.h"
#include "game/VehicleSelectionN.h"
#include "platform/engine/SceneManager.h"
#include "platform/ui/Button.h"
#include "scenes/BuildScenes.h"
#include "scenes/LoadingAdsWiring.h"

namespace citydrive {
namespace {

constexpr const char* kPlayer = "driver@example.com";

// The game's own scenes against the reference backend, as a player plays.
class ScoreRoadTest : public testing::ScoreBackendFixture {
  protected:
    ScoreRoadTest() { scenes::RegisterBuildScenes(); }

    void OpenMenu() {
        engine->LoadNow(scenes::kMainMenuScene);
        engine->RunFrame();
        PointGameAt(GameConfig::baseUrl);
        RunUntilAnswered();
    }
    static bool Click(const char* name) {
        GameObject* object = GameObject::Find(name);
        return object != nullptr && object->GetComponent<Button>()->Click();
    }
    static GameObject* LoadingPanel() {
        // GameObject::Find passes over inactive objects, and this panel stays inactive until the
        // level ends, so it is looked up through the transforms of the scene's roots.
        for (const auto& root : SceneManager::GetActiveScene().roots()) {
            if (Transform* found = root->transform().Find("LoadingPanel")) {
                return &found->gameObject();
            }
        }
        return nullptr;
    }
    // Plays level `level` to its end with `points` earned, through the
    // level list, and opens the loading panel that reports it.
    void FinishLevel(int level, int points) {
        // The selection panel may be inactive too, so it is reached through its parent and
        // switched on; only then can the plain Find below return it.
        GameObject::Find("MenuCanvas")
            ->transform()
            .Find("LevelSelectionPanel")
            ->gameObject()
            .SetActive(true);
        engine->RunFrame();
        GameObject::Find("LevelSelectionPanel")->GetComponent<LevelSelection>()->SelectLevel(level);
        engine->RunFor(1.1);
        // A failed ASSERT leaves this helper only, and the calling test goes on.
        ASSERT_EQ(SceneManager::GetActiveScene().buildIndex(), scenes::kLevelScene);
        PointGameAt(GameConfig::baseUrl);
        GameObject* loading = LoadingPanel();
        ASSERT_NE(loading, nullptr);
        // The score must be in place before the panel is enabled, since enabling it is what sends
        // the report.
        ServerCallbacksHandler::gameScore = points;
        loading->SetActive(true);
        engine->RunFrame();
    }
};

TEST_F(ScoreRoadTest, GrantedPointsPayForAVehicleAndALevelAddsItsPoints) {
    LogIn(kPlayer);
    server_->admin().Grant(kPlayer, 1000);
    OpenMenu();
    UserLoginHandler::Instance->GetUpdatedScore();
    RunUntilAnswered();
    ASSERT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), 1000);

    ASSERT_TRUE(Click("PlayButton"));
    engine->RunFor(6.1);
    ASSERT_TRUE(Click("VehicleRightButton"));
    ASSERT_TRUE(Click("VehicleBuyButton"));  // vehicle 1, priced 500
    RunUntilAnswered();
    ASSERT_TRUE(Click("VehicleBoughtPanelOkButton"));
    ASSERT_TRUE(Click("VehicleSelectButton"));
    EXPECT_EQ(VehicleSelectionN::_index, 1);

    FinishLevel(0, 300);
    RunUntilAnswered();
    // 1000 granted, less 500 for the vehicle, plus 300 from the level.
    EXPECT_EQ(Balance(kPlayer), 800);

    OpenMenu();
    UserLoginHandler::Instance->GetUpdatedScore();
    RunUntilAnswered();
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), 800);
}

TEST_F(ScoreRoadTest, PointsOfALevelPostedWhileTheBackendIsDownArriveExactlyOnce) {
    LogIn(kPlayer);
    OpenMenu();
    // Stopped after the menu's own requests are answered and before the level ends, so it is the
    // score post that fails. Its 300 points then wait in the preference and as one outbox entry.
    StopBackend();
    FinishLevel(2, 300);
    RunUntilAnswered();
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kServer), 300);
    ASSERT_EQ(ScoreOutbox::Entries().size(), 1u);

    StartBackend();
    // Three visits rather than one: if an entry were sent again at each, the balance would reach
    // 900 instead of 300.
    for (int visit = 0; visit < 3; ++visit) {  // each visit enables the account controller
        OpenMenu();
    }
    EXPECT_EQ(Balance(kPlayer), 300);
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
}

}  // namespace
}  // namespace citydrive
