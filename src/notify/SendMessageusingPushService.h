#pragma once
#include "platform/engine/Component.h"
#include "platform/sdk/PushMessaging.h"

namespace citydrive {

// Listens to the push-messaging SDK: keeps each new registration token under
// "fcmtoken" (sent later by the notifications switch) and logs incoming
// messages. Both handlers run on the SDK's thread; the one preference write
// goes through the store's lock.
class SendMessageusingPushService : public Component {
  public:
    SendMessageusingPushService() = default;
    // A copy subscribes on its own Start; it never shares the original's subscriptions.
    SendMessageusingPushService(const SendMessageusingPushService& other) : Component(other) {}

    void Start() override;
    void OnDestroy() override;

    void OnTokenReceived(const void* sender, const PushMessaging::TokenReceivedEventArgs& token);
    void OnMessageReceived(const void* sender, const PushMessaging::MessageReceivedEventArgs& e);

  private:
    PushMessaging::SubscriptionId tokenSubscription_ = 0;
    PushMessaging::SubscriptionId messageSubscription_ = 0;
};

}  // namespace citydrive
