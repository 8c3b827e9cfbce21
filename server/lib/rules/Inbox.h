#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "service/ServerContext.h"

namespace citydrive::server {

// Players' notifications and push-token registrations. The backend keeps
// every notification it would push; the inbox lists them.
class Inbox {
  public:
    explicit Inbox(const ServerContext& context) : context_(context) {}

    nlohmann::ordered_json List(std::int64_t userId) const;
    nlohmann::ordered_json MarkRead(std::int64_t userId, const std::string& notificationId) const;
    nlohmann::ordered_json RegisterPushToken(std::int64_t userId, const std::string& body) const;

  private:
    const ServerContext& context_;
};

}  // namespace citydrive::server
