/*
 * Serves the wallet's backend routes from a local HTTP server and drives the main menu's widgets
 * by name. A test calls UseStub, then OpenMenu, then CashOut, and checks screen text, preferences
 * and recorded requests. The route handlers and the test body share one Answers object, so both
 * sides reach it through the same mutex. Answers are looked up when a request arrives, so a change
 * made through Answer applies from the next request on.
 */
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "account/UserLoginHandler.h"
#include "backend/ScoreBackendFixture.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "scenes/BuildScenes.h"
#include "support/StubServer.h"
#include "wallet/WithdrawCurrency.h"

namespace citydrive::testing {

// The main menu's wallet screens, against the reference backend or against
// a stand-in whose answers a test chooses and whose requests it reads.
class WalletFixture : public ScoreBackendFixture {
  protected:
    // The stand-in's answers; a test sets them before the calls it answers.
    struct Answers {
        // Status and body are set apart, so a test can pair a 500 with a readable body or a 200
        // with one that can't be parsed.
        int currencyStatus = 200;
        // The two entries differ in number format on purpose of coverage: the tests expect the
        // first denominator stored as 100000000 and the second as 1e+18, and the rates as 25000
        // and 2500.5.
        std::string currencies =
            R"({"code":200,"message":"Currencies","currencies":[)"
            R"({"_id":"1","is_active":true,"name":"Bitcoin","symbol":"BTC","decimal":8,)"
            R"("denominator":100000000,"image_url":"","__v":0,"rate":25000},)"
            R"({"_id":"2","is_active":true,"name":"Ethereum","symbol":"ETH","decimal":18,)"
            R"("denominator":1e18,"image_url":"","__v":0,"rate":2500.5}],"totalCount":2})";
        int withdrawStatus = 200;
        std::string withdraw =
            R"({"code":200,"message":"Withdrawal recorded","_id":"1","status":"pending"})";
        // Spliced into the GET /user/scores body as a bare number. Changing it has no effect on
        // the game until the game asks for the total again.
        std::int32_t total = 0;
        std::string transactions = R"({"code":200,"message":"Transactions","transactions":[]})";
    };

    // The scenes have to be registered before OpenMenu loads one of them.
    WalletFixture() { scenes::RegisterBuildScenes(); }

    // Starts the stand-in and points the game at it, logged in as a player
    // whose backend total is `total`.
    void UseStub(std::int32_t total) {
        // Touches the total alone, so a currency list or status chosen before UseStub stays in
        // force.
        Answer([total](Answers& a) { a.total = total; });
        // Shared body of the routes: each passes a pick function that turns the current answers
        // into a status and a text. Pick runs under the lock and returns copies, so a test
        // changing the answers at that moment can't leave a response half old and half new.
        auto answer = [this](const httplib::Request&, httplib::Response& res, auto pick) {
            std::lock_guard lock(mutex_);
            const auto [status, body] = pick(answers_);
            res.status = status;
            res.set_content(body, "application/json");
        };
        using Pair = std::pair<int, std::string>;
        // The routes are registered before Start, so no request can reach the server ahead of its
        // handler.
        stub.Routes().Get("/currencies/list", [answer](const httplib::Request& req,
                                                       httplib::Response& res) {
            answer(req, res, [](const Answers& a) { return Pair{a.currencyStatus, a.currencies}; });
        });
        stub.Routes().Post("/user/withdraw", [answer](const httplib::Request& req,
                                                      httplib::Response& res) {
            answer(req, res, [](const Answers& a) { return Pair{a.withdrawStatus, a.withdraw}; });
        });
        stub.Routes().Post("/user/scores",
                           [answer](const httplib::Request& req, httplib::Response& res) {
                               // Takes nothing from the answers: a posted score is accepted
                               // whatever the test has set.
                               answer(req, res, [](const Answers&) {
                                   return Pair{200, R"({"code":200,"message":"Score recorded"})"};
                               });
                           });
        stub.Routes().Get(
            "/user/scores", [answer](const httplib::Request& req, httplib::Response& res) {
                answer(req, res, [](const Answers& a) {
                    return Pair{200, R"({"code":200,"message":"Total score","score":)" +
                                         std::to_string(a.total) + "}"};
                });
            });
        stub.Routes().Get(
            "/user/transactions", [answer](const httplib::Request& req, httplib::Response& res) {
                answer(req, res, [](const Answers& a) { return Pair{200, a.transactions}; });
            });
        stub.Start();
        // The login is written straight to the preferences and the config, with no login request
        // that would show up in Received. This token comes back as the jwt header of a withdrawal.
        Prefs::SetString(PreferenceKeys::kIdToken, "stub-token");
        Prefs::SetInt(PreferenceKeys::kLoggedIn, 1);
        GameConfig::isLoggedIn = true;
        PointGameAt(stub.Url("/"));
        // The list has an address of its own, set apart from the base address. It ends in a
        // question mark because the query, gameId=5 in the tests, follows it directly.
        GameConfig::baseUrlIWithdraw = stub.Url("/currencies/list?");
    }

    // The stand-in's answers, changed under its lock.
    template <class Change>
    void Answer(Change change) {
        // The mutex isn't recursive, so the change passed in must not call Answer itself.
        std::lock_guard lock(mutex_);
        change(answers_);
    }

    // The main menu, settled: the controller has read the backend's total.
    void OpenMenu() {
        engine->LoadNow(scenes::kMainMenuScene);
        // One frame runs before the wait, which gives the scene's start-up code its turn to send
        // the request for the total.
        engine->RunFrame();
        RunUntilAnswered();
        account = UserLoginHandler::Instance.get();
        ASSERT_NE(account, nullptr);
    }

    // The cash-out button, and the currency list when the panel opens.
    void CashOut() {
        // Needs a balance of at least 50000 coins: below that the same button opens the
        // below-minimum popup and the cash-out panel stays closed.
        Click("CashOutButton");
        RunUntilAnswered();
    }

    // The ASSERT macros return from the function they stand in, so these helpers must return void,
    // and a failure here ends the helper but not the calling test.
    void Click(const std::string& name) {
        ASSERT_TRUE(screens->Click(name, 0)) << screens->failure();
    }
    void Type(const std::string& name, const std::string& text) {
        ASSERT_TRUE(screens->Type(name, text)) << screens->failure();
    }
    static bool IsShown(const std::string& name) { return ScreenDriver::IsShown(name); }
    static std::string TextOf(const std::string& name) { return ScreenDriver::TextOf(name); }
    // A hidden toast reads as an empty string, so text left over from an earlier toast isn't taken
    // for a current one.
    static std::string Toast() { return IsShown("Toast") ? TextOf("ToastText") : ""; }
    // Also has to find the panel while it is closed, since tests call Show on it and read its
    // fields after a close. The result is dereferenced at once, so the menu must be loaded first.
    static WithdrawCurrency& Panel() { return *FindObjectOfType<WithdrawCurrency>(true); }
    static Button& WithdrawButton() { return *Panel().cashOutbtn; }

    // Every request the stand-in answered, in the order they came.
    std::vector<RecordedRequest> Received() const { return stub.Requests(); }
    // The requests the stand-in answered to this path.
    std::vector<RecordedRequest> RequestsTo(const std::string& path) {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : Received()) {
            // The recorded path excludes the query, and the method isn't compared: GET and POST to
            // /user/scores land in one list, in order of arrival.
            if (request.path == path) {
                found.push_back(request);
            }
        }
        return found;
    }

    StubServer stub;
    // Null until OpenMenu fills it in. It doesn't own the handler, which belongs to
    // UserLoginHandler::Instance.
    UserLoginHandler* account = nullptr;

  private:
    // Guards answers_, which the server's handlers read while the test body may be changing it.
    std::mutex mutex_;
    Answers answers_;
};

}  // namespace citydrive::testing
