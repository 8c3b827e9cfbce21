#include "notify/NotificationDate.h"

// The library's parse leaves fields unset on purpose until it has read
// them; GCC's flow analysis cannot see that through the inlining.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <date/date.h>
#include <date/tz.h>
#pragma GCC diagnostic pop
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sstream>

namespace citydrive {

namespace {

using Precise = std::chrono::nanoseconds;
using LocalSeconds = date::local_time<std::chrono::seconds>;

// Whole-text parse with one format; nothing may be left over.
template <class TimePoint>
std::optional<TimePoint> ParseWith(std::string_view text, const char* format) {
    std::istringstream in{std::string(text)};
    TimePoint point{};
    in >> date::parse(format, point);
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) {
        return std::nullopt;
    }
    return point;
}

// The C library's view of TZ, for a machine without a zone database.
LocalSeconds LocalByLibc(date::sys_seconds utc) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(utc);
    std::tm local{};
    tzset();  // localtime_r need not read a TZ changed since the last tzset
    localtime_r(&seconds, &local);
    return LocalSeconds{std::chrono::seconds(seconds + local.tm_gmtoff)};
}

// The device's zone: TZ as a zone name (or, for a POSIX rule, as the C
// library reads it), else the system's zone.
LocalSeconds ToDeviceLocal(date::sys_seconds utc) {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr && tz[0] != '\0') {
        const std::string name = tz[0] == ':' ? tz + 1 : tz;
        try {
            return date::locate_zone(name)->to_local(utc);
        } catch (const std::exception&) {
        }
        // A POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3" is no zone name.
        return LocalByLibc(utc);
    }
    try {
        return date::current_zone()->to_local(utc);
    } catch (const std::exception&) {
        return LocalByLibc(utc);
    }
}

// en-US general: M/d/yyyy h:mm:ss tt.
std::string GeneralFormat(LocalSeconds local) {
    const auto day = date::floor<date::days>(local);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<std::chrono::seconds> time{local - day};
    const long hour = time.hours().count();
    const long hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return fmt::format("{}/{}/{:04} {}:{:02}:{:02} {}", static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()), hour12,
                       time.minutes().count(), time.seconds().count(), hour < 12 ? "AM" : "PM");
}

// A count of nanoseconds since 1970 holds the years 1678 to 2261 whole; the
// parse does not check and wraps a year beyond them into another one.
bool YearFitsThePrecision(std::string_view iso) {
    int year = 0;
    const auto [end, error] = std::from_chars(iso.data(), iso.data() + iso.size(), year);
    return error == std::errc{} && end != iso.data() && year >= 1678 && year <= 2261;
}

}  // namespace

std::optional<std::string> NotificationDate::ToLocalGeneral(std::string_view iso) {
    if (!YearFitsThePrecision(iso)) {
        return std::nullopt;
    }
    // With a zone designator: an instant, shown in the device's zone.
    for (const char* format : {"%FT%TZ", "%FT%T%Ez", "%FT%T%z", "%F %TZ", "%F %T%Ez", "%F %T%z"}) {
        if (const auto instant = ParseWith<date::sys_time<Precise>>(iso, format)) {
            return GeneralFormat(ToDeviceLocal(date::floor<std::chrono::seconds>(*instant)));
        }
    }
    // Without one: a local time already.
    for (const char* format : {"%FT%T", "%F %T", "%F"}) {
        if (const auto local = ParseWith<date::local_time<Precise>>(iso, format)) {
            return GeneralFormat(date::floor<std::chrono::seconds>(*local));
        }
    }
    return std::nullopt;
}

}  // namespace citydrive
