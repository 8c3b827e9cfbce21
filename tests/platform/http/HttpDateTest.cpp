/*
 * Checks two parsers of HTTP time text against tables of input and expected result. One reads a
 * date into milliseconds since 1970, the other turns a Retry-After value into an absolute deadline
 * on the same scale. Text that can't be used gives an empty optional. The current time is passed
 * in, so no result depends on the clock.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/http/HttpDate.h"

namespace citydrive {
namespace {

TEST(HttpDateTest, ReadsTheFixedFormAndNothingElse) {
    // "6  Nov" takes as many characters as "06 Nov", so a length check alone would let it through.
    const struct {
        const char* text;
        std::optional<std::int64_t> millis;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777000},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Fri, 25 Dec 2026 23:59:59 GMT", 1798243199000},
        {"Tue, 29 Feb 2028 12:00:00 GMT", 1835438400000},
        {"", std::nullopt},
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"Sun Nov  6 08:49:37 1994", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 6  Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHttpDate(c.text), c.millis) << '"' << c.text << '"';
    }
}

TEST(HttpDateTest, RetryAfterIsADelayInSecondsOrADate) {
    constexpr std::int64_t kNow = 1'000'000'000'000;
    // The 23-digit count overflows 64 bits and lands on this cap, while a past date comes back
    // unchanged, below kNow.
    constexpr std::int64_t kYear = 366LL * 24 * 60 * 60 * 1000;
    const struct {
        const char* value;
        std::optional<std::int64_t> deadline;
    } cases[] = {
        {"0", kNow},
        {"3600", kNow + 3'600'000},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777000},
        {"99999999999999999999999", kNow + kYear},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RetryAfterDeadline(c.value, kNow), c.deadline) << '"' << c.value << '"';
    }
}

}  // namespace
}  // namespace citydrive
