#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "ServerContext.h"

namespace citydrive::server {

// Players' points: signed score posts, the total, withdrawals and their
// history, and referral rewards. A player's balance is the sum of their
// ledger entries, kept beside the player by the schema; every change is one
// entry, written in one transaction with whatever it depends on.
class Ledger {
  public:
    explicit Ledger(const ServerContext& context) : context_(context) {}

    nlohmann::ordered_json PostScore(std::int64_t userId, const std::string& body) const;
    nlohmann::ordered_json Total(std::int64_t userId, const std::string& gameId) const;
    nlohmann::ordered_json Withdraw(std::int64_t userId, const std::string& body) const;
    nlohmann::ordered_json Transactions(std::int64_t userId) const;
    nlohmann::ordered_json ReferralHistory(std::int64_t userId, const std::string& pageNumber,
                                           const std::string& pageSize) const;

  private:
    // Refuses a body whose signed text or signature does not hold, or whose
    // time lies too far ahead of `nowMs` or before the replay window.
    void CheckSigned(const std::string& rebuilt, const std::string& message,
                     const std::string& signature, std::int64_t timestamp, std::int32_t gameId,
                     std::int64_t nowMs) const;
    // Kept signatures older than this may be swept.
    std::int64_t ForgetSignaturesBefore(std::int64_t nowMs) const;

    const ServerContext& context_;
};

}  // namespace citydrive::server
