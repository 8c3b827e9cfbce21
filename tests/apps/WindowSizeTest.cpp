/*
 * Checks WindowSize::Parse against one table of accepted and refused texts.
 */
#include <gtest/gtest.h>

#include "WindowSize.h"

namespace citydrive {
namespace {

TEST(WindowSizeTest, ReadsSizesAndRefusesWhatIsNotOne) {
    // The rows hold both edges: 64 and 8192 are accepted, 63 and 8193 refused. A capital X, a
    // leading space or sign, a missing side and a third number are refused as well.
    struct Case {
        const char* text;
        int width;  // -1: refused
        int height;
    } const cases[] = {
        {"1280x720", 1280, 720},
        {"64x64", 64, 64},
        {"8192x8192", 8192, 8192},
        {"63x100", -1, 0},
        {"100x8193", -1, 0},
        {"", -1, 0},
        {"x", -1, 0},
        {"640", -1, 0},
        {"640x", -1, 0},
        {"x480", -1, 0},
        {"640X480", -1, 0},
        {"640x480x2", -1, 0},
        {" 640x480", -1, 0},
        {"-640x480", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto size = WindowSize::Parse(c.text);
        if (c.width < 0) {
            EXPECT_FALSE(size.has_value());
            continue;
        }
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
    }
}

}  // namespace
}  // namespace citydrive
