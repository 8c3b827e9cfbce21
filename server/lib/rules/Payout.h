#pragma once
#include <cstdint>
#include <optional>

namespace citydrive::server {

// What a withdrawal pays, in the currency's smallest unit (10^-decimals of
// one unit), so that money is kept and summed as an integer. The dollar
// rate is taken to the micro-dollar, the result rounded down: the backend
// never pays out more than the points are worth.
struct Payout {
    static constexpr std::int64_t kPointsPerDollar = 5000000;  // one point is 0.0000002 dollars
    static constexpr std::int32_t kMaxDecimals = 18;

    // Nothing when the rate is below a micro-dollar, the decimals are out of
    // 0..kMaxDecimals or the payout does not fit 64 bits.
    static std::optional<std::int64_t> Units(std::int32_t points, double dollarRate,
                                             std::int32_t decimals);

    // The units as an amount of the currency, for an answer's `amount`.
    static double Amount(std::int64_t units, std::int32_t decimals);
};

}  // namespace citydrive::server
