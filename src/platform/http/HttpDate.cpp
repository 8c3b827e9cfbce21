/*
 * Turns the time texts of HTTP headers into milliseconds since 1970. A Retry-After value made only
 * of digits is added to the caller's clock reading; other text goes to the date parser, which cuts
 * its fields at fixed places and converts the date through a day count. Unreadable text yields
 * nullopt.
 */
#include "platform/http/HttpDate.h"

#include <array>
#include <charconv>
#include <string>

namespace citydrive {

namespace {

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that does not fit, so the end test is what refuses
    // "1x".
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day last, after all the month offsets.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 6 Nov 1994, era 4, yoe 394, doy 250 and doe 144155 give day 9075.
    return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": every field at a fixed place.
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The length test must come first: the indexing after it relies on 29 characters.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    int month = 0;
    while (month < 12 && kMonths[month] != text.substr(8, 3)) {
        ++month;
    }
    const auto day = Number(text.substr(5, 2));
    const auto year = Number(text.substr(12, 4));
    const auto hour = Number(text.substr(17, 2));
    const auto minute = Number(text.substr(20, 2));
    const auto second = Number(text.substr(23, 2));
    // Second 60, a leap second, is let through and runs into the next minute.
    if (month == 12 || !day || !year || !hour || !minute || !second || *day < 1 || *day > 31 ||
        *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    const std::int64_t days = DaysFromCivil(*year, month + 1, *day);
    return ((days * 24 + *hour) * 60 + *minute) * 60000LL + *second * 1000LL;
}

std::optional<std::int64_t> RetryAfterDeadline(std::string_view value, std::int64_t nowMillis) {
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
        // Beyond a year is no delay a backend means; it also keeps the sum in range.
        constexpr std::int64_t kYearSeconds = 366LL * 24 * 60 * 60;
        std::int64_t seconds = 0;
        for (const char digit : value) {
            seconds = seconds * 10 + (digit - '0');
            // Capping inside the loop ends it before a long digit string can overflow: 99999999999
            // becomes 31622400 seconds.
            if (seconds > kYearSeconds) {
                seconds = kYearSeconds;
                break;
            }
        }
        return nowMillis + seconds * 1000;
    }
    return ParseHttpDate(value);
}

}  // namespace citydrive
