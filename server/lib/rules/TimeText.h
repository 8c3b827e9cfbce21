#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace citydrive::server {

// Dates in answers are UTC ISO 8601 with milliseconds: 2026-12-23T08:20:00.000Z.
struct TimeText {
    static std::string Iso(std::int64_t millis);
    // The HTTP form of the answers' Date header: "Sun, 06 Nov 1994 08:49:37 GMT".
    static std::string HttpDate(std::int64_t millis);
    // Accepts "YYYY-MM-DDTHH:MM:SSZ" (with optional .mmm) and "YYYY-MM-DD".
    static std::optional<std::int64_t> Parse(std::string_view text);
};

}  // namespace citydrive::server
