/*
 * Checks the quoted, escaped and shortened form in which a response body is shown in messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/http/BodyHead.h"

namespace citydrive {
namespace {

TEST(BodyHead, ShowsAShortPrintableHeadWithTheWholeLength) {
    // The dots mark a cut: with a limit of 8, "<html>01" is kept, while the count still gives all
    // 23 bytes.
    const struct {
        std::string body;
        std::size_t limit;
        std::string head;
    } cases[] = {
        {"", 8, "(empty body)"},
        {R"({"code":404})", 120, R"("{"code":404}" (12 bytes))"},
        {"<html>0123456789</html>", 8, R"("<html>01"... (23 bytes))"},
        {"\x1b[2J\r\n\xff", 120, R"("\x1b[2J\x0d\x0a\xff" (7 bytes))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BodyHead(c.body, c.limit), c.head);
    }
}

}  // namespace
}  // namespace citydrive
