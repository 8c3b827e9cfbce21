/*
 * Tests the process-wide logger: swapping its sinks, reading level names and cleaning messages for
 * a terminal. Sinks stay installed until replaced, so each test that swaps them must put the usual
 * one back before its stream dies.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <optional>
#include <sstream>

#include "platform/base/Log.h"
#include "support/LogCapture.h"

namespace citydrive {
namespace {

TEST(Log, CaptureSeesMessagesAndRestoresTheSinkAfterwards) {
    {
        testing::LogCapture capture;
        Log().debug("hello {}", 1);
        EXPECT_TRUE(capture.Contains("debug hello 1"));
    }
    EXPECT_EQ(Log().sinks().size(), 1u);
    Log().warn("after the capture");  // must not reach a freed stream
}

TEST(Log, LevelNamesAreReadInAnyCaseAndUnknownWordsAreNotLevels) {
    using spdlog::level::level_enum;
    // An empty optional means the word is no level. The trailing space in "debug " counts, as the
    // text is not trimmed.
    const struct {
        const char* text;
        std::optional<level_enum> level;
    } cases[] = {
        {"trace", spdlog::level::trace},  {"DEBUG", spdlog::level::debug},
        {"Info", spdlog::level::info},    {"warn", spdlog::level::warn},
        {"WARNING", spdlog::level::warn}, {"error", spdlog::level::err},
        {"err", spdlog::level::err},      {"critical", spdlog::level::critical},
        {"OFF", spdlog::level::off},      {"", std::nullopt},
        {"verbose", std::nullopt},        {"debug ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLogLevel(c.text), c.level) << '"' << c.text << '"';
    }
}

TEST(Log, TheTerminalSeesNoControlCharacterAndNoEndlessMessage) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_formatter(MakeLogFormatter("%*"));
    SetLogSinks({sink});
    // The carriage return and line feed must come out escaped, or the message would spread over
    // several lines and the getline calls below would read the wrong ones.
    Log().error("body: {}", "\x1b]0;owned\x07<html>\r\nline");
    Log().error("{}", std::string(kMaxLogMessageBytes + 10, 'a'));
    // The sink refers to the local stream, so it must be detached before the function returns.
    ResetLogSinks();

    std::istringstream lines(out.str());
    std::string first;
    std::string second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first, "body: \\x1b]0;owned\\x07<html>\\x0d\\x0aline");
    // The limit is 2048 bytes; with 10 more the note reports the full 2058.
    EXPECT_EQ(second, std::string(kMaxLogMessageBytes, 'a') + "... (2058 bytes in all)");
}

}  // namespace
}  // namespace citydrive
