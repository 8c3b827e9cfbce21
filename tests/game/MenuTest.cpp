/*
 * Checks the main menu: coin balance, play sequence, banner requests, steering choice, sound,
 * links and quitting. Most tests load the menu scene and click its controls by name; two call
 * PlayGame on the component, one of them on a Menu built by hand. Effects are read from static
 * records such as AdsManager::calls and Application::openedUrls, or from Prefs, so the order of
 * the calls can be compared as well as their number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuSceneFixture.h"
#include "core/PreferenceKeys.h"
#include "core/Settings.h"
#include "game/Menu.h"
#include "platform/sdk/AdsManager.h"
#include "platform/sdk/Application.h"
#include "platform/sdk/AudioListener.h"
#include "platform/sdk/DrivingRig.h"
#include "platform/store/Prefs.h"

namespace citydrive {
namespace {

class MenuTest : public testing::MenuSceneFixture {};

TEST_F(MenuTest, FreshInstallShowsZeroCoinsAndAskedForTheTopBanner) {
    LoadMenu();
    EXPECT_EQ(TextOf("MenuCoinsText"), "0");
    EXPECT_EQ(AdsManager::calls(), std::vector<std::string>{"ShowTopBanner"});
}

TEST_F(MenuTest, BalanceComesFromTheStoredTotal) {
    Prefs::SetInt(PreferenceKeys::kNumCoins, 123456);
    LoadMenu();
    EXPECT_EQ(TextOf("MenuCoinsText"), "123456");
}

// The panels and banner requests over the play sequence, sampled once a
// second of game time.
TEST_F(MenuTest, PlaySequenceSwitchesPanelsAtSixSecondsAndBringsTheBannerBackAtSeven) {
    LoadMenu();
    // Loading the menu already asked for the top banner; clearing the list makes the counts below
    // start at 0.
    AdsManager::ClearCalls();
    // Gives one digit for each panel in the order listed, then the number of banner calls so far:
    // 0101 means that the loading and title panels are shown.
    const auto state = [] {
        std::string s;
        for (const char* panel :
             {"MainMenuPanel", "MenuLoadingPanel", "VehicleSelectionPanel", "MenuTitlePanel"}) {
            s += Shown(panel) ? '1' : '0';
        }
        return s + " ads=" + std::to_string(AdsManager::calls().size());
    };
    ASSERT_TRUE(Click("PlayButton"));
    // The first entry is taken right after the click, so the entry at index n is the state after n
    // seconds. The panels switch at index 6 and the second banner call arrives at index 7.
    std::vector<std::string> timeline{state()};
    for (int second = 1; second <= 8; ++second) {
        engine->RunFor(1.0);
        timeline.push_back(state());
    }
    const std::vector<std::string> expected = {
        "0101 ads=0", "0101 ads=0", "0101 ads=0", "0101 ads=0", "0101 ads=0",
        "0101 ads=0", "0010 ads=1", "0010 ads=2", "0010 ads=2",
    };
    EXPECT_EQ(timeline, expected);
    EXPECT_EQ(AdsManager::calls(), (std::vector<std::string>{"HideBanners", "ShowTopBanner"}));
}

TEST_F(MenuTest, PlayGameTwiceDuringThePauseRunsTheDelayTwice) {
    LoadMenu();
    AdsManager::ClearCalls();
    auto* menu = GameObject::Find("MenuCanvas")->GetComponent<Menu>();
    menu->PlayGame();
    engine->RunFor(2.0);
    menu->PlayGame();
    // The runs overlap without cancelling each other: started at 0 and 2 seconds, they call at 6
    // and 7 and again at 8 and 9, all within the 11 seconds run.
    engine->RunFor(9.0);
    EXPECT_EQ(AdsManager::calls(), (std::vector<std::string>{"HideBanners", "ShowTopBanner",
                                                             "HideBanners", "ShowTopBanner"}));
}

TEST_F(MenuTest, WithoutAnAdvertisingManagerTheSequenceStillRuns) {
    GameObject& a = GameObject::Create("A");
    GameObject& b = GameObject::Create("B");
    b.SetActive(false);
    auto& menu = GameObject::Create("Menu").AddComponent<Menu>();
    // Two objects fill the four panel slots, and b starts hidden, so finding it shown at the end
    // proves that the sequence switched it on.
    menu.panels = {a.handle(), b.handle(), b.handle(), a.handle()};
    menu.PlayGame();
    // Runs past both delayed steps, at 6 and 7 seconds. No menu scene is loaded here, so there is
    // no advertising manager to record a call.
    engine->RunFor(7.5);
    EXPECT_TRUE(AdsManager::calls().empty());
    EXPECT_FALSE(a.activeSelf());
    EXPECT_TRUE(b.activeSelf());
}

TEST_F(MenuTest, SteeringThenTouchLeavesTouchChosenAndStored) {
    LoadMenu();
    ASSERT_TRUE(Click("SteeringButton"));
    // Both places are checked, the stored number and the rig's controller: 0 goes with the wheel
    // and 1 with touch.
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kMyControl), 0);
    EXPECT_EQ(DrivingRig::mobileController(), MobileControllerType::SteeringWheel);
    ASSERT_TRUE(Click("TouchButton"));
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kMyControl), 1);
    EXPECT_EQ(DrivingRig::mobileController(), MobileControllerType::TouchScreen);
}

TEST_F(MenuTest, SoundOffSilencesTheListenerUntilSoundOn) {
    LoadMenu();
    ASSERT_TRUE(Click("SoundOffButton"));
    EXPECT_EQ(AudioListener::volume(), 0.f);
    engine->LoadNow(scenes::kMainMenuScene);  // another scene keeps the silence
    engine->RunFrame();
    EXPECT_EQ(AudioListener::volume(), 0.f);
    ASSERT_TRUE(Click("SoundOnButton"));
    EXPECT_EQ(AudioListener::volume(), 1.f);
}

TEST_F(MenuTest, LinksOpenTheirSettingsAndQuitCloses) {
    LoadMenu();
    const Settings& settings = Settings::Get();
    const struct {
        const char* button;
        std::string url;
    } cases[] = {
        {"MoreGamesButton", settings.moreGamesUrl},
        {"RateButton", settings.rateUrl + Application::identifier()},
        {"PrivacyButton", settings.privacyUrl},
        {"OtherAppButton", settings.cryptoAppUrl},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        ASSERT_TRUE(Click(c.button)) << c.button;
        expected.push_back(c.url);
    }
    // Compares the whole list, so the links must open in click order, once each, with nothing in
    // between.
    EXPECT_EQ(Application::openedUrls(), expected);
    // Checked before the quit button, to show that opening links does not ask to close.
    EXPECT_FALSE(Application::quitRequested());
    ASSERT_TRUE(Click("QuitButton"));
    EXPECT_TRUE(Application::quitRequested());
    EXPECT_TRUE(engine->QuitRequested());
}

}  // namespace
}  // namespace citydrive
