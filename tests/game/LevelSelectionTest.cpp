/*
 * Opens the level list in the main-menu scene and checks which levels are unlocked and how
 * choosing one leads to the level scene. Stored completion marks are written before the menu
 * loads, then the panel is switched on and given a frame to read them. Locks turns the 50 buttons
 * into a string of 50 letters, so one comparison covers them all.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "MenuSceneFixture.h"
#include "core/PreferenceKeys.h"
#include "game/LevelSelection.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/store/Prefs.h"
#include "scenes/menu/MenuScreens.h"

namespace citydrive {
namespace {

class LevelSelectionTest : public testing::MenuSceneFixture {
  protected:
    void OpenLevelList() {
        // The panel starts hidden and GameObject::Find sees only active objects, so it is reached
        // through the transform of the visible canvas.
        GameObject::Find("MenuCanvas")
            ->transform()
            .Find("LevelSelectionPanel")
            ->gameObject()
            .SetActive(true);
        engine->RunFrame();
    }
    // "L" for a locked button, "o" for an open one, over the 50 buttons.
    static std::string Locks() {
        std::string out;
        for (int level = 0; level < scenes::kLevelCount; ++level) {
            GameObject* button = GameObject::Find(fmt::format("LevelButton{}", level));
            // Only an active lock object is found, so a null result means unlocked. The button's
            // interactable flag has to agree with it.
            const bool locked = GameObject::Find(fmt::format("LevelLock{}", level)) != nullptr;
            const bool interactable = button->GetComponent<Button>()->interactable;
            EXPECT_EQ(locked, !interactable) << level;
            out += locked ? 'L' : 'o';
        }
        return out;
    }
};

TEST_F(LevelSelectionTest, FreshInstallLeavesTheButtonsAsTheSceneMadeThem) {
    LoadMenu();
    // Slowed down first, to show that opening the list puts the time scale back to 1.
    engine->SetTimeScale(0.5);
    OpenLevelList();
    EXPECT_EQ(Time::timeScale(), 1.f);
    EXPECT_EQ(Locks(), "o" + std::string(49, 'L'));
}

TEST_F(LevelSelectionTest, OnlyAStoredOneUnlocksTheButtonAtThatPosition) {
    Prefs::SetInt(PreferenceKeys::Level(3), 1);
    // Neither the number 2 nor the text 1 counts as completed, so levels 6 and 7 stay locked.
    Prefs::SetInt(PreferenceKeys::Level(5), 2);
    Prefs::SetString(PreferenceKeys::Level(6), "1");
    Prefs::SetInt(PreferenceKeys::Level(49), 1);  // the last level opens nothing more
    LoadMenu();
    OpenLevelList();
    // Position i of the list is the button of level i + 1.
    std::string expected = "o" + std::string(49, 'L');
    // Completing level 3 opens the button of level 4, which is character 4 of the string.
    expected[4] = 'o';
    EXPECT_EQ(Locks(), expected);
    auto* list = GameObject::Find("LevelSelectionPanel")->GetComponent<LevelSelection>();
    // Level 0 is open from the start and has no entry, which leaves 49 entries for levels 1 to 49.
    ASSERT_EQ(list->LevelButton.size(), 49u);
    EXPECT_EQ(list->LevelButton[3]->name(), "LevelButton4");
}

TEST_F(LevelSelectionTest, ChoosingALevelShowsLoadingAndLoadsTheLevelSceneOneSecondLater) {
    LoadMenu();
    OpenLevelList();
    ASSERT_TRUE(Click("LevelButton0"));
    EXPECT_EQ(LevelSelection::LevelNo, 0);
    EXPECT_TRUE(Shown("LevelLoadingPanel"));
    // The wait is 1 second: the menu is still active at 0.9 and the level scene at 1.1.
    engine->RunFor(0.9);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), scenes::kMainMenuScene);
    engine->RunFor(0.2);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), scenes::kLevelScene);
}

TEST_F(LevelSelectionTest, LeavingWithinTheSecondKeepsTheChosenLevelButNeverLoadsIt) {
    LoadMenu();
    OpenLevelList();
    auto* list = GameObject::Find("LevelSelectionPanel")->GetComponent<LevelSelection>();
    // Called on the component because the button of level 7 is locked on a fresh install.
    list->SelectLevel(7);
    EXPECT_EQ(LevelSelection::LevelNo, 7);
    SceneManager::LoadScene("Mainmenu");
    // Two seconds is well past the delay, so a load that outlived the old scene would show here.
    // The level number is static and survives the change.
    engine->RunFor(2.0);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), scenes::kMainMenuScene);
    EXPECT_EQ(LevelSelection::LevelNo, 7);
}

}  // namespace
}  // namespace citydrive
