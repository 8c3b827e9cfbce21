/*
 * Opens the menu's inbox against canned answers and checks the rows, the unread badge, the stored
 * copies and the requests sent. A test sets the list answer first and then presses the inbox
 * button, which fetches the list and builds one row per notification. Each notification is also
 * kept in Prefs under its id, and the details panel is filled from there when a row is opened.
 * Rows that already exist suppress another fetch, so a test gets one answer per loaded menu.
 */
#include <fmt/format.h>

#include <ostream>

#include "notify/GetUserNotification.h"
#include "notify/NotifyFixture.h"
#include "platform/ui/Button.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

namespace citydrive::testing {
namespace {

// One notification as the backend describes it. createdAt is in UTC, while the rows show local
// time.
struct Entry {
    int id;
    const char* subject;
    const char* message;
    bool isRead;
    const char* createdAt;
};

// The unread count travels as text, which lets the badge tests send values that are no number.
std::string ListBody(const std::vector<Entry>& entries, const std::string& unread) {
    Json data = Json::array();
    for (const Entry& e : entries) {
        data.push_back({{"id", e.id},
                        {"subject", e.subject},
                        {"message", e.message},
                        {"is_read", e.isRead},
                        {"user_id", 4},
                        {"createdAt", e.createdAt},
                        {"updatedAt", e.createdAt}});
    }
    return Json{{"code", 200}, {"data", data}, {"unreadNotification", unread}}.dump();
}

// Rows are expected in this order, from the top down. The ids differ from the positions, so mixing
// up the two would show, and the one read entry sits between two unread ones.
const std::vector<Entry> kThree = {
    {17, "Double points", "This weekend only", false, "2026-12-24T09:06:51.000Z"},
    {12, "Withdrawal completed", "50000 ORB paid out in BTC.", true, "2026-12-20T18:30:00.000Z"},
    {3, "Welcome to citydrive", "Drive and earn.", false, "2026-07-01T12:00:00.000Z"},
};

class InboxTest : public NotifyFixture {
  protected:
    void SetUp() override { LoadMenu(); }

    // Copies what a row shows at the time of the call. Only the object pointer refers to the live
    // row, and it doesn't own it.
    struct Row {
        GameObject* object;
        float y;
        std::string subject, message, date;
        bool readMarker, unreadMarker;
    };
    static std::vector<Row> Rows() {
        std::vector<Row> rows;
        Transform& list = GameObject::Find("InboxList")->transform();
        for (int i = 0; i < list.childCount(); ++i) {
            GameObject& row = list.GetChild(i).gameObject();
            // The list also holds the hidden template that the rows are copied from. Copies carry
            // the "(Clone)" suffix, and everything else is skipped.
            if (row.name() != "template(Clone)") {
                continue;
            }
            const auto text = [&](const char* part) {
                return row.transform().Find(part)->gameObject().GetComponent<Text>()->text;
            };
            const auto shown = [&](const char* part) {
                return row.transform().Find(part)->gameObject().activeSelf();
            };
            rows.push_back({&row, row.transform().anchoredPosition.y, text("SubjectText"),
                            text("DescriptionText"), text("DateText"), shown("EmailReadImage"),
                            shown("EmailUnreadImage")});
        }
        return rows;
    }
    // Find sees only active objects, so null means the badge is hidden.
    static bool BadgeShown() { return GameObject::Find("UnreadBadge") != nullptr; }
    static std::string BadgeText() {
        // Goes through the component's own reference, which also works while the badge is hidden
        // and a search by name would find nothing.
        return GetUserNotification::Instance()->UnreadCountText->text;
    }
    std::size_t ListRequests() const { return Requests("GET", "/user/notifications").size(); }

    // Fixes the time zone so that the expected dates hold on every machine. As a member it is set
    // before SetUp loads the menu.
    ScopedEnv zone{"TZ", std::string("Europe/Berlin")};
};

TEST_F(InboxTest, ListsEveryNotificationAsARowWithMarkersAndTheUnreadBadge) {
    // The answer has to be in place before the press, because the press sends the request.
    SetList(ListBody(kThree, "2"));
    Press("InboxButton");

    const auto sent = Requests("GET", "/user/notifications");
    // Stops here on a wrong count, since the next line reads the first request.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header("jwt"), kJwt);
    EXPECT_TRUE(BadgeShown());
    EXPECT_EQ(TextOf("UnreadCountText"), "2");
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Berlin is one hour ahead of UTC in December and two in July: 09:06:51 becomes 10:06:51 AM,
    // and 12:00 becomes 2:00 PM.
    const char* dates[] = {"12/24/2026 10:06:51 AM", "12/20/2026 7:30:00 PM",
                           "7/1/2026 2:00:00 PM"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const Entry& e = kThree[i];
        // Rows are 95 units apart going down: 0, -95 and -190.
        EXPECT_EQ(rows[i].y, -95.0f * static_cast<float>(i));
        EXPECT_EQ(rows[i].object->transform().anchoredPosition.x, 0.0f);
        EXPECT_EQ(rows[i].subject, e.subject);
        EXPECT_EQ(rows[i].message, e.message);
        EXPECT_EQ(rows[i].date, dates[i]);
        EXPECT_EQ(rows[i].readMarker, e.isRead);
        EXPECT_EQ(rows[i].unreadMarker, !e.isRead);
        EXPECT_EQ(Prefs::GetString(PreferenceKeys::Subject(e.id)), e.subject);
        EXPECT_EQ(Prefs::GetString(PreferenceKeys::Message(e.id)), e.message);
        // The store keeps the date already converted for display, not as it was received.
        EXPECT_EQ(Prefs::GetString(PreferenceKeys::CreatedAt(e.id)), dates[i]);
    }
    // Looked up through its parent, because a search by name would not find an inactive object.
    EXPECT_FALSE(
        GameObject::Find("InboxList")->transform().Find("template")->gameObject().activeSelf());
    EXPECT_EQ(GetUserNotification::Instance()->notificationEntries, 3);
}

struct BadgeCase {
    const char* name;
    const char* unread;
    bool shown;
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const BadgeCase& c, std::ostream* os) { *os << c.name; }

class BadgeTest : public InboxTest, public ::testing::WithParamInterface<BadgeCase> {};

TEST_P(BadgeTest, ShownOnlyForAPositiveDecimalCountAndTheRowsAreBuiltEitherWay) {
    SetList(ListBody(kThree, GetParam().unread));
    Press("InboxButton");
    EXPECT_EQ(BadgeShown(), GetParam().shown);
    EXPECT_EQ(BadgeText(), GetParam().unread) << "the count as received";
    EXPECT_EQ(Rows().size(), 3u);
}

// "2 new" shows that the whole text has to be a number; a leading digit isn't enough. The values 0
// and -1 are numbers but not positive.
INSTANTIATE_TEST_SUITE_P(
    Counts, BadgeTest,
    ::testing::Values(BadgeCase{"Two", "2", true}, BadgeCase{"Zero", "0", false},
                      BadgeCase{"Negative", "-1", false}, BadgeCase{"NotANumber", "two", false},
                      BadgeCase{"NumberWithText", "2 new", false}, BadgeCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<BadgeCase>& info) { return std::string(info.param.name); });

TEST_F(InboxTest, AnEmptyListHidesTheBadgeAndBuildsNoRow) {
    // Switched on beforehand, so that a hidden badge is the result of the fetch and not just the
    // starting state.
    GetUserNotification::Instance()->UnreadImage->SetActive(true);
    LogCapture log;
    Press("InboxButton");
    EXPECT_FALSE(BadgeShown());
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(log.Contains("zero entries"));
}

TEST_F(InboxTest, ADateThatIsNoDateIsShownAsReceived) {
    // The text can't be parsed as a date, yet the row is still built and the text is both shown
    // and stored unchanged.
    SetList(ListBody({{5, "Odd", "Date", false, "last Tuesday"}}, "1"));
    Press("InboxButton");
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].date, "last Tuesday");
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::CreatedAt(5)), "last Tuesday");
}

TEST_F(InboxTest, OpeningARowFillsTheDetailsFromTheStoreAndMarksItReadAtTheBackend) {
    SetList(ListBody(kThree, "2"));
    Press("InboxButton");
    // What the panel shows comes from the store, not from the row.
    Prefs::SetString(PreferenceKeys::Message(17), "kept for 17");

    // The button sits on the row's background image. The stored message was changed just before,
    // so the text in the panel reveals where it came from.
    ASSERT_TRUE(Rows()[0]
                    .object->transform()
                    .Find("bgImage")
                    ->gameObject()
                    .GetComponent<Button>()
                    ->Click());
    ASSERT_TRUE(screens->Settle());

    EXPECT_TRUE(Shown("NotificationDetailsPanel"));
    EXPECT_EQ(TextOf("NotificationDetailsSubject"), "Double points");
    EXPECT_EQ(TextOf("NotificationDetailsDate"), "12/24/2026 10:06:51 AM");
    EXPECT_EQ(TextOf("NotificationDetailsMessage"), "kept for 17");
    const auto marked = Requests("PUT", "/user/notifications");
    ASSERT_EQ(marked.size(), 1u);
    // The id travels in the query and the body stays empty.
    EXPECT_EQ(marked[0].query, "notificationId=17");
    EXPECT_EQ(marked[0].body, "");
    EXPECT_EQ(marked[0].Header("jwt"), kJwt);
    // The device shows the backend's state at the next fetch, not before.
    EXPECT_TRUE(Rows()[0].unreadMarker);
    // The count also stays at 2 although one of the two unread entries has just been opened.
    EXPECT_EQ(TextOf("UnreadCountText"), "2");
}

TEST_F(InboxTest, OpeningTheInboxAgainSendsNoRequestWhileItsRowsExist) {
    SetList(ListBody(kThree, "2"));
    Press("InboxButton");
    Press("InboxCloseButton");
    Press("InboxButton");
    // Two openings but one request: closing the inbox keeps its rows, and these stop the second
    // fetch.
    EXPECT_EQ(ListRequests(), 1u);
    EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(InboxTest, AnyActiveCopyOfATemplateStopsTheFetch) {
    // This object isn't in the inbox list at all. Its name alone is enough to hold back the
    // request.
    GameObject::Create("template(Clone)");
    Press("InboxButton");
    EXPECT_EQ(ListRequests(), 0u);
}

TEST_F(InboxTest, AnAnswerThatIsNoListShowsNothingAndIsLogged) {
    SetList("<html>gateway down</html>");
    // Shown before the failing fetch, to tell a badge left alone from one that was cleared.
    GetUserNotification::Instance()->UnreadImage->SetActive(true);
    LogCapture log;
    Press("InboxButton");
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(BadgeShown()) << "a failed fetch leaves the badge as it was";
    // Either the answer itself or a parse message will do, and the whole log is printed if both
    // are absent.
    EXPECT_TRUE(log.Contains("gateway down") || log.Contains("parse")) << log.Joined();
}

}  // namespace
}  // namespace citydrive::testing
