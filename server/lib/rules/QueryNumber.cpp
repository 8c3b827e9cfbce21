/*
 * Parses a query value and checks its range in one condition, so empty, malformed, overflowing and
 * out-of-range text all get the same 400.
 */
#include "rules/QueryNumber.h"

#include <charconv>

#include "rules/ApiError.h"

namespace citydrive::server {

std::int64_t QueryNumber(const std::string& text, const char* name, std::int64_t low,
                         std::int64_t high) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    // Parsing stops at the first character that is no digit, so "12x" leaves ptr short of the end.
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end || value < low ||
        value > high) {
        throw ApiError::Of(400, std::string("Query parameter ") + name + " must be a number from " +
                                    std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

}  // namespace citydrive::server
