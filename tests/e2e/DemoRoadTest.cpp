#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "DemoCommand.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "support/ScopedEnv.h"
#include "support/StubServer.h"

namespace citydrive {
namespace {

// `citydrive demo` on one level, against the backend it starts itself: the
// closing check covers the leaderboard and referral screens.
TEST(DemoRoadTest, OneLevelRoadEndsWithTheSocialScreensShowingTheirContent) {
    StaticReset::RunAll();
    SceneManager::ClearRegistry();
    CLI::App app;
    int exitCode = -1;
    AddDemoCommand(app, exitCode);
    std::ostringstream transcript;
    std::streambuf* console = std::cout.rdbuf(transcript.rdbuf());
    // CLI11 takes a list of arguments last first: "demo --levels 0-0".
    app.parse(std::vector<std::string>{"0-0", "--levels", "demo"});
    std::cout.rdbuf(console);
    SceneManager::ClearRegistry();
    StaticReset::RunAll();

    const std::string story = transcript.str();
    EXPECT_EQ(exitCode, 0) << story;
    for (const char* line :
         {"leaderboard: the live-event timer is shown", "| mi***@example.com |",
          "| ém***@example.com |", "toast: \"Copied to clipboard\"", " has accepted your refferal",
          " gave you 2500 ORB as reward", "demo complete"}) {
        EXPECT_NE(story.find(line), std::string::npos) << line;
    }
    // Each toast is told once, by its own line, where a step used to repeat it.
    std::istringstream lines(story);
    std::string line;
    std::string before;
    while (std::getline(lines, line)) {
        const auto at = line.find("toast: ");
        const std::string toast = at == std::string::npos ? "" : line.substr(at);
        EXPECT_TRUE(toast.empty() || toast != before) << "told twice: " << line;
        before = toast.empty() ? before : toast;
    }
}

// A run that stops at the registration says so in its summary, and shows
// no figure for the steps it never reached.
TEST(DemoRoadTest, ARunStoppedAtTheRegistrationSaysWhatItNeverReached) {
    StaticReset::RunAll();
    SceneManager::ClearRegistry();
    testing::StubServer backend;
    backend.Routes().Post("/user/register", [](const httplib::Request&, httplib::Response& res) {
        res.status = 400;
        res.set_content(R"({"code":400,"message":"Registrations are closed"})", "application/json");
    });
    backend.Start();
    const testing::ScopedEnv key("CITYDRIVE_PRIVATE_KEY", std::string("stub-key"));
    CLI::App app;
    int exitCode = -1;
    AddDemoCommand(app, exitCode);
    std::ostringstream transcript;
    std::streambuf* console = std::cout.rdbuf(transcript.rdbuf());
    app.parse(std::vector<std::string>{backend.Url("/"), "--backend", "0-0", "--levels", "demo"});
    std::cout.rdbuf(console);
    SceneManager::ClearRegistry();
    StaticReset::RunAll();

    const std::string story = transcript.str();
    EXPECT_EQ(exitCode, 1) << story;
    EXPECT_NE(story.find("withdrawal: not reached (the run stopped before the wallet)"),
              std::string::npos)
        << story;
    EXPECT_NE(story.find("on the account panel: not reached"), std::string::npos) << story;
    EXPECT_EQ(story.find("below the minimum)"), std::string::npos) << story;
    EXPECT_EQ(story.find(": -1"), std::string::npos) << story;
}

}  // namespace
}  // namespace citydrive
