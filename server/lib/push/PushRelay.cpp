/*
 * Looks up the push targets of new notifications in one store read, then sends them one by one on
 * the caller's thread. The sender can be swapped from another thread meanwhile, as the mutex
 * guards the pointer.
 */
#include "push/PushRelay.h"

#include "platform/base/Log.h"

namespace citydrive::server {

void PushRelay::SetSender(std::shared_ptr<PushSender> sender) {
    std::lock_guard lock(mutex_);
    sender_ = std::move(sender);
}

void PushRelay::Relay(Store& store, const std::vector<std::int64_t>& notificationIds) const {
    // The copy keeps the sender alive during the sends, and the lock is not held while they run,
    // so a slow push does not delay SetSender.
    std::shared_ptr<PushSender> sender;
    {
        std::lock_guard lock(mutex_);
        sender = sender_;
    }
    if (!sender || notificationIds.empty()) {
        return;
    }
    std::vector<PushNotification> pushes = store.Read([&](StoreReads& reads) {
        std::vector<PushNotification> found;
        for (const std::int64_t id : notificationIds) {
            if (auto target = reads.FindPushTarget(id)) {
                found.push_back({target->token, kSenderName, id, target->subject, target->message});
            }
        }
        return found;
    });
    // Sending starts after the read has ended; the try is inside the loop so that one failure does
    // not stop the rest.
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
