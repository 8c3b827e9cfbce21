#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "service/ServerContext.h"

namespace citydrive::server {

// Players' points: signed score posts, the total, withdrawals and their
// history, and referral rewards. A player's balance is the sum of their
// ledger entries, kept beside the player by the schema; every change is one
// entry, written in one transaction with whatever it depends on.
class Ledger {
  public:
    explicit Ledger(const ServerContext& context) : context_(context) {}

    // `login`'s token has verified; whether its login is still current is
    // checked in the post's own round trip where the store can, and else by
    // `requireCurrentLogin` (which throws a 401), before anything else of
    // the post is answered.
    nlohmann::ordered_json PostScore(const LoginTokens::Claims& login, const std::string& body,
                                     const std::function<void()>& requireCurrentLogin) const;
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
    // The post a body stands for, once every check that needs no store holds.
    ScorePost CheckedScorePost(const LoginTokens::Claims& login, const std::string& body) const;

    const ServerContext& context_;
};

}  // namespace citydrive::server
