/*
 * Checks that a sink passed to SetLogSinks receives a warning with its argument already formatted
 * into the text.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "platform/engine/Log.h"

TEST(Log, CapturingSinkSeesMessages) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    citydrive::SetLogSinks({sink});
    citydrive::Log().warn("hello {}", 1);
    EXPECT_NE(out.str().find("hello 1"), std::string::npos);
}
