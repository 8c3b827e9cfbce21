/*
 * Clicks through the two screens of the main menu that sell vehicles and checks what they show and
 * store. Both use the same ownership keys and the same prices for the vehicles checked here, but
 * they differ in the money: vehicle selection checks the coin balance and records the cost for the
 * server, while the garage pays from local cash. Each test stores a balance, loads the menu, opens
 * a screen and then compares a one-line summary of what is visible. The chosen index of each
 * screen is static and outlives a menu reload.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuSceneFixture.h"
#include "backend/ServerCallbacksHandler.h"
#include "core/PreferenceKeys.h"
#include "game/Garage.h"
#include "game/VehicleSelectionN.h"
#include "platform/engine/SceneManager.h"
#include "platform/sdk/Screen.h"
#include "platform/store/Prefs.h"
#include "scenes/menu/MenuScreens.h"

namespace citydrive {
namespace {

// Index of the last vehicle, the place where paging wraps round in one screen and stops in the
// other.
constexpr int kLast = scenes::kMenuVehicleCount - 1;

// Which of the objects named prefix0..prefix4 are shown, as "0100".
std::string ShownOf(const char* prefix) {
    std::string out;
    for (int v = 0; v < scenes::kMenuVehicleCount; ++v) {
        // Find yields only active objects, so a null result means hidden.
        out += GameObject::Find(fmt::format("{}{}", prefix, v)) != nullptr ? '1' : '0';
    }
    return out;
}

class VehicleSelectionTest : public testing::MenuSceneFixture {
  protected:
    void Open(int coins = 0) {
        // Stored before the menu loads, so the balance is in place when the screen starts.
        Prefs::SetInt(PreferenceKeys::kNumCoins, coins);
        LoadMenu();
        OpenVehicleSelection();
    }
    // price text, buy/select/lock shown, model and card shown
    static std::string Screen() {
        // Vehicle 1 while locked reads "500 buy lock 01000 01000". Comparing the whole line also
        // catches a button or model that should have been hidden.
        return TextOf("VehiclePriceText") + (Shown("VehicleBuyButton") ? " buy" : "") +
               (Shown("VehicleSelectButton") ? " select" : "") +
               (Shown("VehicleLock") ? " lock" : "") + " " + ShownOf("VehicleModel") + " " +
               ShownOf("VehicleSpec");
    }
};

TEST_F(VehicleSelectionTest, StartOwnsVehicleZeroAndKeepsTheScreenAwake) {
    // Left at another vehicle on purpose, to show that opening the screen resets the static index.
    VehicleSelectionN::_index = 3;
    Open(700);
    EXPECT_EQ(VehicleSelectionN::_index, 0);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::Vehicle(0)), 1);
    EXPECT_EQ(Screen::sleepTimeout, Screen::kNeverSleep);
    EXPECT_EQ(TextOf("VehicleCoinsText"), "700");
    EXPECT_EQ(Screen(), "0 select 10000 10000");
}

TEST_F(VehicleSelectionTest, PagingWrapsAroundInBothDirections) {
    Open();
    ASSERT_TRUE(Click("VehicleLeftButton"));
    // One step left of vehicle 0 is the last one, and one step right from there is 0 again.
    EXPECT_EQ(VehicleSelectionN::_index, kLast);
    EXPECT_EQ(Screen(), "5000 buy lock 00001 00001");
    ASSERT_TRUE(Click("VehicleRightButton"));
    EXPECT_EQ(VehicleSelectionN::_index, 0);
    ASSERT_TRUE(Click("VehicleRightButton"));
    EXPECT_EQ(Screen(), "500 buy lock 01000 01000");
}

TEST_F(VehicleSelectionTest, PurchaseNeedsTheWholePriceAndReportsItWithoutTouchingTheBalance) {
    // The price of vehicle 1 is 500, so 500 and 499 lie on either side of the limit. A refused
    // case follows a successful one to show that nothing carries over.
    const struct {
        int coins;
        bool bought;
    } cases[] = {{500, true}, {499, false}, {10000, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coins);
        // All cases share one test and one store, so the purchase and the report of the previous
        // case have to be cleared first.
        Prefs::DeleteKey(PreferenceKeys::Vehicle(1));
        Prefs::DeleteKey(PreferenceKeys::kServer);
        ServerCallbacksHandler::lastScore = 0;
        Open(c.coins);
        ASSERT_TRUE(Click("VehicleRightButton"));
        ASSERT_TRUE(Click("VehicleBuyButton"));
        EXPECT_EQ(Prefs::GetInt(PreferenceKeys::Vehicle(1)), c.bought ? 1 : 0);
        EXPECT_EQ(Shown("VehicleBoughtPanel"), c.bought);
        EXPECT_EQ(Shown("NotEnoughCoinsPanel"), !c.bought);
        // The cost is recorded as a negative amount for the server. The coin balance itself stays
        // as it was, whether or not the purchase succeeds.
        EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kServer), c.bought ? -500 : 0);
        EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), c.coins);
        EXPECT_EQ(Screen(), c.bought ? "0 select 01000 01000" : "500 buy lock 01000 01000");
        ASSERT_TRUE(Click(c.bought ? "VehicleBoughtPanelOkButton" : "NotEnoughCoinsPanelOkButton"));
        EXPECT_FALSE(Shown("VehicleBoughtPanel"));
        EXPECT_FALSE(Shown("NotEnoughCoinsPanel"));
    }
}

TEST_F(VehicleSelectionTest, BuyOnAnOwnedVehicleChangesNothing) {
    Open(5000);
    auto* screen = GameObject::Find("VehicleSelectionPanel")->GetComponent<VehicleSelectionN>();
    // Called directly, because the buy button isn't shown for a vehicle that is already owned.
    screen->Buy();
    EXPECT_FALSE(Shown("VehicleBoughtPanel"));
    EXPECT_FALSE(Prefs::HasKey(PreferenceKeys::kServer));
    EXPECT_EQ(Screen(), "0 select 10000 10000");
}

TEST_F(VehicleSelectionTest, TwoPurchasesBeforeARefreshAreBothCheckedAgainstTheSameBalance) {
    Open(1000);
    // Vehicle 1 costs 500 and vehicle 2 costs 1000, together more than the 1000 coins. Both go
    // through because the first purchase leaves the stored balance alone.
    ASSERT_TRUE(Click("VehicleRightButton"));
    ASSERT_TRUE(Click("VehicleBuyButton"));  // 500
    ASSERT_TRUE(Click("VehicleBoughtPanelOkButton"));
    ASSERT_TRUE(Click("VehicleRightButton"));
    ASSERT_TRUE(Click("VehicleBuyButton"));  // 1000, still affordable locally
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::Vehicle(1)), 1);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::Vehicle(2)), 1);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), 1000);
}

TEST_F(VehicleSelectionTest, SelectOpensTheLevelListAndBackKeepsALockedChoice) {
    Open();
    ASSERT_TRUE(Click("VehicleSelectButton"));
    EXPECT_TRUE(Shown("LevelSelectionPanel"));
    EXPECT_FALSE(Shown("VehicleSelectionPanel"));

    // Loads the menu afresh, as the first half ended on the level list.
    LoadMenu();
    OpenVehicleSelection();
    ASSERT_TRUE(Click("VehicleRightButton"));
    ASSERT_TRUE(Click("VehicleRightButton"));
    ASSERT_TRUE(Click("VehicleBackButton"));
    // The scene change needs a frame to take effect before the active scene is read.
    engine->RunFrame();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Mainmenu");
    // Going back keeps the vehicle last looked at, although it was never bought.
    EXPECT_EQ(VehicleSelectionN::_index, 2);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::Vehicle(2)), 0);
}

class GarageTest : public testing::MenuSceneFixture {
  protected:
    void Open(int cash = 0) {
        // The garage reads its own cash key, not the coin balance of the vehicle selection.
        Prefs::SetInt(PreferenceKeys::kTotalCash, cash);
        LoadMenu();
        ASSERT_TRUE(Click("GarageButton"));
        engine->RunFrame();
    }
    // Appended piece by piece: a text put before a temporary string trips a
    // false -Wrestrict in GCC 12 at -O3.
    static std::string Screen() {
        // The quotes make a blank price visible: an owned vehicle has a single space there, which
        // gives "' ' select 10000".
        std::string screen = "'";
        screen += TextOf("GaragePriceText");
        screen += "'";
        screen += Shown("GarageBuyButton") ? " buy" : "";
        screen += Shown("GarageSelectButton") ? " select" : "";
        screen += " ";
        screen += ShownOf("GarageVehicle");
        return screen;
    }
};

TEST_F(GarageTest, StartOwnsVehicleZeroAndShowsTheLocalCash) {
    // Another vehicle than 0, so that the reset on opening can be seen.
    Garage::_index = 2;
    Open(300);
    EXPECT_EQ(Garage::_index, 0);
    EXPECT_EQ(Screen::targetFrameRate, 0);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::Vehicle(0)), 1);
    EXPECT_EQ(TextOf("GarageCashText"), "300");
    EXPECT_EQ(Screen(), "' ' select 10000");
}

TEST_F(GarageTest, PagingStopsAtBothEnds) {
    Open();
    ASSERT_TRUE(Click("GaragePreviousButton"));
    EXPECT_EQ(Garage::_index, 0);
    // Seven clicks where four reach the end, so the last three have to leave the index alone.
    for (int i = 0; i < scenes::kMenuVehicleCount + 2; ++i) {
        ASSERT_TRUE(Click("GarageNextButton"));
    }
    EXPECT_EQ(Garage::_index, kLast);
    EXPECT_EQ(Screen(), "'5000' buy 00001");
}

TEST_F(GarageTest, PurchasePaysFromTheLocalCashAndPostsNothing) {
    // Exactly enough leaves 0, one too few changes nothing, and 1200 leaves 700.
    const struct {
        int cash;
        bool bought;
        int cashAfter;
    } cases[] = {{500, true, 0}, {499, false, 499}, {1200, true, 700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cash);
        // Makes vehicle 1 unowned again, since the previous case may have bought it.
        Prefs::DeleteKey(PreferenceKeys::Vehicle(1));
        Open(c.cash);
        ASSERT_TRUE(Click("GarageNextButton"));
        ASSERT_TRUE(Click("GarageBuyButton"));
        EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kTotalCash), c.cashAfter);
        EXPECT_EQ(Prefs::GetInt(PreferenceKeys::Vehicle(1)), c.bought ? 1 : 0);
        EXPECT_EQ(Shown("GarageBoughtPanel"), c.bought);
        EXPECT_EQ(Shown("GarageNotEnoughCashPanel"), !c.bought);
        EXPECT_EQ(TextOf("GarageCashText"), std::to_string(c.cashAfter));
        // No record for the server and no posted score: the purchase stays on the device.
        EXPECT_FALSE(Prefs::HasKey(PreferenceKeys::kServer));
        EXPECT_EQ(ServerCallbacksHandler::lastScore, 0);
    }
}

TEST_F(GarageTest, SelectShowsTheSelectedPanelAndDelayMenuShowsItAfterThreeSeconds) {
    Open();
    ASSERT_TRUE(Click("GarageSelectButton"));
    EXPECT_TRUE(Shown("GarageSelectedPanel"));

    // A fresh menu hides the panel that the select button has just opened.
    LoadMenu();
    ASSERT_TRUE(Click("GarageButton"));
    engine->RunFrame();
    auto* garage = GameObject::Find("GaragePanel")->GetComponent<Garage>();
    // DelayMenu only supplies the coroutine, and StartCoroutine sets it running. The panel is
    // looked for at 2.9 s and again at 3.1 s.
    garage->StartCoroutine(garage->DelayMenu());
    engine->RunFor(2.9);
    EXPECT_FALSE(Shown("GarageSelectedPanel"));
    engine->RunFor(0.2);
    EXPECT_TRUE(Shown("GarageSelectedPanel"));
}

TEST_F(GarageTest, BothBackControlsReachTheMainMenu) {
    // Each control starts from a newly opened garage, since the one before has already left it.
    for (const char* back : {"GarageBackButton", "GarageMainMenuButton"}) {
        SCOPED_TRACE(back);
        Open();
        ASSERT_TRUE(Click(back));
        engine->RunFrame();
        EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), scenes::kMainMenuScene);
        EXPECT_TRUE(Shown("MainMenuPanel"));
        EXPECT_FALSE(Shown("GaragePanel"));
    }
}

}  // namespace
}  // namespace citydrive
