/*
 * Follows a press of the withdraw button through its checks, the signed request and what happens
 * after the answer. The fixture pins the clock, because the time is part of the signed text, and
 * records the account's loading and success events in one list so their order can be compared. A
 * parameterised suite covers the checks made before sending; the other tests read the request
 * bodies and the state left by success, failure and closing. OpenCashOut must come before the
 * inputs are typed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "backend/HmacSignature.h"
#include "backend/ServerCallbacksHandler.h"
#include "core/PreferenceKeys.h"
#include "platform/engine/UtcClock.h"
#include "platform/store/Prefs.h"
#include "wallet/WalletFixture.h"

namespace citydrive {
namespace {

using Keys = PreferenceKeys;
using nlohmann::ordered_json;

// Milliseconds, and the exact value expected in the request's timestamp and in its signed message.
constexpr std::int64_t kNow = 1767225600123;
// Two separate checks end in this toast: one for a missing dollar amount, before the loading
// events, and one for too few coins, after loading has been shown.
constexpr const char* kMinimumToast = "Minimum 0.01 USD required to withdraw";

class WithdrawRequestTest : public testing::WalletFixture {
  protected:
    void SetUp() override { PinUtcNowMillis(kNow); }
    // Passing nullopt lifts the pin, so the fixed time doesn't carry over into later tests in the
    // same process.
    void TearDown() override { PinUtcNowMillis(std::nullopt); }

    // The menu with the cash-out panel open on a backend total of `total`.
    void OpenCashOut(std::int32_t total) {
        UseStub(total);
        OpenMenu();
        // Has to follow OpenMenu, which sets account. Opening the panel afterwards adds no
        // entries: the success test finds just the three from the withdrawal.
        ListenToHooks();
        CashOut();
    }
    void ListenToHooks() {
        account->loadingEvent.AddListener([this] { hooks.push_back("shown"); });
        account->loadingEventUndo.AddListener([this] { hooks.push_back("hidden"); });
        account->WithdrawSuccessEvent.AddListener([this] { hooks.push_back("success"); });
    }
    // Presses the withdraw button and waits for every answer.
    void Withdraw() {
        Click("WithdrawButton");
        // Waits for the follow-up score post and the refresh as well as the withdrawal, so a test
        // can read the final state straight away.
        RunUntilAnswered();
    }

    // Entries are added in the order the events fire. A test that presses the button several times
    // clears it between presses.
    std::vector<std::string> hooks;
};

// One press of the withdraw button on a fresh menu.
struct CheckCase {
    const char* name;
    std::int32_t coins;
    const char* email;
    bool listAnswered;  // otherwise the panel never showed a dollar amount
    const char* toast;
    bool tinted;
    // Empty means the press was turned down before loading was shown; shown and hidden without
    // success means it was stopped later.
    std::vector<std::string> hooks;
    bool sent;
};

// GoogleTest finds this by argument type and prints the case's name in failure messages in place
// of the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class WithdrawChecksTest : public WithdrawRequestTest,
                           public ::testing::WithParamInterface<CheckCase> {};

TEST_P(WithdrawChecksTest, TheChecksComeInOrderAndOnlyAWholeMinimumIsSent) {
    const CheckCase& c = GetParam();
    UseStub(c.coins);
    // A failed list leaves the dollar text empty, which is how a balance of 60000 can still be
    // refused.
    Answer([&c](Answers& a) { a.currencyStatus = c.listAnswered ? 200 : 500; });
    OpenMenu();
    ListenToHooks();
    // Opens the panel directly. With 10 or 49999 coins the cash-out button would open the
    // below-minimum popup, and the withdraw button's own checks couldn't be reached.
    Panel().Show();
    RunUntilAnswered();
    Type("PayoutEmailField", c.email);
    Withdraw();

    EXPECT_EQ(Toast(), c.toast);
    EXPECT_EQ(hooks, c.hooks);
    const Color tint = Panel().emailText->backgroundColor;
    // Compares floats exactly, so the tint has to come from the same divisions by 255.
    EXPECT_EQ(tint.r == 212.0f / 255.0f && tint.g == 173.0f / 255.0f && tint.b == 173.0f / 255.0f &&
                  tint.a == 1.0f,
              c.tinted);
    EXPECT_EQ(RequestsTo("/user/withdraw").size(), c.sent ? 1u : 0u);
    EXPECT_TRUE(WithdrawButton().interactable) << "the player can press it again";
}

// Each case passes the checks before the one it is named for. The first has both no address and
// too few coins, so its toast shows which check comes first. 49999 coins are 0.0099998 dollars,
// which rounds to 0.010000 at six decimals, so the shortfall shows in the coin count and not in
// the rounded amount.
INSTANTIATE_TEST_SUITE_P(
    Cases, WithdrawChecksTest,
    ::testing::Values(
        CheckCase{"EmailFirst", 10, "", true, "Email Required", true, {}, false},
        CheckCase{
            "NoDollarAmount", 60000, "ann@example.com", false, kMinimumToast, false, {}, false},
        CheckCase{"OneCoinShort",
                  49999,
                  "ann@example.com",
                  true,
                  kMinimumToast,
                  false,
                  {"shown", "hidden"},
                  false},
        CheckCase{"TheMinimum",
                  50000,
                  "ann@example.com",
                  true,
                  "Withdraw Successfull!",
                  false,
                  {"shown", "success", "hidden"},
                  true}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Returns the keys in the order they were sent, which works because ordered_json keeps insertion
// order; the default json type would sort them by name.
std::vector<std::string> KeysOf(const ordered_json& body) {
    std::vector<std::string> keys;
    for (const auto& item : body.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

TEST_F(WithdrawRequestTest, TheSignedBodyCarriesTheWholeBalanceAndTheAddressAsTyped) {
    // Outer spaces, a plus, an ampersand and an equals sign: the address must be neither trimmed
    // nor escaped, in the body or in the signed text.
    const std::string address = " Ann+pay & co=1 @example.com ";
    OpenCashOut(54900);
    Click("CurrencyButton1");
    Type("PayoutEmailField", address);
    Withdraw();

    const auto withdrawals = RequestsTo("/user/withdraw");
    ASSERT_EQ(withdrawals.size(), 1u);
    const testing::RecordedRequest& request = withdrawals[0];
    EXPECT_EQ(request.Header("jwt"), "stub-token");
    EXPECT_EQ(request.Header("Expect"), "100-continue");
    const ordered_json body = ordered_json::parse(request.body);
    // Order is part of the check: the signature comes before the timestamp, although the timestamp
    // is covered by it.
    EXPECT_EQ(KeysOf(body),
              (std::vector<std::string>{"address", "amountInORB", "symbol", "market", "signature",
                                        "timestamp", "gameId", "message"}));
    // The signed text leaves out the signature and itself, keeps the fields in this order and ends
    // with an ampersand. Any change in order, spacing or that last character gives a different
    // signature.
    const std::string expected =
        "address=" + address +
        "&amountInORB=54900&symbol=ETH&market=BINANCE&timestamp=" + std::to_string(kNow) +
        "&gameId=5&";
    EXPECT_EQ(body["message"], expected);
    EXPECT_EQ(body["address"], address);
    EXPECT_EQ(body["amountInORB"], 54900);
    EXPECT_EQ(body["symbol"], "ETH");
    EXPECT_EQ(body["market"], "BINANCE");
    EXPECT_EQ(body["timestamp"], kNow);
    EXPECT_EQ(body["gameId"], 5);
    // The signature is taken over the message text, not over the JSON body.
    EXPECT_EQ(body["signature"], GetHMACBase64Text(expected));
}

TEST_F(WithdrawRequestTest, SuccessZeroesTheBalanceAndPostsTheWithdrawalScoreThenRefreshes) {
    OpenCashOut(54900);
    Type("PayoutEmailField", "ann@example.com");
    // The refresh after a success reads the backend's total again. Left at 54900, it would put the
    // old balance back after the game had zeroed it.
    Answer([](Answers& a) { a.total = 0; });
    Withdraw();

    EXPECT_EQ(Toast(), "Withdraw Successfull!");
    EXPECT_EQ(hooks, (std::vector<std::string>{"shown", "success", "hidden"}));
    EXPECT_FALSE(IsShown("CashOutPanel"));
    EXPECT_EQ(Prefs::GetInt(Keys::kNumCoins), 0);
    EXPECT_EQ(Prefs::GetString(Keys::kType), "") << "the follow-up post went through";
    EXPECT_EQ(ServerCallbacksHandler::lastScore, 0);

    std::vector<std::string> calls;
    for (const auto& request : Received()) {
        calls.push_back(request.method + " " + request.path);
    }
    // The first score request comes from opening the menu, the last from the refresh. The post
    // stands between the withdrawal and that refresh, so the total is read after the backend has
    // been told.
    EXPECT_EQ(calls, (std::vector<std::string>{"GET /user/scores", "GET /currencies/list",
                                               "POST /user/withdraw", "POST /user/scores",
                                               "GET /user/scores"}));
    // Index 1 because the list for this path also holds the menu's GET at index 0 and the refresh
    // at index 2.
    const ordered_json followUp = ordered_json::parse(RequestsTo("/user/scores")[1].body);
    EXPECT_EQ(followUp["score"], 0);
    EXPECT_EQ(followUp["type"], "withdraw_cash");
}

TEST_F(WithdrawRequestTest, WithNoCurrencyEverSelectedTheSymbolIsEmpty) {
    // Set before UseStub, which changes just the total, so the very first list the panel receives
    // is already empty.
    Answer([](Answers& a) {
        a.currencies = R"({"code":200,"message":"","currencies":[],"totalCount":0})";
    });
    OpenCashOut(60000);
    // A scene may show an amount before any currency answered.
    Panel().dollarText->text = "0.012000";
    Type("PayoutEmailField", "ann@example.com");
    Withdraw();

    const auto withdrawals = RequestsTo("/user/withdraw");
    ASSERT_EQ(withdrawals.size(), 1u);
    const ordered_json body = ordered_json::parse(withdrawals[0].body);
    EXPECT_EQ(body["symbol"], "");
    // The signed text keeps the symbol field with nothing after the equals sign; the field isn't
    // dropped.
    EXPECT_NE(body["message"].get<std::string>().find("&symbol=&market=BINANCE&"),
              std::string::npos);
}

TEST_F(WithdrawRequestTest, AFailedWithdrawalLeavesTheBalanceAndCanBeTriedAgain) {
    const struct {
        const char* name;
        int status;
        const char* body;
    } cases[] = {
        {"refused", 400, R"({"code":400,"message":"Insufficient balance"})"},
        {"server fault", 500, R"({"message":"down"})"},
        {"unreadable answer", 200, "[1,2]"},
    };
    // The panel is opened and the address typed once, so the later rounds also show that a failure
    // leaves the form ready for another press.
    OpenCashOut(54900);
    Type("PayoutEmailField", "ann@example.com");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second round would still hold the first round's events and the exact
        // comparison below would fail.
        hooks.clear();
        Answer([&c](Answers& a) {
            a.withdrawStatus = c.status;
            a.withdraw = c.body;
        });
        Withdraw();
        // The same toast for all three, including a 200 whose body is valid JSON but an array
        // where an object is expected.
        EXPECT_EQ(Toast(), "Withdraw failed!");
        EXPECT_EQ(hooks, (std::vector<std::string>{"shown", "hidden"}));
        EXPECT_EQ(Prefs::GetInt(Keys::kNumCoins), 54900);
        EXPECT_EQ(Prefs::GetString(Keys::kType), "");
        EXPECT_TRUE(IsShown("CashOutPanel"));
        EXPECT_TRUE(WithdrawButton().interactable);
    }
    // One request per press: a failure isn't retried without the player.
    EXPECT_EQ(RequestsTo("/user/withdraw").size(), 3u);
    EXPECT_EQ(RequestsTo("/user/scores").size(), 1u) << "only the refresh when the menu opened";
}

TEST_F(WithdrawRequestTest, ClosingThePanelEmptiesItsInputs) {
    OpenCashOut(54900);
    Withdraw();  // "Email Required": the controller has taken the panel's fields
    Type("PayoutEmailField", "bob@example.com");
    Click("CashOutCloseButton");
    EXPECT_FALSE(IsShown("CashOutPanel"));
    EXPECT_EQ(Panel().emailText->text, "");
    // The account handler holds references to the panel's inputs, so the close is checked from its
    // side too, along with the choice it keeps.
    EXPECT_EQ(account->amountText->text, "");
    EXPECT_EQ(account->adressText->text, "");
    EXPECT_EQ(account->userChoiceForWithdraw, "");
}

TEST_F(WithdrawRequestTest, TheCaptionsStayAfterACloseAndAWithdrawal) {
    // Read afresh on each call, since the point is to compare the captions at three moments: on
    // opening, after a close and after a withdrawal.
    const auto captions = [] {
        return std::vector<std::string>{TextOf("CashOutAmountCaption"),
                                        TextOf("CashOutAddressCaption")};
    };
    const std::vector<std::string> shown{"Your whole balance is withdrawn",
                                         "Payout e-mail at the market"};
    OpenCashOut(54900);
    EXPECT_EQ(captions(), shown);
    Click("CashOutCloseButton");
    CashOut();
    EXPECT_EQ(captions(), shown) << "after a close";
    Type("PayoutEmailField", "ann@example.com");
    Withdraw();
    // Stops here if the withdrawal failed, because the last comparison would then say nothing
    // about the state after a success.
    ASSERT_EQ(Toast(), "Withdraw Successfull!");
    Answer([](Answers& a) { a.total = 60000; });
    // The success left the balance at zero, and under 50000 the button would open the popup.
    // Setting the backend's total alone wouldn't help, as the button goes by the stored balance.
    Prefs::SetInt(Keys::kNumCoins, 60000);
    CashOut();
    EXPECT_EQ(captions(), shown) << "after a withdrawal";
}

}  // namespace
}  // namespace citydrive
