#include "notify/PushMessagingInitialization.h"

#include "platform/base/Log.h"

namespace citydrive {

void PushMessagingInitialization::Start() {
    // Held weakly and by the standard pointer, not by a Handle: the
    // completion runs on the SDK's thread, where only the control block may
    // be touched.
    const std::weak_ptr<PushMessagingInitialization> self =
        std::static_pointer_cast<PushMessagingInitialization>(shared_from_this());
    PushMessaging::CheckAndFixDependenciesAsync([self](PushMessaging::DependencyStatus status) {
        if (status != PushMessaging::DependencyStatus::Available) {
            Log().error("Could not resolve all push-messaging dependencies: {}",
                        PushMessaging::StatusName(status));
            return;
        }
        if (const auto live = self.lock()) {
            live->app.store(PushMessaging::DefaultInstance());
        }
    });
}

}  // namespace citydrive
