#pragma once
#include <string>
#include <string_view>

namespace citydrive::server {

// How the operator's listings print values: one row a line, fields apart by
// tabs, so a stored text must never bring a tab or a line break of its own.
struct ListingText {
    // Control characters and the backslash as escapes (\t, \n, \r, \\, \xNN).
    static std::string Field(std::string_view text);
    // Fixed decimals of the currency, never an exponent: 0.00000023 BTC.
    static std::string Amount(double amount, int decimals);
};

}  // namespace citydrive::server
