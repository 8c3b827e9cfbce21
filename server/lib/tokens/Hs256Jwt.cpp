/*
 * Signs JSON claims into compact HS256 tokens and verifies such tokens. The HMAC covers the
 * encoded header and payload exactly as they stand in the token, so Verify() checks the signature
 * before it decodes or parses anything. Claims are returned uninterpreted; judging an expiry, say,
 * is up to the caller.
 */
#include "tokens/Hs256Jwt.h"

#include "platform/base/Crypto.h"

namespace citydrive::server {

namespace {
const std::string kHeader = R"({"alg":"HS256","typ":"JWT"})";
}

std::string Hs256Jwt::Sign(std::string_view key, const nlohmann::json& claims) {
    std::string signingInput =
        crypto::Base64UrlEncode(kHeader) + "." + crypto::Base64UrlEncode(claims.dump());
    return signingInput + "." + crypto::Base64UrlEncode(crypto::HmacSha256(key, signingInput));
}

std::optional<nlohmann::json> Hs256Jwt::Verify(std::string_view key, std::string_view token) {
    const auto firstDot = token.find('.');
    if (firstDot == std::string_view::npos) {
        return std::nullopt;
    }
    const auto secondDot = token.find('.', firstDot + 1);
    // Exactly two dots are accepted.
    if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != token.npos) {
        return std::nullopt;
    }
    const std::string_view signingInput = token.substr(0, secondDot);
    // For "a.b.c" the HMAC is taken over "a.b" and its encoding compared with "c", in constant
    // time so that timing does not reveal how much matched.
    const std::string expected = crypto::Base64UrlEncode(crypto::HmacSha256(key, signingInput));
    if (!crypto::ConstantTimeEquals(expected, token.substr(secondDot + 1))) {
        return std::nullopt;
    }
    const auto header = crypto::Base64UrlDecode(token.substr(0, firstDot));
    const auto payload =
        crypto::Base64UrlDecode(token.substr(firstDot + 1, secondDot - firstDot - 1));
    if (!header || !payload) {
        return std::nullopt;
    }
    // Malformed JSON yields a discarded value instead of an exception, and is_object() rejects it.
    const auto headerJson = nlohmann::json::parse(crypto::ToString(*header), nullptr, false);
    if (!headerJson.is_object() || !headerJson.contains("alg") || headerJson["alg"] != "HS256") {
        return std::nullopt;
    }
    auto claims = nlohmann::json::parse(crypto::ToString(*payload), nullptr, false);
    if (!claims.is_object()) {
        return std::nullopt;
    }
    return claims;
}

}  // namespace citydrive::server
