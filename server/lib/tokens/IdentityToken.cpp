/*
 * Issues and checks identity tokens by wrapping a fixed set of claims in Hs256Jwt. Issuing signs
 * the claims; verifying has the signature checked first and reads the claims only after that, so
 * nothing unsigned decides anything. Both sides take the time as an argument and compare it in
 * whole seconds.
 */
#include "tokens/IdentityToken.h"

#include "tokens/Hs256Jwt.h"

namespace citydrive::server {

namespace {
std::int64_t Seconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}
}  // namespace

std::string IssueIdentityToken(std::string_view key, std::string_view clientId,
                               std::string_view email, std::string_view sub,
                               std::chrono::seconds ttl,
                               std::chrono::system_clock::time_point now) {
    nlohmann::json claims = {{"iss", kIdentityIssuer}, {"aud", clientId},
                             {"email", email},         {"sub", sub},
                             {"iat", Seconds(now)},    {"exp", Seconds(now) + ttl.count()}};
    return Hs256Jwt::Sign(key, claims);
}

std::optional<IdentityClaims> VerifyIdentityToken(std::string_view key, std::string_view clientId,
                                                  std::string_view token,
                                                  std::chrono::system_clock::time_point now) {
    // Without a key no token is accepted, whatever its signature.
    if (key.empty()) {
        return std::nullopt;
    }
    const auto claims = Hs256Jwt::Verify(key, token);
    if (!claims) {
        return std::nullopt;
    }
    const auto& c = *claims;
    // Presence and type are checked before each value is used, as reading a missing or mistyped
    // claim is an error in the JSON library. aud must be one string equal to clientId; a list is
    // refused.
    if (!c.contains("iss") || !c["iss"].is_string() || c["iss"] != kIdentityIssuer ||
        !c.contains("aud") || !c["aud"].is_string() || c["aud"] != clientId ||
        !c.contains("email") || !c["email"].is_string() || !c.contains("sub") ||
        !c["sub"].is_string() || !c.contains("exp") || !c["exp"].is_number_integer()) {
        return std::nullopt;
    }
    IdentityClaims result{c["email"].get<std::string>(), c["sub"].get<std::string>(),
                          c["exp"].get<std::int64_t>()};
    // The second named by exp is already too late: issued at 1000 with a ttl of 60, a token passes
    // at 1059 and fails at 1060.
    if (result.exp <= Seconds(now) || result.email.empty()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace citydrive::server
