/*
 * Checks which scene is active after loads by name, by index and through the delayed opening of
 * the main menu, and what GameConfig keeps across loads. The fixture registers the build scenes,
 * then each test moves the engine's time forward itself. After SceneManager::LoadScene the tests
 * run the engine before they look at the active scene.
 */
#include <gtest/gtest.h>

#include "core/GameConfig.h"
#include "core/HomeScene.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "scenes/BuildScenes.h"
#include "support/EngineFixture.h"

namespace citydrive {
namespace {

class SceneFlowTest : public testing::EngineFixture {
  protected:
    SceneFlowTest() { scenes::RegisterBuildScenes(); }
    int ActiveIndex() { return SceneManager::GetActiveScene().buildIndex(); }
};

TEST_F(SceneFlowTest, StartValuesBeforeAnyAccountOperation) {
    EXPECT_EQ(GameConfig::gameID, 5);
    EXPECT_FALSE(GameConfig::isLoggedIn);
    EXPECT_FALSE(GameConfig::justLoggedOut);
    EXPECT_FALSE(GameConfig::isGoogleSignedIn);
    EXPECT_FALSE(GameConfig::isDeviceRooted);
    EXPECT_FALSE(GameConfig::config);
}

TEST_F(SceneFlowTest, MainMenuOpensSevenSecondsAfterLoadMenuNotAfterTheSceneLoads) {
    // A start scene whose Home object is not told to load the menu, so the delay can be measured
    // from the request instead of from the scene load.
    SceneManager::Register(9, {"QuietStart"},
                           [](Scene&) { GameObject::Create("Home").AddComponent<HomeScene>(); });
    engine->LoadNow(9);
    engine->RunFor(20);
    EXPECT_EQ(ActiveIndex(), 9) << "a start scene that never calls LoadMenu stays open";

    FindObjectOfType<HomeScene>()->LoadMenu();
    const double askedAt = engine->time();
    engine->RunUntil([&] { return ActiveIndex() == scenes::kMainMenuScene; }, 10);
    EXPECT_EQ(ActiveIndex(), scenes::kMainMenuScene);
    // Time advances in whole frames, so the menu may open up to one frame off the seventh second;
    // the extra 1e-6 absorbs rounding.
    EXPECT_NEAR(engine->time() - askedAt, 7.0, 1.0 / 60.0 + 1e-6);
}

TEST_F(SceneFlowTest, BuildStartSceneAsksForTheMenuAtOnce) {
    engine->LoadNow(scenes::kStartScene);
    engine->RunFor(6.9);
    EXPECT_EQ(ActiveIndex(), scenes::kStartScene);
    // The two runs bracket the seven-second delay: still closed at 6.9 s, open by 7.1 s.
    engine->RunFor(0.2);
    EXPECT_EQ(ActiveIndex(), scenes::kMainMenuScene);
}

TEST_F(SceneFlowTest, LoadingAConfigSceneAgainKeepsExactlyTheFirstInstance) {
    engine->LoadNow(scenes::kStartScene);
    GameConfig* first = GameConfig::config.get();
    ASSERT_NE(first, nullptr);
    GameConfig::isLoggedIn = true;
    for (int load = 0; load < 2; ++load) {
        SceneManager::LoadScene("MainMenu");
        engine->RunFrame();
    }
    EXPECT_EQ(FindObjectsOfType<GameConfig>().size(), 1u);
    EXPECT_EQ(GameConfig::config.get(), first);
    EXPECT_TRUE(GameConfig::isLoggedIn) << "static values survive loads";
}

TEST_F(SceneFlowTest, EveryMenuSpellingAndSelectionModeReachAScene) {
    for (const char* name : {"Mainmenu", "MainMenu", "Main Menu"}) {
        // Going back to the start scene makes each spelling prove itself; otherwise the second
        // would pass on the menu left by the first.
        engine->LoadNow(scenes::kStartScene);
        SceneManager::LoadScene(name);
        engine->RunFrame();
        EXPECT_EQ(ActiveIndex(), scenes::kMainMenuScene) << name;
    }
    SceneManager::LoadScene("SelectionMode");
    engine->RunFrame();
    EXPECT_EQ(ActiveIndex(), scenes::kSelectionModeScene);
}

TEST_F(SceneFlowTest, LeavingTheStartSceneCancelsThePendingOpenGame) {
    engine->LoadNow(scenes::kStartScene);
    engine->RunFor(1);
    SceneManager::LoadScene(scenes::kLevelScene);
    // Six seconds of the delay were left when the level was loaded, so an opening that outlived
    // the start scene would show within these ten.
    engine->RunFor(10);
    EXPECT_EQ(ActiveIndex(), scenes::kLevelScene);
}

}  // namespace
}  // namespace citydrive
