/*
 * Sends stored notifications to players' devices through a replaceable sender. Relay looks up
 * token and text by notification id, so the rows must be committed before it is called.
 */
#include "PushRelay.h"

#include "platform/base/Log.h"

namespace citydrive::server {

void PushRelay::SetSender(std::shared_ptr<PushSender> sender) {
    std::lock_guard lock(mutex_);
    sender_ = std::move(sender);
}

void PushRelay::Relay(Database& database, const std::vector<std::int64_t>& notificationIds) const {
    std::shared_ptr<PushSender> sender;
    {
        // The copied pointer keeps the sender alive if SetSender replaces it meanwhile, and no
        // lock is held during slow sends.
        std::lock_guard lock(mutex_);
        sender = sender_;
    }
    if (!sender || notificationIds.empty()) {
        return;
    }
    // Messages are collected first, so the database read is over before sending starts. A
    // notification whose player has no enabled, non-empty token is skipped.
    std::vector<PushNotification> pushes = database.Read([&](SqliteConnection& db) {
        std::vector<PushNotification> found;
        for (const std::int64_t id : notificationIds) {
            auto row = db.Prepare(
                "SELECT p.fcm_token, n.subject, n.message FROM notifications AS n "
                "JOIN push_tokens AS p ON p.user_id = n.user_id "
                "WHERE n.id = ? AND p.enabled = 1 AND p.fcm_token <> ''");
            row.Bind(1, id);
            if (row.Step()) {
                found.push_back({row.Text(0), kSenderName, id, row.Text(1), row.Text(2)});
            }
        }
        return found;
    });
    for (const PushNotification& push : pushes) {
        try {
            sender->Send(push);
        } catch (const std::exception& error) {
            // The notification stays in the inbox; only the push is lost.
            Log().warn("push of notification {} failed: {}", push.notificationId, error.what());
        }
    }
}

}  // namespace citydrive::server
