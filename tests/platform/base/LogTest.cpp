#include <gtest/gtest.h>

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

}  // namespace
}  // namespace citydrive
