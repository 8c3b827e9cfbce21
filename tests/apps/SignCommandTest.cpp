/*
 * Drives the sign subcommand in process through a CLI11 app and checks its exit status and what it
 * prints. RunSign builds a new app for each call and turns a parse exception into a status, while
 * each test sets the key in the environment before that call and captures the output streams
 * around it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "SignCommand.h"
#include "support/ScopedEnv.h"

namespace citydrive {
namespace {

int RunSign(std::vector<std::string> args) {
    CLI::App app;
    AddSignCommand(app);
    args.insert(args.begin(), "sign");
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        // A CLI11 error carries its own exit status; a parse that throws nothing counts as 0.
        return e.get_exit_code();
    }
    return 0;
}

TEST(SignCommand, PrintsTheSignatureUnderTheConfiguredKey) {
    testing::ScopedEnv key("CITYDRIVE_PRIVATE_KEY", "0123456789abcdefghijklmnopqrst");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunSign({"score=150&type=lvl3&timestamp=1700000000000&gameId=5&"}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "dXTMFdwNRRxZIFwXrvaKUY/8WbErZoE6si37kqR8KQ4=\n");
}

TEST(SignCommand, ExitsWithStatusTwoAndOneLineWithoutAKey) {
    testing::ScopedEnv key("CITYDRIVE_PRIVATE_KEY", "");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunSign({"score=1&"}), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("no signing key"), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1);
}

}  // namespace
}  // namespace citydrive
