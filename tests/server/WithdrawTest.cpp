/*
 * Sends signed withdrawals to a test backend and checks what each leaves behind in the player's
 * balance, the transaction history and the admin's list. The fixture registers one player and
 * keeps the login token, with which its helper posts every body. A test first grants points
 * through the admin side, then withdraws and reads the outcome back through the API. Amounts
 * follow one path: points become dollars at 0.0000002 each, dollars become the currency at its
 * rate, and the result is cut to whole smallest units.
 */
#include <future>

#include "ServerTest.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

class WithdrawTest : public ServerTest {
  protected:
    // The base set-up has to run first, because the registration goes through the client it
    // prepares. The new player starts without points, so each test grants what it needs.
    void SetUp() override {
        ServerTest::SetUp();
        jwt = client->Register("jo@example.com");
    }
    Reply Withdraw(const Json& body) { return client->Post("/user/withdraw", body.dump(), jwt); }
    std::string jwt;
};

TEST_P(WithdrawTest, DebitsTheBalanceAndRecordsTheTransaction) {
    server->admin().Grant("jo@example.com", 80000);
    server->admin().SetRate("BTC", 25000);
    const Reply reply =
        Withdraw(client->WithdrawBody("pay.me@example.com", 50000, "BTC", clock.NowMs()));
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(client->Total(jwt), 30000);

    const Reply history = client->Get("/user/transactions", jwt);
    ASSERT_EQ(history.status, 200);
    const Json transactions = history.Json()["transactions"];
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(
        Keys(transactions[0]),
        (std::vector<std::string>{"_id", "userId", "amount", "to", "symbol", "status", "type",
                                  "market", "createdAt", "updatedAt", "gameId", "__v", "tx_hash"}));
    // 50,000 points are 0.01 dollars, which at the rate of 25,000 set above buy 0.0000004 BTC.
    // That is exactly 40 of the smallest units, so rounding down does not show here.
    EXPECT_DOUBLE_EQ(transactions[0]["amount"].get<double>(), 50000 * 0.0000002 / 25000);
    EXPECT_EQ(transactions[0]["to"], "pay.me@example.com");
    EXPECT_EQ(transactions[0]["status"], "pending");
    EXPECT_EQ(transactions[0]["market"], "BINANCE");

    const Json inbox = client->Get("/user/notifications", jwt).Json();
    EXPECT_EQ(inbox["data"][0]["subject"], "Withdrawal recorded");

    // Another player sees none of it.
    const std::string other = client->Register("other@example.com");
    EXPECT_TRUE(client->Get("/user/transactions", other).Json()["transactions"].empty());
}

TEST_P(WithdrawTest, ThePayoutIsKeptInTheCurrencysSmallestUnitRoundedDown) {
    server->admin().Grant("jo@example.com", 54900);
    const Reply reply =
        Withdraw(client->WithdrawBody("me@example.com", 54900, "BTC", clock.NowMs()));
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto withdrawals = server->admin().ListWithdrawals();
    ASSERT_EQ(withdrawals.size(), 1u);
    EXPECT_EQ(withdrawals[0].amountInOrb, 54900);
    EXPECT_EQ(withdrawals[0].payoutUnits, 25);  // 0.01098 dollars at 43,000: 25.53 satoshi
    EXPECT_EQ(withdrawals[0].decimals, 8);
    const Json transaction = client->Get("/user/transactions", jwt).Json()["transactions"][0];
    // The history shows the rounded payout, 25 units of 10^-8, and not the exact quotient of about
    // 0.0000002553.
    EXPECT_DOUBLE_EQ(transaction["amount"].get<double>(), 0.00000025);
}

TEST_P(WithdrawTest, APayoutOfNothingIsRefusedAndTakesNoPoints) {
    server->admin().Grant("jo@example.com", 50000);
    server->admin().AddCurrency("BIG", "Big", 0, 1, "", 1000);  // 0.01 dollars buy no whole unit
    const Reply reply =
        Withdraw(client->WithdrawBody("me@example.com", 50000, "BIG", clock.NowMs()));
    EXPECT_EQ(reply.status, 400) << reply.body;
    // The points must still be there: the refusal may not come after a debit that stays.
    EXPECT_EQ(client->Total(jwt), 50000);
    EXPECT_TRUE(server->admin().ListWithdrawals().empty());
}

TEST_P(WithdrawTest, RefusalsLeaveTheBalanceWhole) {
    server->admin().Grant("jo@example.com", 60000);
    server->admin().SetCurrencyActive("ETH", false);
    const std::int64_t now = clock.NowMs();
    // The address is replaced after signing, so the signature still belongs to the old address.
    Json tampered = client->WithdrawBody("me@example.com", 50000, "BTC", now);
    tampered["address"] = "thief@example.com";
    Json forged = client->WithdrawBody("me@example.com", 50000, "BTC", now);
    // This signature is a real one, but made for a body stamped one millisecond later. It has the
    // right form and fails only because it does not match this content.
    forged["signature"] =
        client->WithdrawBody("me@example.com", 50000, "BTC", now + 1)["signature"];
    // The balance of 60,000 covers the usual 50,000, so a case that asks for that amount cannot
    // fail for lack of points. The two amount cases sit one point outside the allowed range:
    // 49,999 is just under the minimum and 60,001 just over the balance.
    const struct {
        const char* name;
        Json body;
        int status;
    } cases[] = {
        {"below the minimum", client->WithdrawBody("me@example.com", 49999, "BTC", now), 400},
        {"more than the balance", client->WithdrawBody("me@example.com", 60001, "BTC", now), 400},
        {"inactive currency", client->WithdrawBody("me@example.com", 50000, "ETH", now), 400},
        {"unknown currency", client->WithdrawBody("me@example.com", 50000, "DOGE", now), 400},
        {"no currency chosen", client->WithdrawBody("me@example.com", 50000, "", now), 400},
        {"empty address", client->WithdrawBody("", 50000, "BTC", now), 400},
        {"address that is no e-mail",
         client->WithdrawBody("1BoatSLRHtKNngkdXEeobR76b53LETtpyT", 50000, "BTC", now), 400},
        {"address with a space", client->WithdrawBody("pay me@example.com", 50000, "BTC", now),
         400},
        {"address with a tab and a line break",
         client->WithdrawBody("me@example.com\t1\nforged@example.com", 50000, "BTC", now), 400},
        {"address changed after signing", tampered, 400},
        {"forged signature", forged, 400},
        {"timestamp ahead",
         client->WithdrawBody("me@example.com", 50000, "BTC", now + 10 * 60 * 1000), 400},
    };
    // The cases run one after another against the same player, so a debit by any of them would
    // show in the balance checked after the loop. Each refusal must also have a body that parses
    // as JSON.
    for (const auto& c : cases) {
        const Reply reply = Withdraw(c.body);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        EXPECT_NO_THROW(reply.Json()) << c.name;
    }
    EXPECT_EQ(client->Total(jwt), 60000);
    EXPECT_TRUE(client->Get("/user/transactions", jwt).Json()["transactions"].empty());
}

// A repeat is answered with 200, so a client that lost the first answer can send the same body
// again. The grant of 200,000 would cover a second debit, so the remaining 150,000 shows that the
// repeat was recognised and not merely unaffordable.
TEST_P(WithdrawTest, AReplayedWithdrawalIsAlreadyRecordedAndDebitsOnce) {
    server->admin().Grant("jo@example.com", 200000);
    const Json body = client->WithdrawBody("me@example.com", 50000, "BNB", clock.NowMs());
    ASSERT_EQ(Withdraw(body).status, 200);
    const Reply again = Withdraw(body);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.Json()["message"], "Already recorded");
    EXPECT_EQ(client->Total(jwt), 150000);
    EXPECT_EQ(client->Get("/user/transactions", jwt).Json()["transactions"].size(), 1u);
}

TEST_P(WithdrawTest, ConcurrentWithdrawalsNeverSpendTheSamePointsTwice) {
    server->admin().Grant("jo@example.com", 70000);
    std::vector<std::future<Reply>> requests;
    for (int i = 0; i < 12; ++i) {
        // Each body gets its own timestamp, which makes it a separate withdrawal. With equal
        // bodies the replay rule would answer the later ones with 200 and the balance rule would
        // not be tested. The lambda copies the body, since the loop variable is gone before the
        // request is sure to have run.
        const Json body = client->WithdrawBody("me@example.com", 50000, "BTC", clock.NowMs() + i);
        requests.push_back(std::async(std::launch::async, [this, body] { return Withdraw(body); }));
    }
    int accepted = 0;
    for (auto& request : requests) {
        const Reply reply = request.get();
        EXPECT_TRUE(reply.status == 200 || reply.status == 400) << reply.body;
        accepted += reply.status == 200 ? 1 : 0;
    }
    // 70,000 points pay for one withdrawal of 50,000 and leave 20,000, which is too little for
    // another, whatever order the twelve requests run in.
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(client->Total(jwt), 20000);
}

TEST_P(WithdrawTest, CompletedWithdrawalShowsItsHashAndStatus) {
    server->admin().Grant("jo@example.com", 50000);
    ASSERT_EQ(Withdraw(client->WithdrawBody("me@example.com", 50000, "BTC", clock.NowMs())).status,
              200);
    const auto withdrawals = server->admin().ListWithdrawals();
    ASSERT_EQ(withdrawals.size(), 1u);
    server->admin().CompleteWithdrawal(withdrawals[0].id, "0xabc");
    const Json transaction = client->Get("/user/transactions", jwt).Json()["transactions"][0];
    EXPECT_EQ(transaction["status"], "completed");
    EXPECT_EQ(transaction["tx_hash"], "0xabc");
    // Completing the withdrawal raises the version to 1. A second completion must throw, so a
    // recorded transfer hash cannot be replaced by another one.
    EXPECT_EQ(transaction["__v"], 1);
    EXPECT_THROW(server->admin().CompleteWithdrawal(withdrawals[0].id, "0xdef"),
                 std::invalid_argument);
}

TEST_P(WithdrawTest, CurrencyListNeedsNoLoginAndOffersActiveCurrencies) {
    server->admin().SetCurrencyActive("ETH", false);
    // No token is passed here. ETH was switched off before the request, so it must be missing from
    // both the list and the total count.
    const Reply reply = client->Get("/currencies/list?gameId=5");
    ASSERT_EQ(reply.status, 200) << reply.body;
    const Json answer = reply.Json();
    EXPECT_EQ(Keys(answer),
              (std::vector<std::string>{"code", "message", "currencies", "totalCount"}));
    EXPECT_EQ(Keys(answer["currencies"][0]),
              (std::vector<std::string>{"_id", "is_active", "name", "symbol", "decimal",
                                        "denominator", "image_url", "__v", "rate"}));
    std::vector<std::string> symbols;
    for (const auto& currency : answer["currencies"]) {
        symbols.push_back(currency["symbol"]);
    }
    EXPECT_EQ(symbols, (std::vector<std::string>{"BTC", "BNB"}));
    EXPECT_EQ(answer["totalCount"], 2);
    EXPECT_EQ(client->Get("/currencies/list?gameId=4").status, 400);
}

// Parameterised tests run only for the values they are instantiated with, so this line is what
// makes the cases above run.
CITYDRIVE_ON_EACH_STORE(WithdrawTest);

}  // namespace
}  // namespace citydrive::server::testing
