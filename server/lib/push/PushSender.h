#pragma once
#include <cstdint>
#include <string>

namespace citydrive::server {

// A notification on its way to one device through the push service.
struct PushNotification {
    std::string token;  // the device's registration token
    std::string from;   // the sender, as the device sees it
    std::int64_t notificationId = 0;
    std::string subject;
    std::string message;
};

// Where the backend hands notifications to be pushed. The reference backend
// has no push service of its own: in-process the runner connects one to the
// device's SDK; without one nothing is pushed and the inbox still lists all.
class PushSender {
  public:
    virtual ~PushSender() = default;
    // Called after the notification is committed; must not block for long.
    virtual void Send(const PushNotification& notification) = 0;
};

}  // namespace citydrive::server
