/*
 * Walks one player through a complete cash-out against the test backend: log in, receive points,
 * withdraw them in ETH to an email address, then read the result back. The same withdrawal is
 * checked from both sides, in the screens and stored preferences and in the server's balance and
 * withdrawal list. The steps build on each other, so a failed ASSERT ends the walk where later
 * steps would have nothing to read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PreferenceKeys.h"
#include "platform/engine/Transform.h"
#include "platform/store/Prefs.h"
#include "platform/ui/InputField.h"
#include "wallet/WalletFixture.h"

namespace citydrive {
namespace {

constexpr const char* kPlayer = "cash.out@example.com";
constexpr const char* kPayout = "cash.out+binance@example.com";

// A player who played every level cashes the points out against the
// reference backend, through the menu's screens.
class WalletRoadTest : public testing::WalletFixture {};

TEST_F(WalletRoadTest, AWholePlayIsWithdrawnAndShowsInTheHistory) {
    LogIn(kPlayer);
    // Granted before the menu opens, because the coin count is expected in Prefs as soon as
    // OpenMenu returns.
    server_->admin().Grant(kPlayer, 54900);  // the points of all 50 levels
    GameConfig::baseUrlIWithdraw = server_->WithdrawUrl();
    OpenMenu();
    ASSERT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), 54900);

    CashOut();
    ASSERT_TRUE(IsShown("CashOutPanel"));
    // 54,900 points at 0.0000002 dollars a point make 0.01098, shown with six decimals.
    EXPECT_EQ(TextOf("CashOutDollarText"), "0.010980");
    Click("CurrencyButton1");
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::kSymbol), "ETH");
    Type("PayoutEmailField", kPayout);
    Click("WithdrawButton");
    RunUntilAnswered();
    EXPECT_EQ(Toast(), "Withdraw Successfull!");
    ASSERT_TRUE(screens->Settle()) << screens->failure();

    EXPECT_EQ(Balance(kPlayer), 0);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), 0);
    const auto withdrawals = server_->admin().ListWithdrawals();
    ASSERT_EQ(withdrawals.size(), 1u);
    EXPECT_EQ(withdrawals[0].amountInOrb, 54900);
    EXPECT_EQ(withdrawals[0].symbol, "ETH");
    EXPECT_EQ(withdrawals[0].address, kPayout);
    EXPECT_EQ(withdrawals[0].status, "pending");

    Click("TransactionHistoryButton");
    RunUntilAnswered();
    Transform& rows = GameObject::Find("TransactionRows")->transform();
    ASSERT_EQ(rows.childCount(), 1);
    // The cells sit one level below the row, in its first child.
    Transform& cells = rows.GetChild(0).GetChild(0);
    std::vector<std::string> texts;
    for (int i = 0; i < cells.childCount(); ++i) {
        texts.push_back(cells.GetChild(i).gameObject().GetComponent<InputField>()->text);
    }
    // 0.01098 dollars at 2,300 dollars an ether, in whole wei.
    EXPECT_EQ(texts, (std::vector<std::string>{"4.773913043478e-06", "ETH", "BINANCE", kPayout,
                                               "pending"}));
}

}  // namespace
}  // namespace citydrive
