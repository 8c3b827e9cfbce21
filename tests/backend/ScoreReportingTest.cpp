/*
 * Runs the game's score reporting against the embedded backend or a stub and checks what is
 * posted, what stays in the outbox and what the balance becomes. With an account signed in, a
 * post's signed body is kept in ScoreOutbox until an answer settles it, while the pending score
 * sits in Prefs. Posting only starts a request; RunUntilAnswered moves frames on until the network
 * is idle, so results are read after it. The level, the clock pin and the base URL are global:
 * tests set them before posting and release the pin afterwards.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScoreBackendFixture.h"
#include "account/FieldText.h"
#include "backend/BackendClock.h"
#include "backend/HmacSignature.h"
#include "backend/LevelInPlay.h"
#include "backend/ScoreOutbox.h"
#include "backend/ScoreRequest.h"
#include "backend/ServerCallbacksHandler.h"
#include "game/Gameplay.h"
#include "game/LevelSelection.h"
#include "game/LoadingAds.h"
#include "game/Player.h"
#include "platform/engine/UtcClock.h"
#include "platform/sdk/AdsManager.h"
#include "platform/sdk/VehicleController.h"
#include "platform/store/PreferenceStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "scenes/BuildScenes.h"
#include "scenes/LoadingAdsWiring.h"
#include "support/LogCapture.h"
#include "support/StubServer.h"

namespace citydrive {
namespace {

using nlohmann::ordered_json;

constexpr const char* kAlice = "alice@example.com";

// Finds an object by name anywhere in the loaded scenes, shown or not.
GameObject* FindAnywhere(const std::string& name) {
    // Walks each scene depth first with a stack of its own. Where several objects share the name,
    // the first one met is returned; where none has it, null.
    for (Scene* scene : Engine::Current().loadedScenes()) {
        for (const auto& root : scene->roots()) {
            std::vector<GameObject*> open{root.get()};
            while (!open.empty()) {
                GameObject* at = open.back();
                open.pop_back();
                if (at->name() == name) {
                    return at;
                }
                for (int i = 0; i < at->transform().childCount(); ++i) {
                    open.push_back(&at->transform().GetChild(i).gameObject());
                }
            }
        }
    }
    return nullptr;
}

class ScoreReportingTest : public testing::ScoreBackendFixture {
  protected:
    // A backend stand-in that answers every score post with one shape.
    void StartStub(int status, std::string body) {
        // The handler copies status and body because it runs after StartStub has returned, when
        // references to them would dangle.
        stub_.Routes().Post("/user/scores",
                            [status, body](const httplib::Request&, httplib::Response& res) {
                                res.status = status;
                                res.set_content(body, "application/json");
                            });
        // The total is 123456 whatever was posted, so a refresh from the stub can be told from a
        // total worked out locally.
        stub_.Routes().Get("/user/scores", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"code":200,"message":"Total score","score":123456})",
                            "application/json");
        });
        stub_.Start();
    }
    std::string StubBase() const { return stub_.Url("/"); }

    // Creates the reporter on first use and runs a frame so that it has started. PointGameAt
    // reaches only components that already exist, so the current address is applied again here for
    // one that was just made.
    ServerCallbacksHandler& Reporter() {
        if (!ServerCallbacksHandler::server) {
            GameObject::Create("ScoreReporter").AddComponent<ServerCallbacksHandler>();
            engine->RunFrame();
        }
        PointGameAt(GameConfig::baseUrl);
        return *ServerCallbacksHandler::server.get();
    }
    // Works like Reporter. Enabling the controller also starts a total refresh and sends what the
    // account has waiting, so a test that needs a quiet start follows this with RunUntilAnswered.
    UserLoginHandler& Account() {
        if (!UserLoginHandler::Instance) {
            GameObject::Create("AccountController").AddComponent<UserLoginHandler>();
            engine->RunFrame();
        }
        PointGameAt(GameConfig::baseUrl);
        return *UserLoginHandler::Instance.get();
    }
    // Returns before the answer is in. Until frames run, currentRequest and the outbox can be
    // examined as the post left them.
    void PostFromReporter(int points) {
        Reporter().SetGameServerPoints(points);
        Reporter().PostMyNewScoreToServer();
    }
    // The level scene, playing level `level`, with the loading panel that
    // reports it.
    GameObject& LoadLevel(int level) {
        // The number is set before the load, so that the scene starts on that level.
        LevelSelection::LevelNo = level;
        scenes::RegisterBuildScenes();
        engine->LoadNow(scenes::kLevelScene);
        engine->RunFrame();
        // Gives the current address to a reporter or account controller that the load may have
        // created.
        PointGameAt(GameConfig::baseUrl);
        GameObject* loading = FindAnywhere("LoadingPanel");
        EXPECT_NE(loading, nullptr);
        return *loading;
    }

    // The process ends and starts again on the same device folder: the store
    // is closed and every static starts afresh.
    void RestartProcess(const std::filesystem::path& device) {
        // The engine goes first, while the store is still open for its objects, and the statics
        // are reset after both. The screen driver is bound to an engine, so it is made anew as
        // well. The servers of the test live on, and callers set the address again with
        // StartBackend or PointGameAt.
        engine.reset();
        PreferenceStore::CloseCurrent();
        StaticReset::RunAll();
        ConnectGameServices();
        engine = std::make_unique<Engine>();
        ConnectPlatformServices(*engine);
        PaceFramesByNetwork(*engine);
        screens = std::make_unique<ScreenDriver>(*engine, NetworkIdle);
        PreferenceStore::Open(device);
    }

    // Level 0's 100 points, kept: the backend is stopped and stays so.
    void KeepALevelBodyWhileTheBackendIsDown() {
        StopBackend();
        LevelInPlay::level = 0;
        PostFromReporter(100);
        RunUntilAnswered();
        ASSERT_EQ(ScoreOutbox::Entries().size(), 1u);
    }

    // The score posts the stub received, without the total refreshes.
    std::vector<testing::RecordedRequest> Posts() const {
        std::vector<testing::RecordedRequest> posts;
        for (const auto& request : stub_.Requests()) {
            if (request.method == "POST") {
                posts.push_back(request);
            }
        }
        return posts;
    }

    testing::StubServer stub_;
};

TEST_F(ScoreReportingTest, LabelsAndTheSignedBodyOfBothReporterPosts) {
    LogIn(kAlice);
    StartStub(200, R"({"code":200,"message":"Score recorded"})");
    PointGameAt(StubBase());
    // A fixed clock makes the timestamp, and with it the signed text, predictable.
    PinUtcNowMillis(1700000000123);

    GameObject& loading = LoadLevel(3);
    // Set after LoadLevel, because a newly created reporter puts gameScore back to 0.
    ServerCallbacksHandler::gameScore = 300;
    // Showing the panel is what posts the level's points; no post is called for by hand.
    loading.SetActive(true);
    RunUntilAnswered();
    loading.SetActive(false);
    engine->LoadNow(scenes::kMainMenuScene);
    engine->RunFrame();
    // The second post is made from the menu with a negative amount, and gets a purchase label in
    // place of a level's.
    PostFromReporter(-500);
    RunUntilAnswered();
    PinUtcNowMillis(std::nullopt);

    // The menu's account controller also refreshes the total; only the posts count here.
    const auto requests = Posts();
    ASSERT_EQ(requests.size(), 2u);
    const struct {
        int score;
        std::string type;
    } expected[] = {{300, "lvl3"}, {-500, "CarPurchased amount: -500"}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].type);
        const ordered_json body = ordered_json::parse(requests[i].body);
        std::vector<std::string> keys;
        for (const auto& item : body.items()) {
            keys.push_back(item.key());
        }
        // The order of the keys counts too. ordered_json keeps them as they were received, where
        // plain json would sort them by name.
        EXPECT_EQ(keys, (std::vector<std::string>{"score", "type", "signature", "timestamp",
                                                  "gameId", "message"}));
        // For the first post this gives "score=300&type=lvl3&timestamp=1700000000123&gameId=5&".
        // The closing ampersand is part of the text, and the signature is made over exactly these
        // characters.
        const std::string text = "score=" + std::to_string(expected[i].score) +
                                 "&type=" + expected[i].type + "&timestamp=1700000000123&gameId=5&";
        EXPECT_EQ(body["score"], expected[i].score);
        EXPECT_EQ(body["type"], expected[i].type);
        EXPECT_EQ(body["timestamp"], 1700000000123);
        EXPECT_EQ(body["gameId"], 5);
        EXPECT_EQ(body["message"], text);
        EXPECT_EQ(body["signature"], GetHMACBase64Text(text));
        EXPECT_EQ(requests[i].Header("jwt"), Prefs::GetString(PreferenceKeys::kIdToken));
        EXPECT_EQ(requests[i].Header("Expect"), "100-continue");
    }
    EXPECT_TRUE(ServerCallbacksHandler::server->currentRequest.ignoreHttpErrors);
    EXPECT_TRUE(ServerCallbacksHandler::server->currentRequest.useHttpContinue);
}

TEST_F(ScoreReportingTest, LoadingPanelWithoutALevelControllerShowsAdsAndPostsNothing) {
    GameObject::Create("AdsManager").AddComponent<AdsManager>();
    GameObject& panel = GameObject::Create("LoadingPanel");
    // The panel is inactive while the component is attached, so it is first enabled by
    // SetActive(true) below, after the score is set.
    panel.SetActive(false);
    AttachLoadingAds(panel);
    Reporter();
    ServerCallbacksHandler::gameScore = 200;
    panel.SetActive(true);
    engine->RunFrame();
    panel.SetActive(false);
    EXPECT_EQ(AdsManager::calls(), (std::vector<std::string>{"ShowInterstitial", "ShowTopBanner",
                                                             "ShowTopBanner", "HideBanners"}));
    // An idle client shows that no request is under way, and the missing key shows that no pending
    // score was stored either.
    EXPECT_TRUE(HttpClient::Shared().Idle());
    EXPECT_FALSE(Prefs::HasKey(PreferenceKeys::kServer));
}

TEST_F(ScoreReportingTest, OneReporterSurvivesAndEachNewOneRestartsTheLevelPoints) {
    ServerCallbacksHandler& first = Reporter();
    ServerCallbacksHandler::gameScore = 700;
    GameObject::Create("SecondReporter").AddComponent<ServerCallbacksHandler>();
    engine->RunFrame();
    // The newcomer resets the points although it then gives way: server still leads to the first
    // reporter and the second object is gone.
    EXPECT_EQ(ServerCallbacksHandler::gameScore, 0);
    EXPECT_EQ(ServerCallbacksHandler::server.get(), &first);
    EXPECT_EQ(GameObject::Find("SecondReporter"), nullptr);
}

TEST_F(ScoreReportingTest, AcceptedReporterPostClearsThePendingScoreButNotTheBalance) {
    LogIn(kAlice);
    server_->admin().Grant(kAlice, 1000);
    Prefs::SetInt(PreferenceKeys::kNumCoins, 42);
    PostFromReporter(-500);
    // Both the pending score and the kept body exist before any frame has run. The answer then
    // clears the two together.
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kServer), -500);
    EXPECT_EQ(ScoreOutbox::Entries().size(), 1u);
    RunUntilAnswered();
    EXPECT_EQ(Balance(kAlice), 500);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kServer), 0);
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::kType), "");
    EXPECT_EQ(ServerCallbacksHandler::lastScore, 0);
    // 42 is not the backend's balance, so a post that also overwrote the local coins would show
    // here.
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), 42);
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
}

// A refusal, an unreadable answer and no answer at all each leave the points
// pending; the next post delivers them, and a repeat is recorded only once.
TEST_F(ScoreReportingTest, FailedReporterPostKeepsThePointsUntilALaterPostDeliversThemOnce) {
    const struct {
        const char* shape;
        int status;
        const char* body;
    } shapes[] = {
        {"error status with JSON", 500, R"({"code":500,"message":"down"})"},
        {"answer not JSON", 200, "<html>proxy</html>"},
        {"no answer", 0, ""},
    };
    // Each round takes 1500: the 1000 that first failed and the 500 of the later post. The balance
    // goes from 10000 to 8500, 7000 and 5500, and a body credited twice would leave it lower.
    int expectedBalance = 10000;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.shape);
        LogIn(kAlice);
        // The grant is made in the first round alone; the others go on with what is left.
        if (&shape == &shapes[0]) {
            server_->admin().Grant(kAlice, expectedBalance);
        }
        testing::StubServer failing;
        failing.Routes().Post("/user/scores", [&](const httplib::Request&, httplib::Response& res) {
            res.status = shape.status;
            res.set_content(shape.body, "application/json");
        });
        failing.Start();
        // The address is taken while the stub still runs, so that the third shape can post to a
        // port that has just closed.
        const std::string failingBase = failing.Url("/");
        if (shape.status == 0) {
            failing.Stop();  // nothing listens there any more
        }
        PointGameAt(failingBase);
        PostFromReporter(-1000);
        RunUntilAnswered();
        EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kServer), -1000);
        EXPECT_EQ(ServerCallbacksHandler::lastScore, -1000);
        // A count of one also shows that the bodies of earlier rounds are gone.
        ASSERT_EQ(ScoreOutbox::Entries().size(), 1u);

        PointGameAt(server_->BaseUrl());
        PostFromReporter(-500);
        RunUntilAnswered();
        expectedBalance -= 1500;
        EXPECT_EQ(Balance(kAlice), expectedBalance);
        EXPECT_TRUE(ScoreOutbox::Entries().empty());
        EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kServer), 0);
    }
}

TEST_F(ScoreReportingTest, ARepeatedBodyIsAnsweredAsRecordedAndLeavesTheOutbox) {
    LogIn(kAlice);
    server_->admin().Grant(kAlice, 1000);
    PostFromReporter(-500);
    // Copied through its text while the request is still under way, so the copy stays the same
    // whatever happens to currentRequest later.
    const ordered_json body =
        ordered_json::parse(ServerCallbacksHandler::server->currentRequest.body->dump());
    RunUntilAnswered();
    // Puts an accepted body back, as if its answer had been lost. Recorded twice it would take the
    // balance from 500 to 0; it must stay at 500 and the entry must still go.
    ScoreOutbox::Add(body);
    ScoreRequest::ResendKept();
    RunUntilAnswered();
    EXPECT_EQ(Balance(kAlice), 500);
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
}

TEST_F(ScoreReportingTest, KeptBodiesTravelOnlyWithTheirOwnAccountsToken) {
    LogIn(kAlice);
    server_->admin().Grant(kAlice, 1000);
    StopBackend();
    PostFromReporter(-500);
    RunUntilAnswered();
    StartBackend();
    LogIn("bob@example.com");
    Account();  // enabling sends what bob has waiting: nothing
    RunUntilAnswered();
    EXPECT_EQ(Balance("bob@example.com"), 0);
    // The token in use was bob's, so alice's body neither went out nor left the outbox.
    EXPECT_EQ(ScoreOutbox::Entries().size(), 1u);

    LogIn(kAlice);
    // LogIn stores a login but sends nothing that was kept, so the resend is asked for by hand.
    ScoreRequest::ResendKept();
    RunUntilAnswered();
    EXPECT_EQ(Balance(kAlice), 500);
    EXPECT_EQ(Balance("bob@example.com"), 0);
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
}

TEST_F(ScoreReportingTest, APostWithNoAccountIsSentOnceAndNotKept) {
    StartStub(401, R"({"code":401,"message":"Unauthorized"})");
    PointGameAt(StubBase());
    PostFromReporter(300);
    RunUntilAnswered();
    ASSERT_EQ(stub_.Requests().size(), 1u);
    EXPECT_EQ(stub_.Requests()[0].Header("jwt"), "");
    // With no account there is no token that could carry the body later, so nothing is kept. The
    // pending score in Prefs is set all the same.
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kServer), 300);
}

TEST_F(ScoreReportingTest, PostScoreToServerAddsLocallyPostsAndRefreshesTheTotal) {
    LogIn(kAlice);
    server_->admin().Grant(kAlice, 1000);
    // The controller refreshes the total when it is enabled; that answer
    // must be in before the local total is set, or it could land between.
    Account();
    RunUntilAnswered();
    Prefs::SetInt(PreferenceKeys::kNumCoins, 100);
    testing::LogCapture log;
    Account().PostScoreToServer(300, "lvl0");
    // The 300 are added at once to the local 100. The refresh after the post then replaces the 400
    // with the backend's own 1000 + 300 = 1300, so the two steps can be told apart.
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), 400);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kServer), 300);
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::kType), "lvl0");
    RunUntilAnswered();
    EXPECT_TRUE(log.Contains("Score to post: 300"));
    EXPECT_EQ(Balance(kAlice), 1300);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), 1300);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kServer), 0);
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::kType), "");
    // The token is a credential and must not appear in the log.
    EXPECT_FALSE(log.Contains(Prefs::GetString(PreferenceKeys::kIdToken)));
}

TEST_F(ScoreReportingTest, RefusedAccountPostIsRepeatedAFewTimesWithTheSameBodyThenWaits) {
    LogIn(kAlice);
    StartStub(500, R"({"code":500,"message":"down"})");
    PointGameAt(StubBase());
    Prefs::SetInt(PreferenceKeys::kServer, 0);
    Prefs::SetString(PreferenceKeys::kType, "withdraw_cash");
    Account().PostScoresLevels();
    // Pauses of 2, 4 and 8 s of game time; well past them nothing more is sent.
    for (int i = 0; i < 40; ++i) {
        RunUntilAnswered();
        engine->RunFor(1.0);
    }
    const auto requests = Posts();
    // The first try and three repeats, one after each pause.
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) {
        // An equal body has the same timestamp and signature, by which the backend can tell a
        // repeat from a new score.
        EXPECT_EQ(request.body, requests[0].body);
    }
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::kType), "withdraw_cash");
    EXPECT_EQ(ScoreOutbox::Entries().size(), 1u);
}

TEST_F(ScoreReportingTest, TotalRefreshStoresTheAnswerAndKeepsTheBalanceOnFailure) {
    LogIn(kAlice);
    StartStub(200, "{}");
    PointGameAt(StubBase());
    Account().GetUpdatedScore();
    RunUntilAnswered();
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), 123456);
    // The reporter's score post sets this flag to true; the total's request leaves it off.
    EXPECT_FALSE(Account().currentRequest.ignoreHttpErrors);
    EXPECT_EQ(Account().currentRequest.uri, StubBase() + "user/scores?gameId=5");

    StopBackend();
    // The embedded backend is stopped, so its address gives no answer and the total read before
    // has to stay.
    PointGameAt(server_->BaseUrl());
    Account().GetUpdatedScore();
    RunUntilAnswered();
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), 123456);
}

TEST_F(ScoreReportingTest, ATotalAskedForWhileAPostIsOnItsWayIsReadAfterItsAnswer) {
    LogIn(kAlice);
    // The refresh that enabling starts goes to the embedded backend and is answered here, so it
    // cannot reach the stub and be counted in totalsRead.
    Account();
    RunUntilAnswered();
    // A post the backend takes its time over; the total counts what it answered.
    std::atomic<int> answered{0};
    std::atomic<int> totalsRead{0};
    stub_.Routes().Post(
        "/user/scores", [&answered](const httplib::Request&, httplib::Response& res) {
            // Keeps the post open long enough for a total asked for at the same time to overtake
            // it, if nothing held that back.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++answered;
            res.set_content(R"({"code":200,"message":"Score recorded"})", "application/json");
        });
    stub_.Routes().Get("/user/scores", [&](const httplib::Request&, httplib::Response& res) {
        // The total is 700 for each post answered so far. A read that overtook the post would
        // store 0 coins, so 700 shows that it waited.
        ++totalsRead;
        res.set_content(fmt::format(R"({{"code":200,"message":"Total score","score":{}}})",
                                    700 * answered.load()),
                        "application/json");
    });
    stub_.Start();
    PointGameAt(StubBase());
    PostFromReporter(700);
    Account().GetUpdatedScore();
    RunUntilAnswered();
    // A refresh that was put off until the post's answer gets time to start here, and the wait
    // after it takes in its answer.
    engine->RunFor(0.5);
    RunUntilAnswered();
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kNumCoins), 700);
    EXPECT_EQ(totalsRead, 1);

    // A logout before the post is answered leaves the total to the next login.
    PostFromReporter(700);
    Account().GetUpdatedScore();
    // The flag drops while the post is on its way. The post is still answered, which makes
    // answered 2, but the refresh that waited for it is not sent.
    GameConfig::isLoggedIn = false;
    RunUntilAnswered();
    engine->RunFor(0.5);
    RunUntilAnswered();
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(totalsRead, 1) << "no refresh without a login";
}

TEST_F(ScoreReportingTest, AnUnacknowledgedBodySurvivesARestart) {
    testing::TempFolder device;
    // Opened before the login, so that the token, the e-mail and the outbox all go to the folder
    // that the restart opens again.
    PreferenceStore::Open(device.path());
    LogIn(kAlice);
    server_->admin().Grant(kAlice, 1000);
    StopBackend();
    PostFromReporter(-500);
    RunUntilAnswered();
    ASSERT_EQ(ScoreOutbox::Entries().size(), 1u);

    RestartProcess(device.path());
    StartBackend();
    // The entry can only come from the file now, since the former store is closed and the statics
    // were reset.
    ASSERT_EQ(ScoreOutbox::Entries().size(), 1u);
    // No ResendKept is needed: enabling the account controller in the new run sends the kept body.
    Account();
    RunUntilAnswered();
    EXPECT_EQ(Balance(kAlice), 500);
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
}

// A kept body that the outbox delivers later settles the pending score only
// when that score is still the one it carried; a newer one stays pending.
TEST_F(ScoreReportingTest, ADeliveredKeptBodyClearsOnlyThePendingScoreItCarried) {
    LogIn(kAlice);
    KeepALevelBodyWhileTheBackendIsDown();
    // Stands for a newer score that came after the kept one: 200 for lvl1 against the body's 100
    // for lvl0.
    Prefs::SetInt(PreferenceKeys::kServer, 200);
    Prefs::SetString(PreferenceKeys::kType, "lvl1");

    StartBackend();
    ScoreRequest::ResendKept();
    RunUntilAnswered();
    EXPECT_EQ(Balance(kAlice), 100);
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kServer), 200);
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::kType), "lvl1");

    StopBackend();
    LevelInPlay::level = 2;
    // This time the pending score is the one the kept body carries, so its delivery clears it. The
    // balance goes from 100 to 200.
    PostFromReporter(100);
    RunUntilAnswered();
    StartBackend();
    ScoreRequest::ResendKept();
    RunUntilAnswered();
    EXPECT_EQ(Balance(kAlice), 200);
    EXPECT_EQ(Prefs::GetInt(PreferenceKeys::kServer), 0);
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::kType), "");
}

// What another connection reads from the store's file now: the kept bodies'
// signatures, in order.
std::vector<std::string> SignaturesOnDisk(const std::filesystem::path& dataDir) {
    std::vector<std::string> signatures;
    sqlite3* db = nullptr;
    const std::string file = (dataDir / PreferenceStore::kDatabaseFileName).string();
    // A second connection sees what is committed and not what the store still holds in memory. A
    // file, table or row that is missing gives an empty list.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'scoreOutbox'", -1, &select,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(select) == SQLITE_ROW) {
            for (const auto& item : ordered_json::parse(
                     reinterpret_cast<const char*>(sqlite3_column_text(select, 0)))) {
                signatures.push_back(item.at("body").at("signature").get<std::string>());
            }
        }
        // Finalizing a null statement does nothing. The handle is closed on both paths, because
        // SQLite can hand one out even when opening fails.
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return signatures;
}

// The body is committed to the file before its post reaches the backend,
// and before its signed text reaches the log: a kill at any moment after
// either leaves it kept.
TEST_F(ScoreReportingTest, ABodyIsOnDiskBeforeItLeavesOrIsLogged) {
    testing::TempFolder device;
    PreferenceStore::Open(device.path());
    LogIn(kAlice);
    LevelInPlay::level = 0;
    std::mutex seenMutex;
    std::vector<std::string> keptWhenReceived;
    std::string received;
    stub_.Routes().Post("/user/scores", [&](const httplib::Request& req, httplib::Response& res) {
        // The handler runs on a server thread, so the mutex guards the strings that it shares with
        // the test.
        const std::lock_guard lock(seenMutex);
        received = ordered_json::parse(req.body).at("signature").get<std::string>();
        // The file is read while the post is still unanswered, so a signature found here was
        // committed before the request arrived.
        keptWhenReceived = SignaturesOnDisk(device.path());
        // A server fault leaves the body unsettled, so that it stays in the outbox.
        res.status = 500;
        res.set_content(R"({"code":500,"message":"down"})", "application/json");
    });
    stub_.Start();
    PointGameAt(StubBase());
    testing::LogCapture log;
    PostFromReporter(100);
    const std::string signature =
        ServerCallbacksHandler::server->currentRequest.body->at("signature");
    const std::string message = ServerCallbacksHandler::server->currentRequest.body->at("message");
    EXPECT_TRUE(log.Contains(message));
    // No frame has run since the post was made, so the commit has to happen within the posting
    // call itself.
    EXPECT_EQ(SignaturesOnDisk(device.path()), std::vector<std::string>{signature});
    RunUntilAnswered();
    const std::lock_guard lock(seenMutex);
    EXPECT_EQ(received, signature);
    EXPECT_EQ(keptWhenReceived, std::vector<std::string>{signature});
}

// A body belongs to the account whose token was stored when it was signed,
// not to an e-mail typed into a login that the backend then refused.
TEST_F(ScoreReportingTest, AKeptBodyGoesToTheAccountThatWasSignedInNotToATypedOne) {
    constexpr const char* kBob = "bob@example.com";
    server_->admin().CreateUser(kBob, kPassword);
    LogIn(kAlice);
    LevelInPlay::level = 0;
    Account().loginEmailInputField =
        GameObject::Create("EmailField").AddComponent<InputField>().handle<InputField>();
    Account().loginPasswordInputField =
        GameObject::Create("PasswordField").AddComponent<InputField>().handle<InputField>();
    // Lets whatever the new controller sent on being enabled finish before a login starts.
    RunUntilAnswered();
    // A login as bob with a wrong password: the e-mail is remembered, the
    // backend refuses it, alice's token stays.
    SetFieldText(Account().loginEmailInputField, kBob);
    SetFieldText(Account().loginPasswordInputField, "wrong#Password1");
    Account().LoginWithUs();
    RunUntilAnswered();
    // The stored e-mail is bob's now while the token is still alice's, which is the state the next
    // post is signed in.
    ASSERT_EQ(Prefs::GetString(PreferenceKeys::kPlayerEmail), kBob);
    StopBackend();
    PostFromReporter(300);
    RunUntilAnswered();
    ASSERT_EQ(ScoreOutbox::Entries().size(), 1u);
    EXPECT_EQ(ScoreOutbox::Entries()[0].playerEmail, kAlice);

    StartBackend();
    SetFieldText(Account().loginEmailInputField, kBob);
    SetFieldText(Account().loginPasswordInputField, kPassword);
    Account().LoginWithUs();
    RunUntilAnswered();
    ASSERT_EQ(Prefs::GetString(PreferenceKeys::kSignedInEmail), kBob);
    ScoreRequest::ResendKept();
    RunUntilAnswered();
    EXPECT_EQ(Balance(kBob), 0);
    // Bob's token is valid this time, and still alice's entry is passed over and stays.
    EXPECT_EQ(ScoreOutbox::Entries().size(), 1u);

    // Alice's login sends what she left kept.
    SetFieldText(Account().loginEmailInputField, kAlice);
    SetFieldText(Account().loginPasswordInputField, kPassword);
    Account().LoginWithUs();
    // Two waits: the login is answered first, and the kept body can go only with the token from
    // that answer.
    RunUntilAnswered();
    RunUntilAnswered();
    EXPECT_EQ(Balance(kAlice), 300);
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
}

// Only a refusal the backend wrote itself, as a JSON error, drops a body;
// a proxy's page, a token problem, a timeout or a rate limit keeps it.
TEST_F(ScoreReportingTest, OnlyADefinitiveJsonRefusalDropsAKeptBody) {
    // In this table a body leaves the outbox when the answer is JSON whose code equals the HTTP
    // status and that status is 200, 400 or 404. A 400 whose code says 500 keeps it, and so does a
    // 200 with an empty object.
    const struct {
        const char* name;
        int status;
        const char* body;
        const char* contentType;
        bool kept;
    } cases[] = {
        {"bad signature", 400, R"({"code":400,"message":"Invalid signature"})", "application/json",
         false},
        {"JSON not found", 404, R"({"code":404,"message":"Not found"})", "application/json", false},
        {"proxy page not found", 404, "<html><body>404 Not Found</body></html>", "text/html", true},
        {"token expired", 401, R"({"code":401,"message":"Unauthorized"})", "application/json",
         true},
        {"forbidden", 403, R"({"code":403,"message":"Forbidden"})", "application/json", true},
        {"timeout", 408, R"({"code":408,"message":"Timeout"})", "application/json", true},
        {"rate limit", 429, R"({"code":429,"message":"Slow down"})", "application/json", true},
        {"server fault", 500, R"({"code":500,"message":"down"})", "application/json", true},
        {"the backend's success", 200, R"({"code":200,"message":"Score recorded"})",
         "application/json", false},
        {"empty success", 200, "{}", "application/json", true},
        {"success with null fields", 200, R"({"code":null,"message":null})", "application/json",
         true},
        {"error code in a success", 200, R"({"code":500,"message":"Internal error"})",
         "application/json", true},
        {"refusal without the backend's fields", 400, "{}", "application/json", true},
        {"refusal naming another status", 400, R"({"code":500,"message":"down"})",
         "application/json", true},
        {"proxy page bad request", 400, "<html><body>Bad Request</body></html>", "text/html", true},
    };
    LogIn(kAlice);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty outbox, so that the counts below speak of its own body.
        Prefs::DeleteKey(PreferenceKeys::kScoreOutbox);
        testing::StubServer answering;
        answering.Routes().Post("/user/scores",
                                [&c](const httplib::Request&, httplib::Response& res) {
                                    res.status = c.status;
                                    res.set_content(c.body, c.contentType);
                                });
        answering.Start();
        PointGameAt(answering.Url("/"));
        PostFromReporter(100);
        RunUntilAnswered();
        EXPECT_EQ(ScoreOutbox::Entries().size(), c.kept ? 1u : 0u);
        // A resend meets the same answer and settles the same way.
        engine->RunFor(ScoreRequest::kMaxResendPause + 1);
        // The longest pause has run out by now. During a pause the resend could be held back, and
        // the second count would then show nothing new.
        ScoreRequest::ResendKept();
        RunUntilAnswered();
        EXPECT_EQ(ScoreOutbox::Entries().size(), c.kept ? 1u : 0u);
        // Uses up the pause this resend may have started, so that it cannot delay the next case's
        // post.
        engine->RunFor(ScoreRequest::kMaxResendPause + 1);
        RunUntilAnswered();
    }
}

// During an outage each level adds one post and the kept bodies one try
// after a pause that doubles, instead of every earlier body again; once the
// backend is back they go one at a time, oldest first, each once.
TEST_F(ScoreReportingTest, AnOutageCostsAboutOnePostALevelAndKeptBodiesGoInOrderOneAtATime) {
    constexpr int kLevels = 10;
    LogIn(kAlice);
    StartStub(503, R"({"code":503,"message":"down"})");
    PointGameAt(StubBase());
    for (int level = 0; level < kLevels; ++level) {
        LevelInPlay::level = level;
        PostFromReporter(100);
        RunUntilAnswered();
        engine->RunFor(30.0);  // a level's worth of play
        RunUntilAnswered();
    }
    const std::size_t outagePosts = Posts().size();
    // Ten levels may cost 20 posts, one new body and about one retry each. Sending every kept body
    // again at each level would cost 1 + 2 + ... + 10 = 55.
    EXPECT_LE(outagePosts, 2u * kLevels) << "posts grow faster than the levels";
    ASSERT_EQ(ScoreOutbox::Entries().size(), static_cast<std::size_t>(kLevels));
    std::vector<std::string> keptOrder;
    // The outbox lists the oldest body first, so this is the order in which the deliveries have to
    // arrive.
    for (const auto& entry : ScoreOutbox::Entries()) {
        keptOrder.push_back(entry.body.at("signature").get<std::string>());
    }

    std::mutex orderMutex;
    std::vector<std::string> delivered;
    std::atomic<int> atOnce{0};
    std::atomic<int> mostAtOnce{0};
    testing::StubServer back;
    back.Routes().Post("/user/scores", [&](const httplib::Request& req, httplib::Response& res) {
        // Counts the handlers that are running at once. The loop below raises the maximum only
        // when this count is higher, and tries again when another thread changed it in between.
        const int now = ++atOnce;
        int most = mostAtOnce.load();
        while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
        }
        {
            const std::lock_guard lock(orderMutex);
            delivered.push_back(ordered_json::parse(req.body).at("signature").get<std::string>());
        }
        // Keeps the request open for a moment, so that a second post sent meanwhile would overlap
        // with it and be counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --atOnce;
        res.set_content(R"({"code":200,"message":"Score recorded"})", "application/json");
    });
    back.Start();
    PointGameAt(back.Url("/"));
    // The limit of ten rounds makes a body that stays behind fail the expectation below instead of
    // looping for ever. Ten quarters come to two and a half times the longest pause.
    for (int i = 0; i < 10 && !ScoreOutbox::Entries().empty(); ++i) {
        engine->RunFor(ScoreRequest::kMaxResendPause / 4);
        ScoreRequest::ResendKept();
        RunUntilAnswered();
    }
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
    const std::lock_guard lock(orderMutex);
    EXPECT_EQ(delivered, keptOrder);
    EXPECT_EQ(mostAtOnce.load(), 1);
}

// The backend refuses a body signed longer ago than its replay window; such
// a body is dropped with an error, and one just inside it is delivered.
TEST_F(ScoreReportingTest, AKeptBodyPastTheReplayWindowIsDroppedWithAnError) {
    constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
    LogIn(kAlice);
    StopBackend();
    const std::int64_t now = UtcNowMillis();
    // The older body is signed first and so stands first in the outbox, where dropping it must not
    // hold up the one behind it.
    for (const std::int64_t age : {31 * kDayMs, 29 * kDayMs}) {
        PinUtcNowMillis(now - age);
        LevelInPlay::level = 0;
        PostFromReporter(100);
        RunUntilAnswered();
    }
    // On the real clock again, the two bodies are about 31 and 29 days old.
    PinUtcNowMillis(std::nullopt);
    ASSERT_EQ(ScoreOutbox::Entries().size(), 2u);

    StartBackend();
    testing::LogCapture log;
    // Past the pause that the failed resend of the older one started.
    engine->RunFor(ScoreRequest::kMaxResendPause + 1);
    ScoreRequest::ResendKept();
    RunUntilAnswered();
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
    // One body was credited and not both, which would give 200.
    EXPECT_EQ(Balance(kAlice), 100);
    EXPECT_TRUE(log.Contains("older than the backend's replay window")) << log.Joined();
}

// The level's points are signed and on disk in the frame that saves the
// level as complete, before its panel shows: a kill while the player looks
// at the panel costs nothing. Next then sends that same body, once.
TEST_F(ScoreReportingTest, ALevelsPointsAreKeptWhenItIsCompleteAndNextSendsThatBody) {
    testing::TempFolder device;
    PreferenceStore::Open(device.path());
    LogIn(kAlice);
    LoadLevel(3);
    Reporter();
    // Reporter may have just created the component, which resets the points, so they are set after
    // it.
    ServerCallbacksHandler::gameScore = 300;
    auto* game = engine->FindObjectOfType<Gameplay>();
    ASSERT_NE(game, nullptr);
    Player* player = game->vehicle()->GetComponent<Player>();
    ASSERT_NE(player, nullptr);
    std::vector<std::string> keptWhenSaved;
    // Called by the store when a key changes. At the change of level 3's key it looks into the
    // file through a connection of its own.
    PreferenceStore::Current().SetChangeObserver([&](std::string_view key, bool) {
        if (key == PreferenceKeys::Level(3)) {
            keptWhenSaved = SignaturesOnDisk(device.path());
        }
    });
    player->StartCoroutine(player->Complete());
    ASSERT_TRUE(engine->RunUntil([&] { return game->complete->activeSelf(); }, 30));
    // The observer refers to locals of this test, so it is taken off before they go out of scope.
    PreferenceStore::Current().SetChangeObserver(nullptr);

    const std::vector<std::string> onPanel = SignaturesOnDisk(device.path());
    ASSERT_EQ(onPanel.size(), 1u) << "the points are not on disk while the panel shows";
    // No signature was on disk when the level's key changed, and one is there now that the panel
    // shows, so the body was written between the two.
    EXPECT_TRUE(keptWhenSaved.empty()) << "kept before the level was saved as complete";
    const ScoreOutbox::Entry kept = ScoreOutbox::Entries().at(0);
    EXPECT_EQ(kept.body.at("score"), 300);
    EXPECT_EQ(kept.body.at("type"), "lvl3");

    ASSERT_TRUE(GameObject::Find("Next")->GetComponent<Button>()->Click());
    RunUntilAnswered();
    // The same signature means that Next sent the kept body. Signing the points anew with a later
    // timestamp would make a second body for the same level.
    EXPECT_EQ(ServerCallbacksHandler::server->currentRequest.body->at("signature"), onPanel[0]);
    EXPECT_EQ(Balance(kAlice), 300);
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
}

// A device clock ahead of the backend's by more than its tolerance, or one
// that jumps during play: the refused body is signed again by the backend's
// clock (learned from its answer's Date) and credited, and the next body is
// signed right at once.
TEST_F(ScoreReportingTest, ABodySignedByAWrongClockIsSignedAgainByTheBackendsAndCredited) {
    constexpr std::int64_t kMinute = 60'000;
    // The cases build on one another: after the third, the correction learned for a clock a day
    // fast is itself wrong by a day once the device is right again.
    const struct {
        const char* name;
        std::int64_t ahead;
    } cases[] = {
        {"6 minutes fast", 6 * kMinute},
        {"an hour fast", 60 * kMinute},
        {"a day fast", 24 * 60 * kMinute},
        {"right again after a day fast", 0},
        {"jumped a day ahead during play", 24 * 60 * kMinute},
    };
    LogIn(kAlice);
    std::int64_t credited = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read from the system clock because UtcNowMillis returns the pinned time from the first
        // case on.
        const std::int64_t deviceNow = std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count() +
                                       c.ahead;
        PinUtcNowMillis(deviceNow);
        // The first post meets the changed clock and may have to be signed twice. The second
        // follows under the corrected one.
        for (int level = 0; level < 2; ++level) {
            LevelInPlay::level = level;
            PostFromReporter(100);
            RunUntilAnswered();
            // The second wait is for the body that was refused and signed again, which goes out
            // after the first answer.
            RunUntilAnswered();
            credited += 100;
            EXPECT_EQ(Balance(kAlice), credited) << "level " << level;
            EXPECT_TRUE(ScoreOutbox::Entries().empty()) << "level " << level;
        }
        // Taking off the device's lead gives the true time. The margin of 5 s covers the whole
        // seconds of the Date header and the time the two posts took.
        EXPECT_NEAR(BackendClock::NowMillis(), deviceNow - c.ahead, 5000);
    }
    PinUtcNowMillis(std::nullopt);
}

// A 429 with Retry-After holds every score post back for that long in wall
// time, however much game time passes; the next run knows it too. Then the
// kept bodies go.
TEST_F(ScoreReportingTest, RetryAfterHoldsScorePostsInWallTimeAcrossARestart) {
    testing::TempFolder device;
    PreferenceStore::Open(device.path());
    LogIn(kAlice);
    // Atomic because the test changes it while the handler may read it on a server thread.
    std::atomic<bool> busy{true};
    stub_.Routes().Post("/user/scores", [&busy](const httplib::Request&, httplib::Response& res) {
        if (busy) {
            res.status = 429;
            res.set_header("Retry-After", "3600");
            res.set_content(R"({"code":429,"message":"Slow down"})", "application/json");
            return;
        }
        res.set_content(R"({"code":200,"message":"Score recorded"})", "application/json");
    });
    stub_.Start();
    PointGameAt(StubBase());
    const std::int64_t now = UtcNowMillis();
    // Holds wall time still, so the game time run below cannot use up the hour that the backend
    // asked for.
    PinUtcNowMillis(now);
    LevelInPlay::level = 0;
    PostFromReporter(100);
    RunUntilAnswered();
    ASSERT_EQ(Posts().size(), 1u);
    // Each of the three levels adds a body and asks for a resend, which makes 1 + 3 = 4 entries
    // while the count of posts stays at 1.
    for (int level = 1; level < 4; ++level) {
        engine->RunFor(ScoreRequest::kMaxResendPause + 1);
        LevelInPlay::level = level;
        PostFromReporter(100);
        ScoreRequest::ResendKept();
        RunUntilAnswered();
    }
    EXPECT_EQ(Posts().size(), 1u) << "posted again within the backend's Retry-After";
    EXPECT_EQ(ScoreOutbox::Entries().size(), 4u);

    RestartProcess(device.path());
    PointGameAt(StubBase());
    // One second short of the hour. The statics were reset, so the end of the wait has to come
    // from the store. The later pin, 3601 s, is one second past it.
    PinUtcNowMillis(now + 3599 * 1000);
    ScoreRequest::ResendKept();
    RunUntilAnswered();
    EXPECT_EQ(Posts().size(), 1u) << "the next run posted within the backend's Retry-After";

    busy = false;
    PinUtcNowMillis(now + 3601 * 1000);
    for (int i = 0; i < 10 && !ScoreOutbox::Entries().empty(); ++i) {
        ScoreRequest::ResendKept();
        RunUntilAnswered();
    }
    PinUtcNowMillis(std::nullopt);
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
    // The refused first post and the four deliveries, one for each level.
    EXPECT_EQ(Posts().size(), 5u);
}

// A full disk for this process while it lives: no file grows by a byte.
class FullDisk {
  public:
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // A write beyond the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write fails with an error that the store can report.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        // Only the soft limit drops to 0. The hard limit keeps its value, so the destructor may
        // raise the soft one again without special rights.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk() {
        // The limit goes back first, so the signal is still ignored for as long as a write could
        // raise it.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    // A copy would put the limit back when it is destroyed, while the other object should still
    // hold it down.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// With a full disk a level's body is neither sent nor logged as signed: an
// answer lost after it would lose the points. The player is told, the next
// level does not begin, and once the store saves again the level begins and
// the body is kept, then sent once.
TEST_F(ScoreReportingTest, ABodyThatCannotBeSavedIsNotSentAndNoLevelBeginsUntilTheStoreSaves) {
    testing::TempFolder device;
    PreferenceStore::Open(device.path());
    LogIn(kAlice);
    StartStub(200, R"({"code":200,"message":"Score recorded"})");
    LoadLevel(3);
    Reporter();
    // LoadLevel and Reporter both apply the address in use, so the stub's comes after them.
    PointGameAt(StubBase());
    ServerCallbacksHandler::gameScore = 300;
    auto* game = engine->FindObjectOfType<Gameplay>();
    ASSERT_NE(game, nullptr);
    Player* player = game->vehicle()->GetComponent<Player>();
    testing::LogCapture log;
    {
        // Everything up to the end of this block runs without the store being able to write.
        // Leaving the block frees the disk again.
        const FullDisk full;
        player->StartCoroutine(player->Complete());
        ASSERT_TRUE(engine->RunUntil([&] { return game->complete->activeSelf(); }, 30));
        EXPECT_TRUE(game->saveProblem->activeSelf()) << "the player is not told";
        ASSERT_TRUE(GameObject::Find("Next")->GetComponent<Button>()->Click());
        engine->RunFor(5);
        // Next has brought up level 4 with a Gameplay of its own, so the pointer to the earlier
        // one is replaced before it is used again.
        game = engine->FindObjectOfType<Gameplay>();
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(LevelSelection::LevelNo, 4);
        EXPECT_TRUE(game->saveProblem->activeSelf());
        // A disabled vehicle controller is how the test sees that the level is held back.
        EXPECT_FALSE(game->vehicleController()->enabled()) << "a level began that cannot be saved";
        EXPECT_TRUE(Posts().empty()) << "a body that is not on disk was sent";
        EXPECT_FALSE(log.Contains("lvl3&timestamp")) << "logged as signed though not on disk";
    }
    // No further click is made: within these 5 s the waiting level has to notice by itself that
    // saving works again.
    engine->RunFor(5);
    EXPECT_FALSE(game->saveProblem->activeSelf());
    EXPECT_TRUE(game->vehicleController()->enabled()) << "the level did not begin";
    const std::vector<std::string> kept = SignaturesOnDisk(device.path());
    // Level 3's points outlived the full disk and are now kept as one body.
    ASSERT_EQ(kept.size(), 1u);
    ScoreRequest::ResendKept();
    RunUntilAnswered();
    ASSERT_EQ(Posts().size(), 1u);
    // What was sent is the body found on disk, not a second one signed for the same points.
    EXPECT_EQ(ordered_json::parse(Posts()[0].body).at("signature"), kept[0]);
    EXPECT_TRUE(ScoreOutbox::Entries().empty());
    EXPECT_TRUE(log.Contains("lvl3&timestamp")) << "sent but never logged as signed";
}

// A run tells the level points of its own bodies that the backend took from
// those of bodies an earlier run left kept, which arrive during it.
TEST_F(ScoreReportingTest, ARunTellsItsOwnAcknowledgedPointsFromThoseEarlierRunsLeftKept) {
    testing::TempFolder device;
    PreferenceStore::Open(device.path());
    LogIn(kAlice);
    KeepALevelBodyWhileTheBackendIsDown();

    // The tally starts afresh with the statics, so the 100 points left in the file belong to an
    // earlier run from here on.
    RestartProcess(device.path());
    StartBackend();
    LevelInPlay::level = 1;
    PostFromReporter(200);
    RunUntilAnswered();
    // A second wait, so that both the kept body and the new one have been answered before the sums
    // are read.
    RunUntilAnswered();
    EXPECT_EQ(Balance(kAlice), 300);
    const ScoreOutbox::RunTally tally = ScoreOutbox::ThisRun();
    // The balance of 300 is split by origin: 200 signed and acknowledged in this run, and 100
    // delivered for the earlier one.
    EXPECT_EQ(tally.signedLevelPoints, 200);
    EXPECT_EQ(tally.acknowledgedLevelPoints, 200);
    EXPECT_EQ(tally.earlierPointsDelivered, 100);
}

}  // namespace
}  // namespace citydrive
