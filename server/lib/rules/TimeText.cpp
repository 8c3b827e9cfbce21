/*
 * Converts between milliseconds since the Unix epoch and text in UTC. Both writers split the
 * milliseconds into whole seconds and a rest, rounding the seconds down so that times before 1970
 * come out right; Parse goes the other way and returns nothing for text it cannot read.
 */
#include "rules/TimeText.h"

#include <cctype>
#include <ctime>
#include <iomanip>
#include <sstream>

namespace citydrive::server {

std::string TimeText::Iso(std::int64_t millis) {
    std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    long remainder = static_cast<long>(millis % 1000);
    // Division truncates towards zero: -1 gives 0 seconds and a rest of -1, corrected here to
    // second -1 and 999 ms, that is 1969-12-31T23:59:59.999Z.
    if (remainder < 0) {
        remainder += 1000;
        --seconds;
    }
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char out[40];
    std::snprintf(out, sizeof out, "%s.%03ldZ", text, remainder);
    return out;
}

std::string TimeText::HttpDate(std::int64_t millis) {
    // Names written out: strftime's follow the locale.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    // The same rounding down as in Iso; the rest itself is dropped, as this form has no fraction.
    if (millis % 1000 < 0) {
        --seconds;
    }
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char out[40];
    std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday],
                  utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return out;
}

std::optional<std::int64_t> TimeText::Parse(std::string_view text) {
    std::tm utc{};
    std::istringstream in{std::string(text)};
    std::int64_t millis = 0;
    // Ten characters mean a date alone; the zeroed fields make it midnight.
    if (text.size() == 10) {
        in >> std::get_time(&utc, "%Y-%m-%d");
        if (in.fail()) {
            return std::nullopt;
        }
    } else {
        in >> std::get_time(&utc, "%Y-%m-%dT%H:%M:%S");
        if (in.fail()) {
            return std::nullopt;
        }
        std::string rest;
        in >> rest;
        // A fraction needs exactly three digits: ".050Z" gives 50, and ".5Z" is refused.
        if (rest.size() == 5 && rest[0] == '.' && rest[4] == 'Z' &&
            std::isdigit(static_cast<unsigned char>(rest[1])) &&
            std::isdigit(static_cast<unsigned char>(rest[2])) &&
            std::isdigit(static_cast<unsigned char>(rest[3]))) {
            millis = std::stoi(rest.substr(1, 3));
        } else if (rest != "Z") {
            return std::nullopt;
        }
    }
    // timegm reads the fields as UTC, where mktime would apply the machine's time zone.
    return static_cast<std::int64_t>(timegm(&utc)) * 1000 + millis;
}

}  // namespace citydrive::server
