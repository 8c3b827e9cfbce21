#pragma once
#include "push/PushSender.h"

namespace citydrive {

class BackendSession;

// The push service between the in-process backend and this process's one
// device: a notification for the device's token reaches its push-messaging
// SDK; one for another token goes nowhere.
class DevicePushChannel final : public server::PushSender {
  public:
    void Send(const server::PushNotification& notification) override;
};

// Registers the device with the push service (its token kept in the data
// folder) and, for the in-process backend, connects the backend's push
// sender to this device's push-messaging SDK. A backend elsewhere has no
// push channel to this process: its notifications reach only the inbox.
void ConnectPush(BackendSession& session);

}  // namespace citydrive
