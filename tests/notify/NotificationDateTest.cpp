/*
 * Runs ToLocalGeneral over a table of date texts, each under a time zone set through the TZ
 * variable, and compares the result with the month/day/year, 12-hour text expected there. The
 * table mixes texts with and without an offset, named and POSIX zones, malformed texts and years
 * at both ends of the supported range.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "notify/NotificationDate.h"
#include "support/ScopedEnv.h"

namespace citydrive {
namespace {

struct DateCase {
    const char* name;
    const char* tz;
    const char* iso;
    const char* shown;  // nullptr: not a date and time
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class NotificationDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(NotificationDateTest, ShowsTheInstantInTheDevicesZoneInTheGeneralFormat) {
    // Set before the conversion, so the expected text does not depend on the zone of the machine
    // that runs the test.
    const testing::ScopedEnv zone("TZ", std::string(GetParam().tz));
    const auto shown = NotificationDate::ToLocalGeneral(GetParam().iso);
    if (GetParam().shown == nullptr) {
        // The streamed operand is evaluated only when the expectation fails, which is just when
        // the optional holds a value to dereference.
        EXPECT_FALSE(shown.has_value()) << *shown;
    } else {
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(*shown, GetParam().shown);
    }
}

// An offset is removed before the zone applies: 03:00 at +05:30 is 21:30 UTC the day before, and
// 03:00 at -0100 is 04:00 UTC, so 13:00 in Tokyo. POSIX rules count west as positive, so CET-1
// lies one hour east of UTC. The range is cut to whole years, 1678 to 2261: the last day of 1677
// is refused although a signed 64-bit nanosecond count from 1970 reaches back to September 1677.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationDateTest,
    ::testing::Values(
        DateCase{"UtcMorning", "UTC", "2026-12-24T09:06:51.000Z", "12/24/2026 9:06:51 AM"},
        DateCase{"BerlinWinter", "Europe/Berlin", "2026-12-24T09:06:51.000Z",
                 "12/24/2026 10:06:51 AM"},
        DateCase{"BerlinSummer", "Europe/Berlin", "2026-07-01T12:00:00Z", "7/1/2026 2:00:00 PM"},
        DateCase{"NewYorkDayBefore", "America/New_York", "2026-07-01T03:00:00Z",
                 "6/30/2026 11:00:00 PM"},
        DateCase{"OffsetDesignator", "UTC", "2026-07-01T03:00:00+05:30", "6/30/2026 9:30:00 PM"},
        DateCase{"CompactOffset", "Asia/Tokyo", "2026-07-01T03:00:00-0100", "7/1/2026 1:00:00 PM"},
        DateCase{"Midnight", "UTC", "2026-01-05T00:00:00Z", "1/5/2026 12:00:00 AM"},
        DateCase{"Noon", "UTC", "2026-01-05T12:00:09Z", "1/5/2026 12:00:09 PM"},
        DateCase{"ManyFractionDigits", "UTC", "2026-01-05T08:30:00.123456Z", "1/5/2026 8:30:00 AM"},
        DateCase{"PosixRule", "CET-1CEST,M3.5.0,M10.5.0/3", "2026-12-24T09:06:51Z",
                 "12/24/2026 10:06:51 AM"},
        DateCase{"NoDesignatorIsLocalAlready", "Europe/Berlin", "2026-12-24T09:06:51",
                 "12/24/2026 9:06:51 AM"},
        DateCase{"DateOnly", "Europe/Berlin", "2026-12-24", "12/24/2026 12:00:00 AM"},
        DateCase{"NotADate", "UTC", "yesterday", nullptr},
        DateCase{"NoSuchMonth", "UTC", "2026-13-01T00:00:00Z", nullptr},
        DateCase{"TrailingText", "UTC", "2026-12-24T09:06:51Z and more", nullptr},
        DateCase{"Empty", "UTC", "", nullptr},
        // Beyond what a nanosecond count holds: unreadable, not a wrong year.
        DateCase{"YearOne", "UTC", "0001-01-01T00:00:00", nullptr},
        DateCase{"YearOneUtc", "UTC", "0001-01-01T00:00:00Z", nullptr},
        DateCase{"LastDayOfYear9999", "UTC", "9999-12-31T23:59:59Z", nullptr},
        DateCase{"YearBeforeTheRange", "UTC", "1677-12-31T00:00:00Z", nullptr},
        DateCase{"YearAfterTheRange", "UTC", "2262-01-01", nullptr},
        DateCase{"FirstYearOfTheRange", "UTC", "1678-01-01T00:00:00Z", "1/1/1678 12:00:00 AM"},
        DateCase{"LastYearOfTheRange", "UTC", "2261-12-31T23:59:59Z", "12/31/2261 11:59:59 PM"}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace citydrive
