/*
 * Checks the referral popup: the player's code, copying it, and the lists of invited friends and
 * rewards. The code comes from the stored preferences, which the login fills and logout leaves
 * alone. Both lists are drawn into the same row table, so loading one has to clear the other. The
 * first fixture works against the test backend, while the second swaps in a stub server whose
 * answer the test rewrites between clicks to get replies of unusual shape.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SocialFixture.h"
#include "core/PreferenceKeys.h"
#include "platform/http/FramePacing.h"
#include "platform/sdk/Clipboard.h"
#include "platform/store/Prefs.h"
#include "social/DataTableCreater.h"
#include "social/RefferalPopUp.h"
#include "support/StubServer.h"

namespace citydrive {
namespace {

using Strings = std::vector<std::string>;

class ReferralTest : public testing::SocialFixture {
  protected:
    // A failed ASSERT leaves only this helper, not the test that called it, so the steps after it
    // still run.
    void OpenPopup() {
        Click("MenuReferralButton");
        ASSERT_TRUE(IsShown("ReferralPopup"));
    }
    void ClosePopup() { Click("ReferralCloseButton"); }
    static std::vector<float> RowPositions() {
        std::vector<float> ys;
        for (const auto& row : DataTableCreater::Instance()->entries->rows()) {
            ys.push_back(row->transform().anchoredPosition.y);
        }
        return ys;
    }
};

TEST_F(ReferralTest, TheCodeShowsOnEveryOpeningSurvivesLogoutAndIsCopiedExactly) {
    LogIn("me@example.com");
    const std::string code = Prefs::GetString(PreferenceKeys::kReffCode);
    ASSERT_FALSE(code.empty()) << "the login stores the player's code";
    OpenPopup();
    EXPECT_EQ(TextOf("ReferralCodeText"), code);
    ClosePopup();
    // Emptying on close means the code shown at the next opening was written again, not left over.
    EXPECT_EQ(FindObjectOfType<RefferalPopUp>(true)->referalCodeText->text, "")
        << "emptied on closing";
    OpenPopup();
    EXPECT_EQ(TextOf("ReferralCodeText"), code);

    Click("ReferralCopyButton");
    EXPECT_EQ(Clipboard::text(), code);
    EXPECT_EQ(Toast(), "Copied to clipboard");

    ClosePopup();
    account->LogOutClicked();
    Settle();
    // Opened directly instead of through the menu button, after a logout and with no new login, so
    // the code can only be what logout left stored.
    FindObjectOfType<RefferalPopUp>(true)->Show();
    EXPECT_EQ(TextOf("ReferralCodeText"), code) << "the code is kept at logout";
}

// With no stored code, opening writes nothing: the first time the scene's dashes remain, and after
// a close has emptied the field the second opening shows nothing.
TEST_F(ReferralTest, WithoutACodeTheSceneTextStaysOnceAndCopyingStillConfirms) {
    OpenMenu();
    GameConfig::isLoggedIn = true;
    OpenPopup();
    EXPECT_EQ(TextOf("ReferralCodeText"), "------");
    ClosePopup();
    OpenPopup();
    EXPECT_EQ(TextOf("ReferralCodeText"), "");
    // Puts a known text in the clipboard, so the empty result below proves that copying overwrote
    // it.
    Clipboard::SetText("something else");
    Click("ReferralCopyButton");
    EXPECT_EQ(Clipboard::text(), "");
    EXPECT_EQ(Toast(), "Copied to clipboard");
}

TEST_F(ReferralTest, InvitesAndRewardsListTheFriendsOneListAtATime) {
    LogIn("me@example.com");
    const std::string code = Prefs::GetString(PreferenceKeys::kReffCode);
    for (const char* friendEmail : {"ann@example.com", "bo@example.com", "cy@example.com"}) {
        DemoContent::AddPlayerWithPoints(*backend, friendEmail, 100, code);
    }
    // Set before dee joins, so her reward is the one known to be 25. The three earlier friends
    // joined under whatever applied before, which is why only the front row is compared in full.
    backend->admin().SetReferralReward(25);
    DemoContent::AddPlayerWithPoints(*backend, "dee@example.com", 100, code);
    OpenPopup();

    Click("ReferralInvitesButton");
    Settle();
    EXPECT_EQ(account->InviteEntries, 4);
    EXPECT_EQ(Rows("ReferralRows"), (Strings{"ann@example.com has accepted your refferal",
                                             "bo@example.com has accepted your refferal",
                                             "cy@example.com has accepted your refferal",
                                             "dee@example.com has accepted your refferal"}));
    // Four rows at steps of 55, ending at 4 × -55 = -220.
    EXPECT_EQ(RowPositions(), (std::vector<float>{-55, -110, -165, -220}));

    Click("ReferralRewardsButton");
    Settle();
    const Strings rewards = Rows("ReferralRows");
    // The number of rewards is not fixed here; the counter only has to agree with the rows drawn.
    EXPECT_EQ(account->HistoryEntries, static_cast<int>(rewards.size()));
    ASSERT_FALSE(rewards.empty()) << "the invites were cleared and the rewards listed";
    EXPECT_EQ(rewards.front(), "dee@example.com gave you 25 ORB as reward") << "newest first";
}

TEST_F(ReferralTest, EmptyListsBuildNoRowsAndSayNothing) {
    LogIn("me@example.com");
    OpenPopup();
    // Earlier steps may have left a toast, so the check is that the text does not change, not that
    // it is empty.
    const std::string before = Toast();
    Click("ReferralInvitesButton");
    Settle();
    Click("ReferralRewardsButton");
    Settle();
    EXPECT_TRUE(Rows("ReferralRows").empty());
    EXPECT_EQ(account->InviteEntries, 0);
    EXPECT_EQ(account->HistoryEntries, 0);
    EXPECT_EQ(Toast(), before);
}

// A backend may answer more entries than the page asked for, or no list.
class ReferralHistoryAnswerTest : public testing::EngineFixture {
  protected:
    // The route and base address are in place before the scene loads, so requests go to the stub.
    // The click uses EXPECT because ASSERT cannot return from a constructor.
    ReferralHistoryAnswerTest() {
        PaceFramesByNetwork(*engine);
        // The handler reads the answer when a request arrives, so a test can change it between
        // clicks without registering the route again.
        stub.Routes().Get("/user/transactions/history",
                          [this](const httplib::Request&, httplib::Response& res) {
                              res.set_content(answer, "application/json");
                          });
        stub.Start();
        GameConfig::baseUrl = stub.Url("/");
        scenes::RegisterBuildScenes();
        engine->LoadNow(scenes::kMainMenuScene);
        engine->RunFrame();
        GameConfig::isLoggedIn = true;
        EXPECT_TRUE(screens->Click("MenuReferralButton", 0));
    }
    // Runs before the members are destroyed, so the client is reset while the stub still exists.
    ~ReferralHistoryAnswerTest() override { HttpClient::ResetForTests(); }

    // Declared before the stub, and so destroyed after it, because the stub's handler reads this
    // string.
    std::string answer;
    testing::StubServer stub;
};

TEST_F(ReferralHistoryAnswerTest, TwelveEntriesBuildTwelveRowsAndNoListStopsQuietly) {
    Json data = Json::array();
    for (int i = 0; i < 12; ++i) {
        data.push_back({{"amount", i},
                        {"type", "referral"},
                        {"description", ""},
                        {"email", fmt::format("f{}@x.io", i)}});
    }
    answer = Json{{"code", 200}, {"message", "ok"}, {"data", data}, {"count", 12}}.dump();
    ASSERT_TRUE(screens->Click("ReferralRewardsButton", 0));
    ASSERT_TRUE(screens->Settle()) << screens->failure();
    auto* account = UserLoginHandler::Instance.get();
    EXPECT_EQ(account->HistoryEntries, 12);
    const auto& rows = DataTableCreater::Instance()->entries->rows();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(RowList::FirstText(*rows[11])->text, "f11@x.io gave you 11 ORB as reward");
    // The twelfth row sits at 12 × -55 = -660, so rows beyond the requested ten keep the same
    // spacing.
    EXPECT_EQ(rows[11]->transform().anchoredPosition.y, -660);

    // Leaves out "data" altogether. The old rows are still cleared but the counter keeps 12, so
    // after such an answer the counter no longer tells how many rows are drawn.
    answer = R"({"code":200,"message":"nothing"})";
    ASSERT_TRUE(screens->Click("ReferralRewardsButton", 0));
    ASSERT_TRUE(screens->Settle()) << screens->failure();
    EXPECT_EQ(account->HistoryEntries, 12) << "an answer without the list changes nothing";
    EXPECT_TRUE(DataTableCreater::Instance()->entries->rows().empty());
    ASSERT_FALSE(stub.Requests().empty());
    // The first request asked for page 0 with ten entries, which confirms that the twelve answered
    // were more than requested.
    EXPECT_EQ(stub.Requests()[0].query, "pageNumber=0&pageSize=10");
}

}  // namespace
}  // namespace citydrive
