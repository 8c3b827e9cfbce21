/*
 * Seeds players and events in a test backend, opens the leaderboard popup and compares toasts,
 * rows, entry counts and request addresses with what a player should get. Opening asks for the
 * live event first; winners there lead on to the ranking, while an event without them ends in a
 * toast. The previous-winners button goes straight to the ranking, and the menu button puts a
 * recent-events call in front of everything. Answers arrive after the click, so Settle() has to
 * run between an action and the checks on its result. The last two tests feed text to the parsers
 * and need no scene.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "SocialFixture.h"
#include "platform/engine/UtcClock.h"
#include "social/DataTableCreater.h"
#include "social/LeaderBoardPopUp.h"

namespace citydrive {
namespace {

using Strings = std::vector<std::string>;

class LeaderboardTest : public testing::SocialFixture {
  protected:
    static constexpr std::int64_t kHour = 3600 * 1000;

    // Creates an event that began an hour ago and ends in an hour, so it is live for the whole
    // test. Winner 0 gets 1000 points and each later one 10 fewer; with zero winners the loop is
    // skipped and the event stays live but empty.
    std::int64_t LiveEvent(const std::string& name, int winners) {
        const std::int64_t now = UtcNowMillis();
        const std::int64_t id =
            backend->admin().CreateEvent({name, "", now - kHour, now + kHour, winners, true});
        for (int i = 0; i < winners; ++i) {
            backend->admin().AddWinner(id, fmt::format("p{:02}@example.com", i), 1000 - 10 * i,
                                       1.0);
        }
        return id;
    }
    // The popup on its own, as the scene's controls open it, without the
    // menu button's recent-events call.
    void OpenPopup() {
        FindObjectOfType<LeaderBoardPopUp>(true)->Show();
        Settle();
    }
    // Cuts the middle column out of each row. For "3000 | p0***@example.com | City Sprint" the
    // separators sit at 4 and 24, so 17 characters are taken from position 7. Each row must
    // contain both separators, because the find results are used unchecked.
    static Strings Emails(const Strings& rows) {
        Strings emails;
        for (const std::string& row : rows) {
            const auto first = row.find(" | ");
            const auto second = row.find(" | ", first + 3);
            emails.push_back(row.substr(first + 3, second - first - 3));
        }
        return emails;
    }
};

TEST_F(LeaderboardTest, ALiveEventWithWinnersShowsTheTimerAndTheFirstElevenOfTheRanking) {
    RankedPlayers(25);
    LiveEvent("City Sprint", 3);
    LogIn("me@example.com");
    // OpenPopup() skips the recent-events call, so the name expected in the third column has to be
    // set by hand.
    account->EventName = "City Sprint";
    OpenPopup();

    EXPECT_TRUE(IsShown("LiveEventTimer"));
    EXPECT_EQ(Toast(), "leaderboard data showing");
    EXPECT_EQ(account->eventEntries, 3);
    EXPECT_EQ(account->leaderboardEntries, 25);
    const Strings rows = Rows("LeaderboardRows");
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0], "3000 | p0***@example.com | City Sprint")
        << "a whole score without decimals";
    // The eleventh row is p10 with 2000 points. The mask keeps two characters of the address,
    // hence p1*** here and p0*** in the first row.
    EXPECT_EQ(rows[10], "2000 | p1***@example.com | City Sprint");
    const auto& entries = DataTableCreater::Instance()->entries->rows();
    ASSERT_EQ(entries.size(), 11u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Rows hang 55 units apart, from -55 for the first to -605 for the eleventh. These whole
        // numbers are exact in a float, so plain equality works.
        EXPECT_EQ(entries[i]->transform().anchoredPosition.y, -55.0f * static_cast<float>(i + 1));
    }

    // Opening again clears the rows before the new ones arrive.
    Click("LeaderboardLiveButton");
    Settle();
    // Rows left over from the first opening would bring this to 22.
    EXPECT_EQ(Rows("LeaderboardRows").size(), 11u);
}

TEST_F(LeaderboardTest, WithoutWinnersTheTimerHidesAndNoRankingIsAskedFor) {
    RankedPlayers(2);
    LiveEvent("Quiet Cup", 0);
    LogIn("me@example.com");
    // Turns the timer on beforehand, so finding it hidden later proves that the empty event
    // switched it off.
    FindObjectOfType<LeaderBoardPopUp>(true)->liveEventTimerActivate.Invoke();
    OpenPopup();
    EXPECT_FALSE(IsShown("LiveEventTimer"));
    EXPECT_EQ(Toast(), "No live event");
    EXPECT_EQ(account->eventEntries, 0);
    EXPECT_TRUE(Rows("LeaderboardRows").empty());
    // A ranking call would have replaced this address, so the live-event request was the last one
    // made.
    EXPECT_EQ(lastAccountRequest.uri, backend->BaseUrl() + "user/event/current")
        << "no leaderboard request after it";
}

TEST_F(LeaderboardTest, PreviousWinnersShowTheRankingDirectly) {
    LogIn("me@example.com");
    OpenPopup();
    Click("LeaderboardPreviousWinnersButton");
    Settle();
    EXPECT_EQ(Toast(), "leaderboard is empty");
    EXPECT_TRUE(Rows("LeaderboardRows").empty());

    // The popup stays open while the players are added; only the second click can bring them in,
    // which shows that each click fetches afresh.
    RankedPlayers(4);
    Click("LeaderboardPreviousWinnersButton");
    Settle();
    EXPECT_EQ(Toast(), "leaderboard data showing");
    // p00 to p03 all mask to the same text, so this checks the number of rows and the masking but
    // not their order.
    EXPECT_EQ(Emails(Rows("LeaderboardRows")), (Strings{"p0***@example.com", "p0***@example.com",
                                                        "p0***@example.com", "p0***@example.com"}));
    EXPECT_EQ(DataTableCreater::Instance()->entries->rows().size(), 4u);
}

// The euro sign takes three bytes in UTF-8, so keeping two bytes would split it; keeping two
// characters leaves "€x". The event has no winners, so opening the popup loads no ranking and the
// rows come from the button alone.
TEST_F(LeaderboardTest, AddressesOutsideAsciiAreMaskedByWholeCharacters) {
    DemoContent::AddPlayerWithPoints(*backend, "€x@example.com", 800);
    DemoContent::AddPlayerWithPoints(*backend, "ann@example.com", 300);
    LiveEvent("Euro Run", 0);
    LogIn("me@example.com");
    OpenPopup();
    Click("LeaderboardPreviousWinnersButton");
    Settle();
    EXPECT_EQ(Emails(Rows("LeaderboardRows")), (Strings{"€x***@example.com", "an***@example.com"}));
}

TEST_F(LeaderboardTest, AFailedRankingSaysSoAndAFailedLiveEventKeepsTheTimer) {
    OpenMenu();
    GameConfig::isLoggedIn = true;  // a login the backend no longer knows
    auto* popUp = FindObjectOfType<LeaderBoardPopUp>(true);
    // Shown beforehand so that a refused call has something to leave alone; a timer that started
    // hidden would prove nothing.
    popUp->liveEventTimerActivate.Invoke();
    OpenPopup();
    EXPECT_TRUE(IsShown("LiveEventTimer")) << "a refused live-event call changes nothing";
    EXPECT_EQ(Toast(), "");
    popUp->OnGetPreviousWinnerClicked();
    Settle();
    // rfind with position 0 can match only at the start, so a result of 0 means the toast begins
    // with this prefix.
    EXPECT_EQ(Toast().rfind("Exception: ", 0), 0u) << Toast();
    EXPECT_TRUE(Rows("LeaderboardRows").empty());
}

TEST_F(LeaderboardTest, RecentEventsNameTheRowsBuiltAfterThem) {
    LogIn("me@example.com");
    account->EventName = "kept";
    account->GetRecentEvent();
    Settle();
    EXPECT_EQ(Toast(), "No recent event");
    EXPECT_EQ(account->EventName, "kept");

    const std::int64_t now = UtcNowMillis();
    // This event ended a day ago yet still counts as recent, which makes two entries below. The
    // live one must win as the newer.
    backend->admin().CreateEvent({"Harbour Run", "", now - 48 * kHour, now - 24 * kHour, 1, true});
    // The quotes inside the name test its extraction: cutting at the first quote would lose
    // everything from Grand onwards.
    const auto live =
        backend->admin().CreateEvent({"Été \"Grand\" Prix", "", now - kHour, now + kHour, 1, true});
    // Without a winner the popup would stop at the live event and build no rows.
    backend->admin().AddWinner(live, "me@example.com", 10, 1.0);
    RankedPlayers(1);
    Click("MenuLeaderboardButton");
    Settle();
    EXPECT_EQ(account->recentEventEntries, 2);
    EXPECT_EQ(account->EventName, "Été \"Grand\" Prix")
        << "the newest event, spelt as the answer spells it";
    const Strings rows = Rows("LeaderboardRows");
    ASSERT_EQ(rows.size(), 1u);
}

TEST_F(LeaderboardTest, TheMenuButtonAsksForTheLiveEventOnlyOnceTheRecentOnesAnswered) {
    LiveEvent("Quiet Cup", 0);
    LogIn("me@example.com");
    // The recent-events call toasts too; the live event's toast is the one
    // the player must read last, whichever answer the network brings first.
    Click("MenuLeaderboardButton");
    // Nothing has settled yet, so the recent-events request is still the current one and the popup
    // must wait for it.
    EXPECT_FALSE(IsShown("LeaderboardPopup")) << "opened before the recent events answered";
    EXPECT_NE(account->currentRequest.uri.find("user/event/recent"), std::string::npos)
        << account->currentRequest.uri;
    Settle();
    EXPECT_TRUE(IsShown("LeaderboardPopup"));
    EXPECT_EQ(account->currentRequest.uri, backend->BaseUrl() + "user/event/current");
    EXPECT_EQ(Toast(), "No live event");
}

// One strange field must not cost the whole list. Whole numbers written as 200.0 or 7.0 still land
// in integers, and the second winner counts despite a null email and no usdAmount.
TEST(LeaderboardAnswerTest, OddNumbersInTheLiveEventAndTheRecentOnesRefuseNoList) {
    const auto live = FromJsonText<UserLoginHandler::EventRoot>(
        R"({"code":200.0,"message":"","eventName":"Run","winners":[)"
        R"({"score":1500.5,"email":"a@b","usdAmount":"1.5"},{"score":1e3,"email":null}]})");
    EXPECT_EQ(live.code, 200);
    EXPECT_EQ(live.winners.size(), 2u);
    const auto recent = FromJsonText<UserLoginHandler::RecentEventRoot>(
        R"({"code":200,"eventList":[{"id":7.0,"name":"Run","totalWinners":2.5,"isActive":1}]})");
    ASSERT_EQ(recent.eventList.size(), 1u);
    EXPECT_EQ(recent.eventList[0].id, 7);
    EXPECT_EQ(recent.eventList[0].name, "Run");
}

// Three key-value pairs with four quotes each make 12, so the next quote appended is the
// thirteenth and opens the name. An empty name and a text with too few quotes both give "", so a
// caller cannot tell them apart.
TEST(ExtractEventNameTest, TakesThePieceAfterTheThirteenthQuote) {
    const std::string twelve = R"({"a":"b","c":"d","e":"f",)";  // 12 quotes
    struct Case {
        std::string data;
        std::string name;
    };
    const Case cases[] = {
        {twelve + R"("name)", "name"},                     // exactly 13: the rest of the text
        {twelve + R"("City Sprint","x")", "City Sprint"},  // 14 or more: up to the next quote
        {twelve + R"("")", ""},
        {twelve, ""},  // fewer than 13: no such piece
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserLoginHandler::ExtractEventNameFromRawData(c.data), c.name) << c.data;
    }
}

}  // namespace
}  // namespace citydrive
