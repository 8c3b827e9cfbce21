/*
 * Keeps each player's notifications and push token in the database. Add writes on a connection its
 * caller supplies, while the other methods lease their own through Read or Write. Input is parsed
 * and checked before the write transaction begins, so a refused request does not take the write
 * lock.
 */
#include "Inbox.h"

#include <charconv>

#include "ApiError.h"
#include "RequestFields.h"
#include "TimeText.h"

namespace citydrive::server {

namespace {
constexpr std::size_t kMaxPushTokenLength = 4096;
}

// Opens no transaction of its own: called from inside a Write, the notification is committed or
// rolled back together with the caller's other changes. A new row starts unread, with both times
// equal.
std::int64_t Inbox::Add(SqliteConnection& db, std::int64_t userId, const std::string& subject,
                        const std::string& message, std::int64_t nowMs) {
    db.Prepare(
          "INSERT INTO notifications (user_id, subject, message, is_read, created_at, updated_at) "
          "VALUES (?, ?, ?, 0, ?, ?)")
        .Bind(1, userId)
        .Bind(2, subject)
        .Bind(3, message)
        .Bind(4, nowMs)
        .Bind(5, nowMs)
        .Run();
    return db.LastInsertId();
}

// Returns the player's whole inbox, newest id first, without a limit. The unread count is taken in
// the same pass, so it always agrees with the rows sent, and it goes out as text, such as "3".
nlohmann::ordered_json Inbox::List(std::int64_t userId) const {
    return context_.database->Read([&](SqliteConnection& db) {
        auto rows = db.Prepare(
            "SELECT id, subject, message, is_read, created_at, updated_at FROM notifications "
            "WHERE user_id = ? ORDER BY id DESC");
        rows.Bind(1, userId);
        auto data = nlohmann::ordered_json::array();
        std::int64_t unread = 0;
        while (rows.Step()) {
            const bool isRead = rows.Int(3) != 0;
            unread += isRead ? 0 : 1;
            data.push_back({{"id", rows.Int(0)},
                            {"subject", rows.Text(1)},
                            {"message", rows.Text(2)},
                            {"is_read", isRead},
                            {"user_id", userId},
                            {"createdAt", TimeText::Iso(rows.Int(4))},
                            {"updatedAt", TimeText::Iso(rows.Int(5))}});
        }
        return nlohmann::ordered_json{{"code", 200},
                                      {"data", std::move(data)},
                                      {"unreadNotification", std::to_string(unread)}};
    });
}

nlohmann::ordered_json Inbox::MarkRead(std::int64_t userId,
                                       const std::string& notificationId) const {
    std::int64_t id = 0;
    const auto* end = notificationId.data() + notificationId.size();
    const auto parsed = std::from_chars(notificationId.data(), end, id);
    // from_chars stops at the first character that does not fit, so the end pointer must be
    // checked too: "12abc" parses as 12 but leaves "abc". A number too large for 64 bits sets ec,
    // and "-5" parses cleanly and is caught by the sign test.
    if (notificationId.empty() || parsed.ec != std::errc() || parsed.ptr != end || id <= 0) {
        throw ApiError::Of(400, "notificationId must be a positive integer");
    }
    const bool changed = context_.database->Write([&](SqliteConnection& db) {
        // The owner is part of the match: another player's id reads as unknown.
        db.Prepare(
              "UPDATE notifications SET is_read = 1, updated_at = ? WHERE id = ? AND user_id = ?")
            .Bind(1, context_.NowMs())
            .Bind(2, id)
            .Bind(3, userId)
            .Run();
        // SQLite counts the rows an UPDATE matches, even if the values stay the same, so marking a
        // notification a second time also succeeds and renews updated_at. The id is the primary
        // key, so the count is 0 or 1.
        return db.Changes() == 1;
    });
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
    // size() counts bytes, not characters.
    if (token.size() > kMaxPushTokenLength) {
        throw ApiError::Of(400, "fcmToken is too long");
    }
    context_.database->Write([&](SqliteConnection& db) {
        // user_id is the table's primary key, so a player has one token: registering again, for
        // instance from a second device, overwrites the first. Turning notifications off keeps the
        // row and stores enabled as 0.
        db.Prepare(
              "INSERT INTO push_tokens (user_id, fcm_token, game_id, enabled, updated_at) "
              "VALUES (?, ?, ?, ?, ?) ON CONFLICT(user_id) DO UPDATE SET "
              "fcm_token = excluded.fcm_token, game_id = excluded.game_id, "
              "enabled = excluded.enabled, updated_at = excluded.updated_at")
            .Bind(1, userId)
            .Bind(2, token)
            .Bind(3, static_cast<std::int64_t>(gameId))
            .Bind(4, static_cast<std::int64_t>(enabled ? 1 : 0))
            .Bind(5, context_.NowMs())
            .Run();
    });
    return {{"code", 200}, {"message", enabled ? "Notifications on" : "Notifications off"}};
}

}  // namespace citydrive::server
