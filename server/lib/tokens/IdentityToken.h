#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace citydrive::server {

// ID tokens of the development sign-in service: HS256 JWTs with
// iss "citydrive-dev-identity", aud = the web client id, and the claims
// email, sub and exp. The sign-in SDK stand-in issues them; the backend
// accepts a Google login only with one that verifies.
inline constexpr std::string_view kIdentityIssuer = "citydrive-dev-identity";

struct IdentityClaims {
    std::string email;
    std::string sub;
    std::int64_t exp = 0;  // seconds since the epoch
};

std::string IssueIdentityToken(
    std::string_view key, std::string_view clientId, std::string_view email, std::string_view sub,
    std::chrono::seconds ttl,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The claims when the token is signed under `key`, issued by the development
// identity service for `clientId`, and not expired at `now`.
std::optional<IdentityClaims> VerifyIdentityToken(
    std::string_view key, std::string_view clientId, std::string_view token,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace citydrive::server
