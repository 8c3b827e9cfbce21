/*
 * Fetches the player's notifications, makes a row for each, and fills the details panel when a row
 * is clicked. checkforClone starts the fetch if it finds no row copy; the answer reaches ShowList,
 * which sets the unread badge and calls NotificationsTable for each entry. That method also stores
 * the texts in Prefs under the notification's id, and the click handler reads them back from
 * there, not from the answer. Both requests are built in currentRequest, so it holds whichever was
 * made last.
 */
#include "notify/GetUserNotification.h"

#include <charconv>
#include <optional>

#include "account/AccountCall.h"
#include "account/AuthenticatedRequest.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "notify/NotificationDate.h"
#include "platform/base/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/RowList.h"
#include "platform/ui/Text.h"

namespace citydrive {

namespace {

// A direct child of a row, by the name the template gives it.
GameObject* Part(GameObject& row, std::string_view name) {
    // Only direct children are compared, and the first match wins. A missing part yields nullptr,
    // which ShowText and Show accept, so a row lacking one part still gets the others.
    for (int i = 0; i < row.transform().childCount(); ++i) {
        GameObject& child = row.transform().GetChild(i).gameObject();
        if (child.name() == name) {
            return &child;
        }
    }
    Log().warn("a notification row has no \"{}\"", name);
    return nullptr;
}

void ShowText(GameObject* part, const std::string& text) {
    if (Text* label = part != nullptr ? part->GetComponent<Text>() : nullptr) {
        label->text = text;
    }
}

void Show(GameObject* part, bool shown) {
    if (part != nullptr) {
        part->SetActive(shown);
    }
}

// The unread count as the backend wrote it; anything but a decimal integer
// reads as no count, so the badge stays hidden.
std::optional<long long> DecimalCount(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit, so the end check is what rejects
    // "12a"; "12" gives 12. A leading space or an overflowing number is an error. "-3" does parse,
    // and ShowList's test for more than 0 hides the badge for it.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The i-th child text of the details panel's content.
Text* DetailsText(GameObject& content, int index) {
    // A panel with fewer than three children gets only the texts that have a place.
    if (index >= content.transform().childCount()) {
        return nullptr;
    }
    return content.transform().GetChild(index).gameObject().GetComponent<Text>();
}
}  // namespace

void GetUserNotification::checkforClone() {
    // Any list's copy counts: the name is all the engine gives them.
    if (GameObject::Find(kRowCopyName) == nullptr) {
        getUserPushNotifications();
    }
}

void GetUserNotification::getUserPushNotifications() {
    currentRequest = AuthenticatedRequest("GET", GameConfig::baseUrl + "user/notifications");
    currentRequest.ignoreHttpErrors = true;
    AccountCall<getNotifications>(
        *this, currentRequest, "notifications failed",
        [](GetUserNotification& inbox, getNotifications& answer) { inbox.ShowList(answer); });
}

void GetUserNotification::ShowList(const getNotifications& answer) {
    notificationEntries = static_cast<std::int32_t>(answer.data.size());
    // With no entries the badge is hidden and the method returns before any row or count text is
    // touched.
    if (notificationEntries == 0) {
        Log().info("zero entries");
        SetActive(UnreadImage, false);
        return;
    }
    const std::optional<long long> unread = DecimalCount(answer.unreadNotification);
    SetActive(UnreadImage, unread && *unread > 0);
    // The count is written as received, even when it is not a number and the badge is hidden.
    SetText(UnreadCountText, answer.unreadNotification);
    // The index also sets the row's place: entry 2 lies two steps of 95, so 190, below the first.
    for (std::int32_t i = 0; i < notificationEntries; ++i) {
        const variables& entry = answer.data[static_cast<std::size_t>(i)];
        NotificationsTable(entry.id, entry.subject, entry.message, entry.is_read, entry.createdAt,
                           i);
    }
}

void GetUserNotification::NotificationsTable(std::int32_t id, const std::string& subject,
                                             const std::string& message, bool isRead,
                                             const std::string& createdAt, std::int32_t i) {
    // The first row at the top, each further one a step lower.
    GameObject* row =
        RowList(kRowStep, 0).CopyRow(templateForNotification, containerForNotification, i);
    if (row == nullptr) {
        Log().warn("the inbox has no row template or container");
        return;
    }

    // A date that is not one is shown as the backend wrote it.
    const std::string date = NotificationDate::ToLocalGeneral(createdAt).value_or(createdAt);
    ShowText(Part(*row, "SubjectText"), subject);
    ShowText(Part(*row, "DescriptionText"), message);
    ShowText(Part(*row, "DateText"), date);

    // OnNotificationButtonClicked rebuilds these keys from a prefix and the id as text, so both
    // ways must give the same key. The date is stored already formatted, which makes the details
    // show the same text as the row.
    Prefs::SetString(PreferenceKeys::Subject(id), subject);
    Prefs::SetString(PreferenceKeys::Message(id), message);
    Prefs::SetString(PreferenceKeys::CreatedAt(id), date);

    if (GameObject* background = Part(*row, "bgImage")) {
        if (Button* button = background->GetComponent<Button>()) {
            // The click comes after this call has returned and may come after the inbox is gone.
            // The listener therefore holds a handle, checked on each click, and its own copy of
            // the id text.
            const Handle<GetUserNotification> self = handle<GetUserNotification>();
            const std::string key = std::to_string(id);
            button->onClick.AddListener([self, key] {
                if (GetUserNotification* inbox = self.get()) {
                    inbox->OnNotificationButtonClicked(key);
                }
            });
        }
    }
    Show(Part(*row, "EmailUnreadImage"), !isRead);
    Show(Part(*row, "EmailReadImage"), isRead);
    // Activated last, when the texts, listener and read markers are in place, so the row appears
    // even if the copy starts out inactive.
    row->SetActive(true);
}

void GetUserNotification::OnNotificationButtonClicked(const std::string& id) {
    if (GameObject* content = templateForNotificationDetails.get()) {
        // The order is that of the content's children: subject, date, message. Reordering them in
        // the scene would put the texts in the wrong fields.
        const std::string texts[] = {
            Prefs::GetString(std::string(PreferenceKeys::kSubjectPrefix) + id),
            Prefs::GetString(std::string(PreferenceKeys::kCreatedAtPrefix) + id),
            Prefs::GetString(std::string(PreferenceKeys::kMessagePrefix) + id)};
        for (int i = 0; i < 3; ++i) {
            if (Text* text = DetailsText(*content, i)) {
                text->text = texts[i];
            }
        }
    }
    SetActive(DetailsPanel, true);
    setNotificationStatustoRead(id);
}

// Takes the id as text because it goes straight into the query string; the click passes the
// decimal form of the notification's id.
void GetUserNotification::setNotificationStatustoRead(const std::string& notificationId) {
    Log().info("{} our id", notificationId);
    currentRequest = AuthenticatedRequest(
        "PUT", GameConfig::baseUrl + "user/notifications?notificationId=" + notificationId);
    currentRequest.ignoreHttpErrors = true;
    AccountCall<flipNotificationStatus>(
        *this, currentRequest, "failure in updating notification status",
        [](GetUserNotification* /*inbox*/, flipNotificationStatus& answer) {
            // The handler ignores the inbox and works only on the shared client and the log.
            HttpClient::Shared().ClearDefaultParams();
            Log().info("{}", answer.message);
        });
}

}  // namespace citydrive
