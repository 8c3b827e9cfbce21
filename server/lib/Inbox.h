#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "ServerContext.h"

namespace citydrive::server {

// Players' notifications and push-token registrations. The backend keeps
// every notification it would push; the inbox lists them.
class Inbox {
  public:
    explicit Inbox(const ServerContext& context) : context_(context) {}

    // Inside a caller's transaction, so a notification is written together
    // with the change it announces.
    static std::int64_t Add(SqliteConnection& db, std::int64_t userId, const std::string& subject,
                            const std::string& message, std::int64_t nowMs);

    nlohmann::ordered_json List(std::int64_t userId) const;
    nlohmann::ordered_json MarkRead(std::int64_t userId, const std::string& notificationId) const;
    nlohmann::ordered_json RegisterPushToken(std::int64_t userId, const std::string& body) const;

  private:
    const ServerContext& context_;
};

}  // namespace citydrive::server
