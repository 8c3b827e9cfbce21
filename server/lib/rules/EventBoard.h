#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "service/ServerContext.h"

namespace citydrive::server {

// The leaderboard, the live event with its winners and the list of events.
// Other players' e-mails are masked; the asking player sees their own.
class EventBoard {
  public:
    explicit EventBoard(const ServerContext& context) : context_(context) {}

    nlohmann::ordered_json Leaderboard(std::int64_t userId) const;
    nlohmann::ordered_json LiveEvent(std::int64_t userId) const;
    nlohmann::ordered_json RecentEvents(const std::string& pageSize,
                                        const std::string& pageNumber) const;

  private:
    const ServerContext& context_;
};

}  // namespace citydrive::server
