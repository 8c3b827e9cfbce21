#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "push/PushSender.h"
#include "storage/Store.h"

namespace citydrive::server {

// Hands newly created notifications to the push sender, for players whose
// latest push registration has notifications on and a token.
class PushRelay {
  public:
    // The sender name a device sees on the backend's pushes.
    static constexpr const char* kSenderName = "citydrive-rewards";

    void SetSender(std::shared_ptr<PushSender> sender);

    // Ids of notifications just committed; those of players who want no
    // push, or have no token, are skipped.
    void Relay(Store& store, const std::vector<std::int64_t>& notificationIds) const;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<PushSender> sender_;
};

}  // namespace citydrive::server
