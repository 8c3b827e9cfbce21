/*
 * Walks the notification part of the journey: it turns the switch on, has the operator's message
 * pushed, then opens, reads and reopens the inbox. The steps click through the screens and check
 * what the screen shows against what the game's objects hold, such as the last request, the stored
 * preferences and the count of entries. What they saw collects in inbox_, which the summary turns
 * into one line. The inbox must be open before a notification is opened, and still open when the
 * reopening step starts by closing it.
 */
#include <fmt/format.h>

#include "BackendSession.h"
#include "GameRunner.h"
#include "PlayerJourney.h"
#include "Transcript.h"
#include "admin/Admin.h"
#include "core/PreferenceKeys.h"
#include "notify/GetUserNotification.h"
#include "notify/postFCMToken.h"
#include "platform/base/Log.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/PushMessaging.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/Text.h"
#include "push/PushRelay.h"
#include "service/EmbeddedServer.h"

namespace citydrive {

namespace {
constexpr const char* kOperatorSubject = "Double points weekend";
constexpr const char* kOperatorMessage = "Every checkpoint pays twice until Monday.";
constexpr std::size_t kDeviceLogLines = 64;

// A snapshot of one row on the screen. The texts are copies and stay as they were when a click
// changes the screen; object is borrowed from the scene and holds only while that row exists.
struct Row {
    GameObject* object = nullptr;
    std::string subject, message, date;
    bool unread = false;
};

// Gives an empty string both when the part is absent and when it has no Text, so callers see a
// blank field for either.
std::string PartText(GameObject& row, const char* name) {
    Transform* part = row.transform().Find(name);
    Text* text = part != nullptr ? part->gameObject().GetComponent<Text>() : nullptr;
    return text != nullptr ? text->text : std::string();
}

// The inbox's rows, top to bottom.
std::vector<Row> InboxRows() {
    std::vector<Row> rows;
    GetUserNotification* inbox = GetUserNotification::Instance();
    GameObject* container = inbox != nullptr ? inbox->containerForNotification.get() : nullptr;
    if (container == nullptr) {
        return rows;
    }
    for (int i = 0; i < container->transform().childCount(); ++i) {
        GameObject& child = container->transform().GetChild(i).gameObject();
        // Other children of the container and inactive copies are left out, so that the number of
        // rows can be compared with the inbox's notificationEntries.
        if (child.name() != GetUserNotification::kRowCopyName || !child.activeSelf()) {
            continue;
        }
        Transform* unread = child.transform().Find("EmailUnreadImage");
        rows.push_back({&child, PartText(child, "SubjectText"), PartText(child, "DescriptionText"),
                        PartText(child, "DateText"),
                        unread != nullptr && unread->gameObject().activeSelf()});
    }
    return rows;
}
}  // namespace

void PlayerJourney::TapDeviceLog() {
    // deviceLog_ doubles as the mark that the tap is in place: the switch step and the push step
    // both call this, and only the first call may add a sink.
    if (deviceLog_) {
        return;
    }
    // The SDK writes its handlers' lines at info; the console keeps the
    // level it had, and the tap reads them for the transcript.
    PushMessaging::WaitIdle();
    deviceLog_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(kDeviceLogLines);
    deviceLog_->set_pattern("[%l] %v");
    deviceLog_->set_level(spdlog::level::info);
    // The level moves from the logger to its sinks. With a logger at warn, the old sinks are set
    // to warn and the logger drops to info, so info lines reach the tap but not the console. With
    // a logger at debug, it stays there and the tap's own level holds the debug lines back. The
    // sinks are set before the tap joins them, or it would take the console's level too.
    const spdlog::level::level_enum console = Log().level();
    for (auto& sink : Log().sinks()) {
        sink->set_level(console);
    }
    Log().sinks().push_back(deviceLog_);
    Log().set_level(std::min(console, spdlog::level::info));
}

bool PlayerJourney::TurnOnNotifications() {
    transcript_.Line("notifications: opening the notifications switch");
    if (!Click("NotificationSettingsButton")) {
        return false;
    }
    if (!WaitShown("NotificationSwitch")) {
        return Fail("the notifications switch did not show");
    }
    WaitForBackend();
    postFCMToken* registration = postFCMToken::Instance();
    if (registration == nullptr) {
        return Fail("the notifications switch has no registration");
    }
    transcript_.Line(
        fmt::format("notifications switch shown {} (the scene's state), registered as such",
                    registration->Status ? "on" : "off"));
    // The token arrives from the SDK's own thread when the menu's listener subscribes.
    PushMessaging::WaitIdle();
    const std::string token = Prefs::GetString(PreferenceKeys::kFcmToken);
    if (token.empty()) {
        return Fail("the push-messaging SDK gave the device no registration token");
    }
    TapDeviceLog();
    if (!runner_.screens().Slide("NotificationSwitch", 1)) {
        return Fail(runner_.screens().failure());
    }
    WaitForBackend();
    runner_.engine().RunFrame();
    const auto body = registration->currentRequest.body.value_or(Json::object());
    // This judges the request the game built, not the backend's answer. The fallbacks are values
    // that fail: false, 0, and "x" for the message, which must be present and empty. A request
    // without a body therefore fails as well.
    const bool sent = body.value("notification", false) && body.value("gameId", 0) == 2 &&
                      body.value("fcmToken", "") == token && body.value("message", "x").empty();
    if (!sent) {
        return Fail("turning the switch on did not register the token with notifications on");
    }
    const Image* background = registration->BackgroundImage.get();
    transcript_.Line(fmt::format(
        "notifications switch on: PUT user/fcm with the device's token ({} characters), gameId 2, "
        "notification true; background \"{}\"",
        token.size(), background != nullptr ? background->sprite : std::string()));
    inbox_.switchOn = true;
    return Click("NotificationSettingsCloseButton");
}

bool PlayerJourney::ReceiveOperatorPush(BackendSession& session, const std::string& email) {
    server::EmbeddedServer* backend = session.server();
    // Only an embedded server gives this process an admin API to call. Without one the step counts
    // as skipped, not failed, so the journey can go on.
    if (backend == nullptr) {
        transcript_.Line(
            "push: skipped: a backend elsewhere has no operator here and no push channel to this "
            "device");
        inbox_.push = "skipped (backend elsewhere)";
        return true;
    }
    // The tap has to be in place before the message goes out, since it holds no line written
    // earlier.
    TapDeviceLog();
    backend->admin().Notify(email, kOperatorSubject, kOperatorMessage);
    transcript_.Line(fmt::format("operator: notification \"{}\" sent to {} through the admin API",
                                 kOperatorSubject, email));
    PushMessaging::WaitIdle();
    // Formatted, not summed: the sum trips a false -Warray-bounds in GCC 12.
    const std::string expected =
        fmt::format("Received a new message from: {}", server::PushRelay::kSenderName);
    for (const std::string& line : deviceLog_->last_formatted()) {
        if (line.find(expected) != std::string::npos) {
            std::string shown = line;
            // The formatter ends a line with a line break, which would otherwise split the
            // transcript's line.
            while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) {
                shown.pop_back();
            }
            transcript_.Line("device log: " + shown);
            inbox_.push = "received on the device";
            return true;
        }
    }
    return Fail("the push never reached the device's push-messaging SDK");
}

bool PlayerJourney::OpenInbox() {
    transcript_.Line("inbox: opening it");
    if (!Click("InboxButton") || !WaitShown("InboxPanel")) {
        return Fail("the inbox did not open");
    }
    WaitForBackend();
    runner_.screens().Settle();
    GetUserNotification* inbox = GetUserNotification::Instance();
    const std::vector<Row> rows = InboxRows();
    if (inbox == nullptr || static_cast<int>(rows.size()) != inbox->notificationEntries) {
        return Fail(fmt::format("the inbox shows {} rows for {} notifications listed", rows.size(),
                                inbox != nullptr ? inbox->notificationEntries : -1));
    }
    inbox_.listed = static_cast<int>(rows.size());
    int unread = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        unread += row.unread ? 1 : 0;
        transcript_.Line(fmt::format("inbox row {} ({}): \"{}\" | \"{}\" | {}", i,
                                     row.unread ? "unread" : "read", row.subject, row.message,
                                     row.date));
    }
    // The word hidden marks a badge that is not shown, so that the checks and the summary can tell
    // it from a number and from the empty text of an inbox never opened.
    inbox_.badge = ScreenDriver::IsShown("UnreadBadge") ? TextOf("UnreadCountText") : "hidden";
    transcript_.Line(fmt::format("inbox: {} notifications, unread badge {}", rows.size(),
                                 inbox_.badge == "hidden" ? "hidden" : "\"" + inbox_.badge + "\""));
    // With rows unread, read, unread the count is 2 and the badge must read "2"; with no unread
    // row the badge must be hidden, so a shown "0" fails.
    const bool badgeRight =
        unread > 0 ? inbox_.badge == std::to_string(unread) : inbox_.badge == "hidden";
    if (!badgeRight) {
        return Fail(fmt::format("the badge shows {} for {} unread rows", inbox_.badge, unread));
    }
    return true;
}

bool PlayerJourney::OpenNotification() {
    const std::vector<Row> rows = InboxRows();
    // An empty list is no failure; inbox_.opened stays empty and the summary says that none was
    // opened.
    if (rows.empty()) {
        transcript_.Line("inbox: the backend listed no notification; nothing to open");
        return true;
    }
    const Row& row = rows.front();
    Transform* background = row.object->transform().Find("bgImage");
    Button* button =
        background != nullptr ? background->gameObject().GetComponent<Button>() : nullptr;
    if (button == nullptr || !button->Click()) {
        return Fail("the newest notification's row did not take the click");
    }
    if (!WaitShown("NotificationDetailsPanel")) {
        return Fail("the details panel did not open");
    }
    WaitForBackend();
    const std::string subject = TextOf("NotificationDetailsSubject");
    const std::string date = TextOf("NotificationDetailsDate");
    const std::string message = TextOf("NotificationDetailsMessage");
    transcript_.Line(fmt::format("details panel: \"{}\" | {} | \"{}\"", subject, date, message));
    const std::string& uri = GetUserNotification::Instance()->currentRequest.uri;
    // The id is all that follows "notificationId=", which is 15 characters long: a uri ending in
    // "notificationId=42" gives "42". It has to be the last parameter, or the rest of the query
    // would come along.
    const auto at = uri.find("notificationId=");
    const std::string id = at == std::string::npos ? std::string() : uri.substr(at + 15);
    // Besides the three texts, the subject stored under the request's id must be the row's, which
    // ties the read mark to the row that was clicked.
    if (subject != row.subject || date != row.date || message != row.message || id.empty() ||
        Prefs::GetString(std::string(PreferenceKeys::kSubjectPrefix) + id) != row.subject) {
        return Fail("the details panel does not show the notification that was opened");
    }
    transcript_.Line(
        fmt::format("read mark: PUT user/notifications?notificationId={} (no body)", id));
    inbox_.opened = id;
    return Click("NotificationDetailsCloseButton");
}

bool PlayerJourney::ReopenInbox() {
    if (!Click("InboxCloseButton")) {
        return false;
    }
    runner_.engine().RunFrame();
    // Taken after the close and before the click, so that the comparison below covers the
    // reopening alone.
    const int before = calls_;
    if (!Click("InboxButton") || !WaitShown("InboxPanel")) {
        return Fail("the inbox did not open again");
    }
    runner_.screens().Settle();
    inbox_.reopenedQuietly = calls_ == before;
    transcript_.Line(
        fmt::format("inbox opened again: {} rows, {}", InboxRows().size(),
                    inbox_.reopenedQuietly ? "no request" : "it asked the backend again"));
    if (!inbox_.reopenedQuietly) {
        return Fail("the inbox fetched again while its rows exist");
    }
    return Click("InboxCloseButton");
}

// Reads only what earlier steps left in inbox_, so it works after any of them: a listed of -1
// prints as 0 and an empty badge as not seen.
std::string PlayerJourney::InboxSummary() const {
    return fmt::format(
        "inbox: switch {}, push {}, {} notifications listed, badge {}, {}, reopened {}",
        inbox_.switchOn ? "on" : "not turned on", inbox_.push, std::max(inbox_.listed, 0),
        inbox_.badge.empty() ? "not seen" : inbox_.badge,
        inbox_.opened.empty() ? "none opened"
                              : "notification " + inbox_.opened + " opened and marked read",
        inbox_.reopenedQuietly ? "without a request" : "not checked");
}

}  // namespace citydrive
