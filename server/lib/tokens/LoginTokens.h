#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace citydrive::server {

// The backend's own login tokens: HS256 JWTs whose subject is the user id,
// with an expiry and the user's login version, which the operator raises to
// end every login of a player. The key must hold at least 256 bits.
class LoginTokens {
  public:
    static constexpr std::size_t kMinimumKeyBytes = 32;

    LoginTokens(std::string key, std::chrono::seconds ttl);

    struct Claims {
        std::int64_t userId = 0;
        std::int64_t loginVersion = 0;
    };

    std::string Issue(std::int64_t userId, std::int64_t loginVersion,
                      std::chrono::system_clock::time_point now) const;
    // The claims when the token verifies and has not expired at `now`.
    std::optional<Claims> Verify(const std::string& token,
                                 std::chrono::system_clock::time_point now) const;

  private:
    std::string key_;
    std::chrono::seconds ttl_;
};

}  // namespace citydrive::server
