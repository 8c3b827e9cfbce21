/*
 * Checks the conversion of points into a currency's smallest units, and of units back into whole
 * currency, against amounts worked out by hand; an input that cannot be converted must give an
 * empty result.
 */
#include <gtest/gtest.h>

#include <optional>

#include "rules/Payout.h"

namespace citydrive::server {
namespace {

TEST(PayoutTest, UnitsAreTheSmallestUnitRoundedDown) {
    // 50000 points are 0.01 dollars, so 54900 are 0.01098. At 43000 dollars and 8 decimals that
    // makes 25.5 units, of which 25 are paid.
    const struct {
        std::int32_t points;
        double rate;
        std::int32_t decimals;
        std::optional<std::int64_t> units;
    } cases[] = {
        {50000, 25000, 8, 40},                     // 0.01 dollars: 0.0000004 BTC
        {54900, 43000, 8, 25},                     // 0.01098 / 43000 = 0.000000255..
        {50000, 2300, 18, 4347826086956},          // 0.01 / 2300 ETH in wei, rounded down
        {50000, 0.0004, 0, 25},                    // whole units only
        {2147483647, 0.000001, 18, std::nullopt},  // beyond 64 bits
        {50000, 0, 8, std::nullopt},               // no rate
        {50000, 0.0000001, 8, std::nullopt},       // below a micro-dollar
        {50000, 25000, 19, std::nullopt},          // more decimals than kept
        {-1, 25000, 8, std::nullopt},
        {50000, 1e300, 8, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Payout::Units(c.points, c.rate, c.decimals), c.units)
            << c.points << " at " << c.rate;
    }
}

TEST(PayoutTest, AmountIsTheUnitsInWholeCurrency) {
    // The results are floating point, so they are compared to within a few rounding steps and not
    // bit for bit.
    EXPECT_DOUBLE_EQ(Payout::Amount(40, 8), 0.0000004);
    EXPECT_DOUBLE_EQ(Payout::Amount(4347826086956, 18), 0.000004347826086956);
    EXPECT_DOUBLE_EQ(Payout::Amount(25, 0), 25);
}

}  // namespace
}  // namespace citydrive::server
