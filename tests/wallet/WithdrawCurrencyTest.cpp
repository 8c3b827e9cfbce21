#include <gtest/gtest.h>

#include <string>

#include "core/PreferenceKeys.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Image.h"
#include "wallet/WalletFixture.h"
#include "wallet/WithdrawPopUp.h"

namespace citydrive {
namespace {

using Keys = PreferenceKeys;

class WithdrawCurrencyTest : public testing::WalletFixture {};

TEST_F(WithdrawCurrencyTest, OpeningThePanelFetchesTheListWithoutALoginAndSelectsTheFirst) {
    UseStub(1234567);
    OpenMenu();
    CashOut();
    ASSERT_TRUE(IsShown("CashOutPanel"));

    const auto lists = RequestsTo("/currencies/list");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].method, "GET");
    EXPECT_EQ(lists[0].query, "gameId=5");
    // The game is logged in at this point, so a missing jwt header shows that the list request
    // leaves the token out, not that there was none to send.
    EXPECT_FALSE(lists[0].HasHeader("jwt"));
    EXPECT_TRUE(lists[0].body.empty());

    EXPECT_EQ(TextOf("CashOutCoinsText"), "1234567");
    EXPECT_EQ(TextOf("CashOutMarketText"), "BINANCE");
    // 1234567 / 50000 * 0.01 = 0.2469134, shown with six decimals.
    EXPECT_EQ(TextOf("CashOutDollarText"), "0.246913");
    // 0.2469134 / 25000 = 0.00000987654, which rounds to 0.000009877 at nine decimals.
    EXPECT_EQ(TextOf("CashOutCurrencyText"), "0.000009877");
    EXPECT_EQ(GameObject::Find("CurrencyIcon")->GetComponent<Image>()->sprite, "coin_btc");
    EXPECT_EQ(Prefs::GetString(Keys::kSymbol), "BTC");
    EXPECT_EQ(Prefs::GetString(Keys::kRateForSelectedCurrency), "25000");
    EXPECT_EQ(Prefs::GetString(Keys::kDenominatorForSelectedCurrency), "100000000");
    EXPECT_EQ(Panel().selectedSymbol, "BTC");
    EXPECT_EQ(Panel().allSupportedCurrencies.size(), 2u);
}

TEST_F(WithdrawCurrencyTest, ACurrencyButtonSelectsItsPositionAndOneOutsideTheListNothing) {
    UseStub(50000);
    OpenMenu();
    CashOut();
    Click("CurrencyButton1");
    EXPECT_EQ(GameObject::Find("CurrencyIcon")->GetComponent<Image>()->sprite, "coin_eth");
    EXPECT_EQ(Prefs::GetString(Keys::kSymbol), "ETH");
    EXPECT_EQ(Prefs::GetString(Keys::kRateForSelectedCurrency), "2500.5");
    // The denominator is stored as text in the shortest form, so 1e18 gains a plus sign while the
    // first entry's 100000000 stays written out.
    EXPECT_EQ(Prefs::GetString(Keys::kDenominatorForSelectedCurrency), "1e+18");
    EXPECT_EQ(TextOf("CashOutDollarText"), "0.010000");
    // 50000 coins are 0.01 dollars, and 0.01 / 2500.5 = 0.0000039992.
    EXPECT_EQ(TextOf("CashOutCurrencyText"), "0.000003999");

    // The list holds two: the third button selects nothing.
    Click("CurrencyButton2");
    EXPECT_EQ(Prefs::GetString(Keys::kSymbol), "ETH");
    // Called directly, as no button stands for a negative position. With the third button this
    // covers both ends of the index check.
    Panel().OnSelectedCurrencyClicked(-1);
    EXPECT_EQ(Panel().selectedSymbol, "ETH");
}

TEST_F(WithdrawCurrencyTest, BeforeTheFirstAnswerAButtonSelectsNothing) {
    UseStub(50000);
    OpenMenu();
    Click("CashOutButton");  // the list is asked for, not yet answered
    Click("CurrencyButton0");
    // Nothing is stored by the early click, and it isn't remembered either: when the answer comes,
    // the usual first entry is selected.
    EXPECT_EQ(Prefs::GetString(Keys::kSymbol), "");
    EXPECT_EQ(TextOf("CashOutDollarText"), "");
    RunUntilAnswered();
    EXPECT_EQ(Prefs::GetString(Keys::kSymbol), "BTC");
}

TEST_F(WithdrawCurrencyTest, AnUnknownSymbolKeepsTheIconButStoresTheSelectionAndUpdatesTheAmounts) {
    UseStub(5000000);
    // The second symbol is one the panel has no icon for. Its rate below one also makes the
    // currency amount larger than the dollar amount.
    Answer([](Answers& a) {
        a.currencies =
            R"({"code":200,"message":"","currencies":[)"
            R"({"_id":"1","is_active":true,"name":"Bitcoin","symbol":"BTC","decimal":8,"denominator":1e8,)"
            R"("image_url":"","__v":0,"rate":25000},)"
            R"({"_id":"9","is_active":true,"name":"Dogecoin","symbol":"DOGE","decimal":8,"denominator":1e8,)"
            R"("image_url":"","__v":0,"rate":0.0004}],"totalCount":2})";
    });
    OpenMenu();
    CashOut();
    Click("CurrencyButton1");
    // The icon is still the one set when the first entry was selected on opening. The preferences
    // and amounts below have moved on to the second entry.
    EXPECT_EQ(GameObject::Find("CurrencyIcon")->GetComponent<Image>()->sprite, "coin_btc");
    EXPECT_EQ(Prefs::GetString(Keys::kSymbol), "DOGE");
    EXPECT_EQ(Prefs::GetString(Keys::kRateForSelectedCurrency), "0.0004");
    EXPECT_EQ(TextOf("CashOutDollarText"), "1.000000");
    // 5000000 coins are 1 dollar, and 1 / 0.0004 = 2500. Thousands are grouped with a comma.
    EXPECT_EQ(TextOf("CashOutCurrencyText"), "2,500.000000000");
}

TEST_F(WithdrawCurrencyTest, ACurrencyWithoutAUsableRateShowsNoAmountAndKeepsWithdrawOff) {
    // The argument is a piece of JSON with its own leading comma, so an empty string leaves the
    // rate key out altogether.
    const auto list = [](const std::string& secondRate) {
        return R"({"code":200,"message":"","currencies":[)"
               R"({"_id":"1","is_active":true,"name":"Bitcoin","symbol":"BTC","rate":25000},)"
               R"({"_id":"2","is_active":true,"name":"Ethereum","symbol":"ETH")" +
               secondRate + "}]}";
    };
    UseStub(60000);
    OpenMenu();
    // Zero, absent, null and negative: each must be treated as no rate, with no division by it and
    // no negative amount shown.
    for (const char* rate : {R"(,"rate":0)", "", R"(,"rate":null)", R"(,"rate":-3)"}) {
        SCOPED_TRACE(rate);
        Answer([&](Answers& a) { a.currencies = list(rate); });
        CashOut();
        Click("CurrencyButton1");
        EXPECT_EQ(TextOf("CashOutCurrencyText"), "No rate for ETH");
        // The dollar amount depends on the coins alone, 60000 / 50000 * 0.01, so it stays visible
        // without a rate.
        EXPECT_EQ(TextOf("CashOutDollarText"), "0.012000");
        EXPECT_FALSE(WithdrawButton().interactable);

        Click("CurrencyButton0");
        EXPECT_EQ(TextOf("CashOutCurrencyText"), "0.000000480");
        EXPECT_TRUE(WithdrawButton().interactable) << "a currency with a rate turns it on again";
        // Goes back to the currency without a rate, so the panel closes with the withdraw button
        // off and the next round has to turn it on again.
        Click("CurrencyButton1");
        Click("CashOutCloseButton");
    }
}

TEST_F(WithdrawCurrencyTest, AnEmptyOrFailedListKeepsThePreviousSelection) {
    UseStub(50000);
    OpenMenu();
    CashOut();
    // The second entry is chosen on purpose: if a bad answer reset the selection to the first one,
    // the symbol would read BTC and the checks below would fail.
    Click("CurrencyButton1");
    Click("CashOutCloseButton");

    const struct {
        const char* name;
        int status;
        const char* body;
    } cases[] = {
        {"empty list", 200, R"({"code":200,"message":"","currencies":[],"totalCount":0})"},
        {"no list", 200, R"({"code":200,"message":""})"},
        {"server error", 500, R"({"message":"down"})"},
        {"unreadable", 200, "not json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer([&c](Answers& a) {
            a.currencyStatus = c.status;
            a.currencies = c.body;
        });
        CashOut();
        EXPECT_EQ(Prefs::GetString(Keys::kSymbol), "ETH");
        EXPECT_EQ(Prefs::GetString(Keys::kRateForSelectedCurrency), "2500.5");
        // Still 0.01 / 2500.5: the amount is worked out from the rate kept from the earlier list.
        EXPECT_EQ(TextOf("CashOutCurrencyText"), "0.000003999");
        Click("CashOutCloseButton");
    }
}

TEST_F(WithdrawCurrencyTest, TheCashOutButtonOpensTheBelowMinimumPanelUnderFiftyThousand) {
    // fill is coins / 50000, so 49999 gives 0.99998. It isn't capped above, where 75000 gives 1.5,
    // but a negative balance counts as zero in the bar and both texts.
    const struct {
        std::int32_t coins;
        bool cashOut;
        float fill;
        const char* progress;
        const char* total;
    } cases[] = {
        {0, false, 0.0f, "0/50000", "0"},
        {-200, false, 0.0f, "0/50000", "0"},
        {25000, false, 0.5f, "25000/50000", "25000"},
        {49999, false, 0.99998f, "49999/50000", "49999"},
        {50000, true, 1.0f, "50000/50000", "50000"},
        {75000, true, 1.5f, "75000/50000", "75000"},
    };
    UseStub(0);
    OpenMenu();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coins);
        // Sets the balance the button looks at without going through the backend, whose total
        // stays 0 throughout.
        Prefs::SetInt(Keys::kNumCoins, c.coins);
        Click("CashOutButton");
        EXPECT_EQ(IsShown("CashOutPanel"), c.cashOut);
        EXPECT_EQ(IsShown("WithdrawPopUpPanel"), !c.cashOut);
        // The popup opened again shows the progress of any balance.
        GameObject& popUp = FindObjectOfType<WithdrawPopUp>(true)->gameObject();
        // The popup works out its texts when it becomes active, so it is switched off and on. This
        // also covers the balances for which the button opened the other panel.
        popUp.SetActive(false);
        popUp.SetActive(true);
        EXPECT_FLOAT_EQ(WithdrawPopUp::Instance->amountFilledBar->fillAmount, c.fill);
        EXPECT_EQ(TextOf("WithdrawProgressText"), c.progress);
        EXPECT_EQ(TextOf("WithdrawTotalText"), c.total);
        popUp.SetActive(false);
        if (c.cashOut) {
            Click("CashOutCloseButton");
        }
        // The rounds that opened the cash-out panel have a list request under way. It is finished
        // here so that its answer doesn't arrive in the next round.
        RunUntilAnswered();
    }
}

}  // namespace
}  // namespace citydrive
