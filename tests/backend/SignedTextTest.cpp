/*
 * Checks that a signed request text, its timestamp and its signature agree with one another. The
 * fixture sets a signing key and pins the clock, so whole strings can be compared exactly. Pair
 * order, the trailing ampersand and unescaped values all count, because the signature is computed
 * over that very text. One test releases the clock, and another replaces the key to reach the
 * error path.
 */
#include <gtest/gtest.h>

#include "backend/HmacSignature.h"
#include "backend/SignedText.h"
#include "backend/SigningError.h"
#include "platform/engine/UtcClock.h"
#include "support/ScopedEnv.h"

namespace citydrive {
namespace {

constexpr std::int64_t kT = 1700000000000;

class SignedTextTest : public ::testing::Test {
  protected:
    void SetUp() override { PinUtcNowMillis(kT); }
    void TearDown() override { PinUtcNowMillis(std::nullopt); }

    // As a member this is built before SetUp and destroyed after TearDown, so the key covers the
    // whole test body.
    testing::ScopedEnv key_{"CITYDRIVE_PRIVATE_KEY", "0123456789abcdefghijklmnopqrst"};
};

TEST_F(SignedTextTest, ScoreTextListsItsPairsVerbatim) {
    // Spaces, '&', '=' and non-ASCII letters must pass through unescaped. The lowest score is
    // written -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
    const struct {
        std::int32_t score;
        const char* type;
        const char* text;
    } cases[] = {
        {150, "lvl3", "score=150&type=lvl3&timestamp=1700000000000&gameId=5&"},
        {0, "lvl0", "score=0&type=lvl0&timestamp=1700000000000&gameId=5&"},
        {-500, "CarPurchased amount: -500",
         "score=-500&type=CarPurchased amount: -500&timestamp=1700000000000&gameId=5&"},
        {-2147483647 - 1, "withdraw_cash",
         "score=-2147483648&type=withdraw_cash&timestamp=1700000000000&gameId=5&"},
        {1000000, "a&b=c", "score=1000000&type=a&b=c&timestamp=1700000000000&gameId=5&"},
        {7, "Grüße ✓", "score=7&type=Grüße ✓&timestamp=1700000000000&gameId=5&"},
        {1, "", "score=1&type=&timestamp=1700000000000&gameId=5&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SignedText signedText = SignedText::Score(c.score, c.type, 5);
        EXPECT_EQ(signedText.Text(), c.text);
        EXPECT_EQ(signedText.Timestamp(), kT);
        EXPECT_EQ(signedText.Signature(), GetHMACBase64Text(c.text));
        // A 32-byte digest gives ten full Base64 groups and two spare bytes: 40 + 4 characters,
        // the last being '='.
        EXPECT_EQ(signedText.Signature().size(), 44u);
        EXPECT_EQ(signedText.Signature().back(), '=');
    }
    // The loop compares against the same HMAC helper, so only this literal catches a change in the
    // helper itself. It depends on the fixture's key and kT.
    EXPECT_EQ(SignedText::Score(150, "lvl3", 5).Signature(),
              "dXTMFdwNRRxZIFwXrvaKUY/8WbErZoE6si37kqR8KQ4=");
}

TEST_F(SignedTextTest, WithdrawalTextListsItsPairsInOrder) {
    EXPECT_EQ(
        SignedText::Withdrawal("a b@c.d", 50000, "BTC", "BINANCE", 5).Text(),
        "address=a "
        "b@c.d&amountInORB=50000&symbol=BTC&market=BINANCE&timestamp=1700000000000&gameId=5&");
    EXPECT_EQ(
        SignedText::Withdrawal("x@y.z", -1, "", "BINANCE", 12).Text(),
        "address=x@y.z&amountInORB=-1&symbol=&market=BINANCE&timestamp=1700000000000&gameId=12&");
}

TEST_F(SignedTextTest, TimestampIsTakenOnceFromTheClock) {
    PinUtcNowMillis(std::nullopt);
    const std::int64_t before = UtcNowMillis();
    const SignedText signedText = SignedText::Score(1, "lvl1", 5);
    const std::int64_t after = UtcNowMillis();
    EXPECT_GE(signedText.Timestamp(), before);
    EXPECT_LE(signedText.Timestamp(), after);
    // A second clock reading for the text could differ from Timestamp(), so the stamp is rebuilt
    // from the getter.
    const std::string stamp = "&timestamp=" + std::to_string(signedText.Timestamp()) + "&";
    EXPECT_NE(signedText.Text().find(stamp), std::string::npos) << signedText.Text();
}

TEST_F(SignedTextTest, NoKeyMeansNoSignedText) {
    testing::ScopedEnv noKey("CITYDRIVE_PRIVATE_KEY", "");
    EXPECT_THROW(SignedText::Score(150, "lvl3", 5), SigningError);
    EXPECT_THROW(SignedText::Withdrawal("a@b.c", 50000, "BTC", "BINANCE", 5), SigningError);
}

}  // namespace
}  // namespace citydrive
