#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace citydrive::server {

// Compact JWTs signed with HMAC-SHA256. The algorithm is fixed here: a token
// whose header names any other algorithm (or "none") never verifies.
class Hs256Jwt {
  public:
    static std::string Sign(std::string_view key, const nlohmann::json& claims);
    // The claims when the signature verifies under `key`; expiry and the other
    // claims are for the caller to check.
    static std::optional<nlohmann::json> Verify(std::string_view key, std::string_view token);
};

}  // namespace citydrive::server
