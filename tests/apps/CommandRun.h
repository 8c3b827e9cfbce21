#pragma once
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

#include "DemoCommand.h"
#include "PlayCommand.h"

namespace citydrive::testing {

struct CommandRun {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs `play` or `demo` as the executable would, with its output captured.
inline CommandRun RunCommand(std::vector<std::string> args) {
    CLI::App app;
    int exitCode = 0;
    AddPlayCommand(app, exitCode);
    AddDemoCommand(app, exitCode);
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        exitCode = e.get_exit_code();
    }
    CommandRun run;
    run.status = exitCode;
    run.out = ::testing::internal::GetCapturedStdout();
    run.err = ::testing::internal::GetCapturedStderr();
    return run;
}

}  // namespace citydrive::testing
