/*
 * Checks the signed tokens at three levels: the HS256 signing itself, the login tokens built on it
 * and the identity tokens. The cases share one key and one fixed moment, which is passed in as the
 * current time, so expiry never depends on the machine's clock. Refusals are mostly made from a
 * token that is right in other respects, so that one wrong property decides the result.
 */
#include <gtest/gtest.h>

#include "platform/base/Crypto.h"
#include "tokens/Hs256Jwt.h"
#include "tokens/IdentityToken.h"
#include "tokens/LoginTokens.h"

namespace citydrive::server {
namespace {

const std::string kKey(32, 'k');
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

TEST(LoginTokensTest, VerifiesItsOwnTokensUntilTheyExpire) {
    const LoginTokens tokens(kKey, std::chrono::hours(1));
    const std::string token = tokens.Issue(42, 3, kNow);
    for (const auto at : {kNow, kNow + std::chrono::minutes(59)}) {
        const auto claims = tokens.Verify(token, at);
        ASSERT_TRUE(claims);
        EXPECT_EQ(claims->userId, 42);
        EXPECT_EQ(claims->loginVersion, 3);
    }
    // A token is already refused at the exact end of its hour, while 59 minutes still passes.
    EXPECT_FALSE(tokens.Verify(token, kNow + std::chrono::hours(1)));
    EXPECT_FALSE(LoginTokens(std::string(32, 'x'), std::chrono::hours(1)).Verify(token, kNow));
}

TEST(LoginTokensTest, ATokenWithoutALoginVersionIsRefused) {
    // The expiry lies later than kNow and the key is the right one, so neither explains the
    // refusal.
    const nlohmann::json claims = {
        {"iss", "citydrive-server"}, {"sub", "42"}, {"exp", 1'900'000'000}};
    EXPECT_FALSE(
        LoginTokens(kKey, std::chrono::hours(1)).Verify(Hs256Jwt::Sign(kKey, claims), kNow));
}

TEST(LoginTokensTest, RefusesShortKeys) {
    EXPECT_THROW(LoginTokens(std::string(31, 'k'), std::chrono::hours(1)), std::invalid_argument);
}

TEST(Hs256JwtTest, OnlyTheFixedAlgorithmVerifies) {
    const std::string token = Hs256Jwt::Sign(kKey, {{"sub", "1"}});
    EXPECT_TRUE(Hs256Jwt::Verify(kKey, token));
    // The payload is what stands between the first and the last dot: in "h.p.s" these are at 1 and
    // 3, so one character is taken from position 2.
    const std::string payload =
        token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
    // Re-signed correctly, but the header claims another algorithm.
    const std::string otherHeader =
        crypto::Base64UrlEncode(std::string(R"({"alg":"HS512","typ":"JWT"})"));
    const std::string input = otherHeader + "." + payload;
    EXPECT_FALSE(Hs256Jwt::Verify(
        kKey, input + "." + crypto::Base64UrlEncode(crypto::HmacSha256(kKey, input))));
    const std::string none = crypto::Base64UrlEncode(std::string(R"({"alg":"none"})"));
    EXPECT_FALSE(Hs256Jwt::Verify(kKey, none + "." + payload + "."));
    for (const char* garbage : {"", ".", "..", "a.b", "a.b.c.d", "!!.??.**"}) {
        EXPECT_FALSE(Hs256Jwt::Verify(kKey, garbage)) << garbage;
    }
}

TEST(IdentityTokenTest, ChecksIssuerAudienceAndExpiry) {
    const std::string token =
        IssueIdentityToken(kKey, "client", "g@example.com", "sub-1", std::chrono::minutes(5), kNow);
    const auto claims = VerifyIdentityToken(kKey, "client", token, kNow);
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->email, "g@example.com");
    EXPECT_EQ(claims->sub, "sub-1");
    EXPECT_FALSE(VerifyIdentityToken(kKey, "other-client", token, kNow));
    // Five minutes is the whole lifetime, so here too the end itself no longer counts as valid.
    EXPECT_FALSE(VerifyIdentityToken(kKey, "client", token, kNow + std::chrono::minutes(5)));
    EXPECT_FALSE(VerifyIdentityToken("", "client", token, kNow));
    // A login token of the backend is not an identity token.
    const std::string login = LoginTokens(kKey, std::chrono::hours(1)).Issue(1, 0, kNow);
    EXPECT_FALSE(VerifyIdentityToken(kKey, "client", login, kNow));
}

}  // namespace
}  // namespace citydrive::server
