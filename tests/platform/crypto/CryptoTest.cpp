/*
 * Checks the crypto helpers against a published HMAC vector, Base64 round trips and malformed
 * input, text comparison and random text. The cases share no state, so they can run in any order.
 */
#include "platform/crypto/Crypto.h"

#include <gtest/gtest.h>

namespace citydrive::crypto {
namespace {

// RFC 4231 test case 2.
TEST(Crypto, HmacSha256MatchesPublishedVector) {
    const Bytes mac = HmacSha256("Jefe", "what do ya want for nothing?");
    EXPECT_EQ(Base64Encode(mac), "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=");
}

TEST(Crypto, Base64RoundTripsEveryPaddingLength) {
    // The lengths 0 to 6 cover each remainder modulo 3 twice or more, so no, two and one padding
    // characters all occur.
    for (std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        const auto decoded = Base64Decode(Base64Encode(text));
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(ToString(*decoded), text);
        const auto url = Base64UrlDecode(Base64UrlEncode(text));
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(ToString(*url), text);
    }
    EXPECT_EQ(Base64Encode(std::string_view("foobar")), "Zm9vYmFy");
    EXPECT_EQ(Base64Encode(std::string_view("fo")), "Zm8=");
}

TEST(Crypto, Base64RejectsMalformedText) {
    EXPECT_FALSE(Base64Decode("abc"));
    // The length and the padding are well formed here, so the refusal must come from the '!'.
    EXPECT_FALSE(Base64Decode("ab!="));
    // '+' belongs to the standard alphabet; the URL one has '-' in its place.
    EXPECT_FALSE(Base64UrlDecode("ab+c"));
}

TEST(Crypto, ConstantTimeEqualsComparesWholeText) {
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "ab"));
}

TEST(Crypto, RandomAlphanumericHasRequestedLengthAndAlphabet) {
    const std::string text = RandomAlphanumeric(30);
    ASSERT_EQ(text.size(), 30u);
    for (char c : text) {
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
    }
    EXPECT_NE(RandomAlphanumeric(30), text);
}

}  // namespace
}  // namespace citydrive::crypto
