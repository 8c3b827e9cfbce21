#include "notify/SendMessageusingPushService.h"

#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/store/Prefs.h"

namespace citydrive {

void SendMessageusingPushService::Start() {
    // `this` is safe in the handlers: OnDestroy unsubscribes, and the SDK
    // returns from Unsubscribe only once no handler of ours is running.
    tokenSubscription_ = PushMessaging::SubscribeTokenReceived(
        [this](const void* sender, const PushMessaging::TokenReceivedEventArgs& token) {
            OnTokenReceived(sender, token);
        });
    messageSubscription_ = PushMessaging::SubscribeMessageReceived(
        [this](const void* sender, const PushMessaging::MessageReceivedEventArgs& e) {
            OnMessageReceived(sender, e);
        });
}

void SendMessageusingPushService::OnDestroy() {
    for (PushMessaging::SubscriptionId* id : {&tokenSubscription_, &messageSubscription_}) {
        if (*id != 0) {
            PushMessaging::Unsubscribe(*id);
            *id = 0;
        }
    }
}

void SendMessageusingPushService::OnTokenReceived(
    const void* /*sender*/, const PushMessaging::TokenReceivedEventArgs& token) {
    // The token identifies the device to the push service; it stays out of the log.
    Log().info("Received Registration Token: ");
    Prefs::SetString(PreferenceKeys::kFcmToken, token.Token);
}

void SendMessageusingPushService::OnMessageReceived(
    const void* /*sender*/, const PushMessaging::MessageReceivedEventArgs& e) {
    Log().info("Received a new message from: {}", e.message.From);
}

}  // namespace citydrive
