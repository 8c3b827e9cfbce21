/*
 * Compares two number formats with exact strings: one with grouped thousands and a fixed count of
 * decimals, the other with neither.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/DeviceCulture.h"

namespace citydrive {
namespace {

TEST(DeviceCultureTest, NumberFormatGroupsAndRoundsToItsDecimals) {
    // Rounding has to come before grouping: 999.9999996 at six decimals carries over to 1000 and
    // so gains a comma. Short values are padded with zeros, as 0.01 becomes 0.010000.
    const struct {
        double value;
        int decimals;
        const char* shown;
    } cases[] = {
        {0.2469134, 6, "0.246913"},
        {0.000009876536, 9, "0.000009877"},
        {0.01, 6, "0.010000"},
        {0, 6, "0.000000"},
        {1234567.2469134, 6, "1,234,567.246913"},
        {999.9999996, 6, "1,000.000000"},
        {-1234.5, 2, "-1,234.50"},
        {2469.134, 9, "2,469.134000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceCulture::Number(c.value, c.decimals), c.shown) << c.value;
    }
}

TEST(DeviceCultureTest, GeneralFormatIsTheShortestTextWithoutGroups) {
    // Whole numbers carry no decimal point, and 43000 must not turn into exponent form.
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {12.5, "12.5"},   {3, "3"}, {0.5, "0.5"}, {43000, "43000"}, {1234567.25, "1234567.25"},
        {-0.25, "-0.25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceCulture::General(c.value), c.shown) << c.value;
    }
}

}  // namespace
}  // namespace citydrive
