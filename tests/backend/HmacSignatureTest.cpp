/*
 * Checks GetHMACBase64Text against known signatures of plain, multi-byte and empty text, and
 * checks that it throws when the key is empty. The key comes from the environment, so each test
 * sets it before it signs.
 */
#include <gtest/gtest.h>

#include "backend/HmacSignature.h"
#include "backend/SigningError.h"
#include "support/ScopedEnv.h"

namespace citydrive {
namespace {

constexpr const char* kKey =
    "0123456789abcdefghijklmnopqrst";  // 30 characters, as the backend shares

TEST(GetHMACBase64Text, MatchesReferenceSignatures) {
    testing::ScopedEnv key("CITYDRIVE_PRIVATE_KEY", kKey);
    // Reference values from an independent HMAC-SHA256 and Base64 tool.
    const struct {
        const char* text;
        const char* signature;
    } cases[] = {
        {"score=150&type=lvl3&timestamp=1700000000000&gameId=5&",
         "dXTMFdwNRRxZIFwXrvaKUY/8WbErZoE6si37kqR8KQ4="},
        {"Grüße, Zürich ✓ 東京", "REUhJnBhXuBHA4nyGeKG3DuI0557FKt6Mvx1wMWVn2w="},
        {"", "qV9CwGI6HBsO2MScD468htuK05+098f4qHW0YZyW2rs="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string signature = GetHMACBase64Text(c.text);
        EXPECT_EQ(signature, c.signature);
        // HMAC-SHA256 gives 32 bytes. Base64 turns the first 30 into 40 characters and the last
        // two into three characters and one '=', which makes 44.
        EXPECT_EQ(signature.size(), 44u);
        EXPECT_EQ(signature.back(), '=');
        EXPECT_EQ(GetHMACBase64Text(c.text), signature) << "signing is repeatable";
    }
}

TEST(GetHMACBase64Text, FailsWithoutAKey) {
    testing::ScopedEnv key("CITYDRIVE_PRIVATE_KEY", "");
    EXPECT_THROW(GetHMACBase64Text("score=1&"), SigningError);
}

}  // namespace
}  // namespace citydrive
