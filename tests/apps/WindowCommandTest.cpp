/*
 * Calls RunWindow with settings it must refuse and checks the status and the text written to the
 * given stream. The display variables are set or removed for each case, so the result does not
 * depend on the desktop the tests run on.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "WindowCommand.h"
#include "support/ScopedEnv.h"

namespace citydrive {
namespace {

using testing::ScopedEnv;

// Each refusal comes before a library, a backend or a window starts: one
// line, status 2, and nothing left running.
TEST(WindowCommandTest, RefusesWithOneLineAndStatusTwoBeforeAnythingStarts) {
    struct Case {
        const char* name;
        std::optional<std::string> display;
        WindowOptions options;
        const char* says;
    } const cases[] = {
        {"no display", std::nullopt, {}, "citydrive window: no display to open a window on"},
        {"bad size", ":99", {"", "", "12"}, "citydrive window: --size takes WxH"},
        {"bad backend", ":99", {"ftp://example.com/", "", "640x360"}, "citydrive window: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv display("DISPLAY", c.display);
        const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
        const ScopedEnv driver("SDL_VIDEODRIVER", std::nullopt);
        std::ostringstream err;
        EXPECT_EQ(RunWindow(c.options, err), 2);
        const std::string said = err.str();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The bad backend's row leaves the rest of its message open.
        EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    }
}

}  // namespace
}  // namespace citydrive
