/*
 * Serves a player's notifications and stores push-token registrations. List is a single store
 * read, while MarkRead and RegisterPushToken check their input first and then make one write, so a
 * refused request opens no unit of work.
 */
#include "rules/Inbox.h"

#include <charconv>

#include "rules/ApiError.h"
#include "rules/RequestFields.h"
#include "rules/TimeText.h"

namespace citydrive::server {

namespace {
constexpr std::size_t kMaxPushTokenLength = 4096;
}

nlohmann::ordered_json Inbox::List(std::int64_t userId) const {
    const auto notifications =
        context_.store->Read([&](StoreReads& store) { return store.NotificationsOf(userId); });
    auto data = nlohmann::ordered_json::array();
    // Counted over the same rows that are listed, so the number and the list agree; it is sent as
    // text, such as "3".
    std::int64_t unread = 0;
    for (const StoredNotification& notification : notifications) {
        unread += notification.read ? 0 : 1;
        data.push_back({{"id", notification.id},
                        {"subject", notification.subject},
                        {"message", notification.message},
                        {"is_read", notification.read},
                        {"user_id", userId},
                        {"createdAt", TimeText::Iso(notification.createdAtMs)},
                        {"updatedAt", TimeText::Iso(notification.updatedAtMs)}});
    }
    return {
        {"code", 200}, {"data", std::move(data)}, {"unreadNotification", std::to_string(unread)}};
}

nlohmann::ordered_json Inbox::MarkRead(std::int64_t userId,
                                       const std::string& notificationId) const {
    // The whole text must be one number: "12a" stops before the end, "+5" does not parse, "-5"
    // parses but is not positive, and a value too big for 64 bits sets an error code.
    std::int64_t id = 0;
    const auto* end = notificationId.data() + notificationId.size();
    const auto parsed = std::from_chars(notificationId.data(), end, id);
    if (notificationId.empty() || parsed.ec != std::errc() || parsed.ptr != end || id <= 0) {
        throw ApiError::Of(400, "notificationId must be a positive integer");
    }
    const std::int64_t now = context_.NowMs();
    const bool changed = context_.store->Write(
        [&](StoreWrites& store) { return store.MarkNotificationRead(userId, id, now); });
    // The write reports whether it marked anything; false becomes a 404.
    if (!changed) {
        throw ApiError::Of(404, "Notification not found");
    }
    return {{"code", 200}, {"message", "Notification marked as read"}};
}

nlohmann::ordered_json Inbox::RegisterPushToken(std::int64_t userId,
                                                const std::string& body) const {
    const RequestFields fields(body);
    const std::string token = fields.Text("fcmToken");
    const std::int32_t gameId = fields.Int32("gameId");
    const bool enabled = fields.Bool("notification");
    // The limit counts bytes, and a token of exactly 4096 still passes.
    if (token.size() > kMaxPushTokenLength) {
        throw ApiError::Of(400, "fcmToken is too long");
    }
    // Switching notifications off also saves a registration, with enabled set to false.
    const PushToken registration{userId, token, gameId, enabled, context_.NowMs()};
    context_.store->Write([&](StoreWrites& store) { store.SavePushToken(registration); });
    return {{"code", 200}, {"message", enabled ? "Notifications on" : "Notifications off"}};
}

}  // namespace citydrive::server
