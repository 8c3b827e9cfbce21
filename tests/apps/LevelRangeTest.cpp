/*
 * Feeds a table of texts to LevelRange::Parse and checks that each gives either the expected first
 * and last level or no range at all.
 */
#include <gtest/gtest.h>

#include "LevelRange.h"

namespace citydrive {
namespace {

TEST(LevelRangeTest, ReadsRangesAndRefusesWhatIsNotOne) {
    struct Case {
        const char* text;
        int first;  // -1: refused
        int last;
    } const cases[] = {
        {"0-49", 0, 49}, {"7", 7, 7},      {"3-3", 3, 3},   {"", -1, 0},
        {"5-2", -1, 0},  {"0-50", -1, 0},  {"-1", -1, 0},   {"a-b", -1, 0},
        {"1-", -1, 0},   {"1-2-3", -1, 0}, {" 1-2", -1, 0}, {"49-49", 49, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto range = LevelRange::Parse(c.text);
        if (c.first < 0) {
            EXPECT_FALSE(range.has_value());
            continue;
        }
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->first, c.first);
        EXPECT_EQ(range->last, c.last);
        // Both ends belong to the range: "0-49" counts 49 - 0 + 1 = 50 levels, "7" counts 1.
        EXPECT_EQ(range->count(), c.last - c.first + 1);
    }
}

}  // namespace
}  // namespace citydrive
