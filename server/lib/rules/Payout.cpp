/*
 * Converts points into a currency's smallest units, and units back into an amount. Units
 * multiplies in 128-bit integers and divides only once, at the end, so no earlier step cuts the
 * product.
 */
#include "rules/Payout.h"

#include <cmath>
#include <limits>

namespace citydrive::server {

namespace {
// Wide enough for 2^31 points × 10^18 × 10^6.
__extension__ typedef __int128 Wide;

Wide PowerOfTen(std::int32_t exponent) {
    Wide power = 1;
    for (std::int32_t i = 0; i < exponent; ++i) {
        power *= 10;
    }
    return power;
}
}  // namespace

std::optional<std::int64_t> Payout::Units(std::int32_t points, double dollarRate,
                                          std::int32_t decimals) {
    if (points < 0 || decimals < 0 || decimals > kMaxDecimals || !std::isfinite(dollarRate) ||
        dollarRate * 1e6 > static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    const std::int64_t microDollarRate = std::llround(dollarRate * 1e6);
    // A rate of 0.0000004 rounds to 0 micro-dollars and would divide by zero below.
    if (microDollarRate <= 0) {
        return std::nullopt;
    }
    // units = points / kPointsPerDollar dollars / rate × 10^decimals, with
    // the rate in micro-dollars.
    const Wide numerator = static_cast<Wide>(points) * PowerOfTen(decimals) * 1000000;
    const Wide denominator = static_cast<Wide>(kPointsPerDollar) * microDollarRate;
    // For 5000000 points at a rate of 2.0 with 6 decimals this is 5×10^18 / 10^13 = 500000 units,
    // which Amount turns into 0.5.
    const Wide units = numerator / denominator;
    if (units > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(units);
}

double Payout::Amount(std::int64_t units, std::int32_t decimals) {
    return static_cast<double>(units) / static_cast<double>(PowerOfTen(decimals));
}

}  // namespace citydrive::server
