#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "account/UserLoginHandler.h"
#include "core/PreferenceKeys.h"
#include "platform/engine/Engine.h"
#include "platform/sdk/Application.h"
#include "platform/sdk/DeviceIntegrity.h"
#include "platform/sdk/Reachability.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "scenes/BuildScenes.h"
#include "social/DataTableCreater.h"
#include "social/LeaderBoardPopUp.h"
#include "social/RefferalPopUp.h"
#include "support/EngineFixture.h"

namespace citydrive {
namespace {

// The menu scene without a backend: the table builder, the account
// controller's alert and the popups' row templates, as the scene builds them.
class TableBuilderTest : public testing::EngineFixture {
  protected:
    TableBuilderTest() {
        scenes::RegisterBuildScenes();
        engine->LoadNow(scenes::kMainMenuScene);
        engine->RunFrame();
        tables = DataTableCreater::Instance();
        account = UserLoginHandler::Instance.get();
    }

    // The popups set their statics when they open; opening them here would
    // also send their calls, which these tests do not need.
    void AsIfPopupsOpened() {
        LeaderBoardPopUp::leaderBoard =
            FindObjectOfType<LeaderBoardPopUp>(true)->handle<LeaderBoardPopUp>();
        RefferalPopUp::Instance = FindObjectOfType<RefferalPopUp>(true)->handle<RefferalPopUp>();
    }

    static std::string CellText(GameObject& row, int cell) {
        return row.transform().GetChild(0).GetChild(cell).gameObject().GetComponent<Text>()->text;
    }
    static std::vector<float> Positions(const std::vector<Handle<GameObject>>& rows) {
        std::vector<float> ys;
        for (const auto& row : rows) {
            ys.push_back(row->transform().anchoredPosition.y);
            EXPECT_EQ(row->transform().anchoredPosition.x, 0);
        }
        return ys;
    }
    static bool AlertShown() { return GameObject::Find("AlertPanel") != nullptr; }
    static std::string AlertText() {
        return GameObject::Find("AlertText")->GetComponent<Text>()->text;
    }
    void CloseAlert() { ASSERT_TRUE(screens->Click("AlertCloseButton", 0)) << screens->failure(); }

    DataTableCreater* tables = nullptr;
    UserLoginHandler* account = nullptr;
};

TEST_F(TableBuilderTest, MenuCashTextFollowsTheStoredTotalEveryFrame) {
    struct Case {
        std::int32_t coins;
        const char* shown;
    };
    const Case cases[] = {{0, "0"},
                          {999, "999"},
                          {1000, "1K"},
                          {1500, "1.5K"},
                          {123456, "123.456K"},
                          {-200, "-200"},
                          {-5000, "-5000"},
                          {2147483647, "2147483.647K"}};
    ASSERT_NE(tables, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coins);
        Prefs::SetInt(PreferenceKeys::kNumCoins, c.coins);
        engine->RunFrame();
        EXPECT_EQ(screens->TextOf("MenuCashText"), c.shown);
        EXPECT_EQ(tables->Stoshitxt, c.shown);
        EXPECT_EQ(tables->OrbixPointText, c.shown);
        EXPECT_EQ(tables->stoshi, 0) << "only held while the text is formed";
    }
}

TEST_F(TableBuilderTest, LeaderboardRowsStepDownAndClearingDestroysThemButNotTransactionRows) {
    AsIfPopupsOpened();
    account->EventName = "Winter Cup";
    for (int i = 0; i < 3; ++i) {
        tables->LbEntriesInTable(std::to_string(900 - i * 100),
                                 "p" + std::to_string(i) + "@example.com", i);
    }
    // No transaction popup is in this menu yet; its pair is given by hand.
    GameObject& transactions = GameObject::Create("TransactionRows");
    GameObject& transactionTemplate = GameObject::Create("TransactionRowTemplate", &transactions);
    GameObject& fields = GameObject::Create("TransactionRowFields", &transactionTemplate);
    for (int f = 0; f < 5; ++f) {
        GameObject::Create("Field" + std::to_string(f), &fields).AddComponent<InputField>();
    }
    tables->templateForTrans = transactionTemplate.handle();
    tables->containerForTrans = transactions.handle();
    for (int pass = 0; pass < 2; ++pass) {
        tables->dataFillInTable("50000", "BTC", "BTC/USD", "me@example.com", "pending", 0);
    }

    ASSERT_TRUE(tables->entries.has_value());
    const std::vector<Handle<GameObject>> rows = tables->entries->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Positions(rows), (std::vector<float>{-55, -110, -165}));
    GameObject& first = *rows[0];
    EXPECT_TRUE(first.activeSelf());
    EXPECT_EQ(CellText(first, 0), "900");
    EXPECT_EQ(CellText(first, 1), "p0@example.com");
    EXPECT_EQ(CellText(first, 2), "Winter Cup");
    EXPECT_FALSE(tables->templateForLeaderboard->activeSelf()) << "the template itself never shows";

    // Two openings of the history: both rows at the same place, fields in order.
    ASSERT_EQ(transactions.transform().childCount(), 3);
    std::vector<std::string> texts;
    for (int c = 1; c < 3; ++c) {
        GameObject& row = transactions.transform().GetChild(c).gameObject();
        EXPECT_EQ(row.transform().anchoredPosition.y, -55);
        for (int f = 0; f < 5; ++f) {
            texts.push_back(row.transform()
                                .GetChild(0)
                                .GetChild(f)
                                .gameObject()
                                .GetComponent<InputField>()
                                ->text);
        }
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{"50000", "BTC", "BTC/USD", "me@example.com", "pending",
                                        "50000", "BTC", "BTC/USD", "me@example.com", "pending"}));

    tables->DestroryAllTableEntries();
    engine->RunFrame();
    for (const auto& row : rows) {
        EXPECT_FALSE(row) << "a cleared leaderboard row is gone";
    }
    EXPECT_TRUE(tables->entries->rows().empty());
    EXPECT_EQ(transactions.transform().childCount(), 3) << "transaction rows are not cleared";
}

TEST_F(TableBuilderTest, InviteAndRewardRowsReadAsTheirSentences) {
    AsIfPopupsOpened();
    for (int i = 0; i < 3; ++i) {
        tables->InviteEntriesInTable("friend" + std::to_string(i) + "@example.com", i);
    }
    tables->ReferralHistoryEntriesInTable("friend@example.com", 25, 0);
    const auto& rows = tables->entries->rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(Positions(rows), (std::vector<float>{-55, -110, -165, -55}));
    EXPECT_EQ(RowList::FirstText(*rows[0])->text, "friend0@example.com has accepted your refferal");
    EXPECT_EQ(RowList::FirstText(*rows[3])->text, "friend@example.com gave you 25 ORB as reward");
    EXPECT_EQ(rows[0]->transform().parent(), rows[3]->transform().parent())
        << "both lists share one container";
}

TEST_F(TableBuilderTest, EventNameIsTakenWithTheTemplateAndTakenAgainWhenTheTemplateIsGone) {
    AsIfPopupsOpened();
    account->EventName = "Winter Cup";
    tables->LbEntriesInTable("1", "a@example.com", 0);
    account->EventName = "Spring Cup";
    tables->LbEntriesInTable("2", "b@example.com", 1);
    const auto rows = tables->entries->rows();
    EXPECT_EQ(CellText(*rows[1], 2), "Winter Cup")
        << "a later name waits for the template to be fetched again";

    // A new popup replaces the old one, whose template is destroyed with it.
    Destroy(LeaderBoardPopUp::leaderBoard->leaderBoardTemplateRect.get());
    GameObject& popup = GameObject::Create("OtherLeaderboard");
    popup.SetActive(false);
    auto& other = popup.AddComponent<LeaderBoardPopUp>();
    GameObject& rowTemplate = GameObject::Create("OtherTemplate", &popup);
    GameObject& cells = GameObject::Create("OtherCells", &rowTemplate);
    for (int c = 0; c < 3; ++c) {
        GameObject::Create("OtherCell" + std::to_string(c), &cells).AddComponent<Text>();
    }
    GameObject& container = GameObject::Create("OtherRows", &popup);
    other.leaderBoardTemplateRect = rowTemplate.handle();
    other.leaderBoardContainerRect = container.handle();
    LeaderBoardPopUp::leaderBoard = other.handle<LeaderBoardPopUp>();
    engine->RunFrame();

    tables->LbEntriesInTable("3", "c@example.com", 0);
    ASSERT_EQ(container.transform().childCount(), 1);
    GameObject& row = container.transform().GetChild(0).gameObject();
    EXPECT_EQ(CellText(row, 1), "c@example.com");
    EXPECT_EQ(CellText(row, 2), "Spring Cup");
}

TEST_F(TableBuilderTest, RowsWaitForTheirPopup) {
    tables->LbEntriesInTable("1", "a@example.com", 0);
    tables->InviteEntriesInTable("a@example.com", 0);
    tables->dataFillInTable("1", "BTC", "m", "a@example.com", "done", 0);
    EXPECT_TRUE(tables->entries->rows().empty());
    EXPECT_FALSE(tables->templateForLeaderboard);
}

TEST_F(TableBuilderTest, NoNetworkAlertShowsOncePerOutage) {
    Prefs::SetInt(PreferenceKeys::kNumCoins, 1500);
    engine->RunFrame();
    Prefs::SetInt(PreferenceKeys::kNumCoins, 2500);
    Reachability::Set(NetworkReachability::NotReachable);
    engine->RunFrame();
    ASSERT_TRUE(AlertShown());
    EXPECT_EQ(AlertText(), DataTableCreater::kNoInternetAlert);
    EXPECT_EQ(screens->TextOf("MenuCashText"), "1.5K") << "the alert's frame leaves the cash text";
    engine->RunFrame();
    EXPECT_EQ(screens->TextOf("MenuCashText"), "2.5K") << "refreshed during the outage";

    CloseAlert();
    engine->RunFor(5);
    EXPECT_FALSE(AlertShown()) << "once per outage";

    Reachability::Set(NetworkReachability::ReachableViaCarrierDataNetwork);
    engine->RunFrame();
    EXPECT_FALSE(AlertShown());
    Reachability::Set(NetworkReachability::NotReachable);
    engine->RunFrame();
    EXPECT_TRUE(AlertShown()) << "a new outage";
    CloseAlert();

    // The scene's retry control clears the flag half a second later.
    tables->SetCalled();
    engine->RunFor(0.4);
    EXPECT_FALSE(AlertShown());
    engine->RunFor(0.2);
    EXPECT_TRUE(AlertShown());
    CloseAlert();

    Reachability::Set(NetworkReachability::ReachableViaLocalAreaNetwork);
    engine->RunFor(1);
    EXPECT_FALSE(AlertShown());
    EXPECT_FALSE(tables->isCalledDone);
}

TEST_F(TableBuilderTest, TheMenuOpensEachPopupOnlyForALoggedInPlayer) {
    for (const auto& [button, popup] : {std::pair{"MenuLeaderboardButton", "LeaderboardPopup"},
                                        std::pair{"MenuReferralButton", "ReferralPopup"}}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(screens->Click(button, 0)) << screens->failure();
        EXPECT_FALSE(screens->IsShown(popup));
        EXPECT_EQ(AlertText(), "You must login first to continue...");
        EXPECT_TRUE(account->currentRequest.uri.empty()) << "nothing is asked for";
        CloseAlert();
    }
}

TEST_F(TableBuilderTest, InstanceFindsTheBuilderOfTheMenuLoadedNow) {
    ASSERT_NE(DataTableCreater::Instance(), nullptr);
    const Handle<DataTableCreater> first = DataTableCreater::_instance;
    engine->LoadNow(scenes::kMainMenuScene);
    engine->RunFrame();
    EXPECT_FALSE(first) << "the builder went with its scene";
    DataTableCreater* second = DataTableCreater::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, FindObjectOfType<DataTableCreater>());
    EXPECT_EQ(DataTableCreater::_instance.get(), second);
}

class DeviceCheckTest : public testing::EngineFixture {};

TEST_F(DeviceCheckTest, AFailedDeviceIsToldOnceAndClosingTheAlertQuits) {
    for (const bool rooted : {false, true}) {
        SCOPED_TRACE(rooted);
        DeviceIntegrity::SetRooted(rooted);
        UserLoginHandler::rootDeviceFounded = false;
        scenes::RegisterBuildScenes();
        engine->LoadNow(scenes::kMainMenuScene);
        engine->RunFrame();
        EXPECT_EQ(UserLoginHandler::rootDeviceFounded, rooted);
        EXPECT_EQ(GameObject::Find("AlertPanel") != nullptr, rooted);
        if (rooted) {
            EXPECT_EQ(GameObject::Find("AlertText")->GetComponent<Text>()->text,
                      DataTableCreater::kRootedDeviceAlert);
            ASSERT_TRUE(screens->Click("AlertCloseButton", 0));
            EXPECT_TRUE(Application::quitRequested());
            engine->RunFor(1);
            EXPECT_FALSE(GameObject::Find("AlertPanel") != nullptr)
                << "checked once, at scene start";
        }
    }
}

}  // namespace
}  // namespace citydrive
