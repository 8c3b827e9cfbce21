/*
 * Delivers the backend's push notifications to the device in this process. ConnectPush installs a
 * DevicePushChannel as the backend's sender, and its Send passes matching notifications on to
 * PushMessaging.
 */
#include "PushWiring.h"

#include <memory>

#include "BackendSession.h"
#include "admin/Admin.h"
#include "platform/base/Log.h"
#include "platform/sdk/PushMessaging.h"
#include "service/EmbeddedServer.h"

namespace citydrive {

void DevicePushChannel::Send(const server::PushNotification& notification) {
    if (notification.token != PushMessaging::DeviceToken()) {
        Log().info("push of notification {} is for another device", notification.notificationId);
        return;
    }
    PushMessaging::Deliver({notification.from, std::to_string(notification.notificationId),
                            notification.subject, notification.message});
}

void ConnectPush(BackendSession& session) {
    PushMessaging::RegisterDevice(session.dataDir());
    // The device is registered in both cases; a null server just means there is no sender to
    // install.
    if (server::EmbeddedServer* backend = session.server()) {
        backend->admin().SetPushSender(std::make_shared<DevicePushChannel>());
    }
}

}  // namespace citydrive
