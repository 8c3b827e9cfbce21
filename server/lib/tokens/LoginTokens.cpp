/*
 * Issues and verifies the login tokens, with one key and lifetime held by the object and not
 * changed after construction. Verification goes from signature to claim types, expiry and finally
 * the user id, and any failure gives the same empty answer.
 */
#include "tokens/LoginTokens.h"

#include <stdexcept>

#include "tokens/Hs256Jwt.h"

namespace citydrive::server {

namespace {
constexpr const char* kIssuer = "citydrive-server";

std::int64_t Seconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}
}  // namespace

LoginTokens::LoginTokens(std::string key, std::chrono::seconds ttl)
    : key_(std::move(key)), ttl_(ttl) {
    // Counted in bytes: 32 times 8 are the 256 bits of the message. Issue and Verify can therefore
    // rely on the length.
    if (key_.size() < kMinimumKeyBytes) {
        throw std::invalid_argument("the login-token key must hold at least 256 bits");
    }
}

std::string LoginTokens::Issue(std::int64_t userId, std::int64_t loginVersion,
                               std::chrono::system_clock::time_point now) const {
    nlohmann::json claims = {{"iss", kIssuer},
                             {"sub", std::to_string(userId)},
                             {"iat", Seconds(now)},
                             {"exp", Seconds(now) + ttl_.count()},
                             {"ver", loginVersion}};
    return Hs256Jwt::Sign(key_, claims);
}

std::optional<LoginTokens::Claims> LoginTokens::Verify(
    const std::string& token, std::chrono::system_clock::time_point now) const {
    const auto claims = Hs256Jwt::Verify(key_, token);
    if (!claims) {
        return std::nullopt;
    }
    const auto& c = *claims;
    if (!c.contains("iss") || !c["iss"].is_string() || c["iss"] != kIssuer || !c.contains("exp") ||
        !c["exp"].is_number_integer() || !c.contains("sub") || !c["sub"].is_string() ||
        !c.contains("ver") || !c["ver"].is_number_integer()) {
        return std::nullopt;
    }
    // A token whose exp equals the current second has expired.
    if (c["exp"].get<std::int64_t>() <= Seconds(now)) {
        return std::nullopt;
    }
    try {
        std::size_t used = 0;
        const std::string sub = c["sub"].get<std::string>();
        // stoll throws when there is no number or it does not fit; the catch below turns that into
        // an empty answer. It also stops at the first non-digit, so "12x" gives 12 with used 2,
        // and the comparison with the size 3 refuses it.
        const std::int64_t id = std::stoll(sub, &used);
        if (used != sub.size() || id <= 0) {
            return std::nullopt;
        }
        // The version is only handed back; comparing it with the user's current one is left to the
        // caller.
        return Claims{id, c["ver"].get<std::int64_t>()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace citydrive::server
