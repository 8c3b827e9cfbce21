#pragma once
#include <atomic>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/sdk/PushMessaging.h"

namespace citydrive {

// Makes sure the push-messaging SDK is usable when the scene starts. The
// SDK completes its check on its own thread, so `app` is the only thing the
// completion touches, and it is atomic.
class PushMessagingInitialization : public Component {
  public:
    PushMessagingInitialization() = default;
    PushMessagingInitialization(const PushMessagingInitialization& other) : Component(other) {}

    // The SDK's default application object, once the SDK said it is available.
    std::atomic<std::shared_ptr<const PushMessaging::App>> app;

    void Start() override;
};

}  // namespace citydrive
