/*
 * Sends three POSTs that fail in different ways through the shared HttpClient, then reads what
 * PlayerJourney counted and wrote about them into a Transcript over a string stream. One is
 * refused with 401, one gets a 200 whose body is HTML, and one finds nobody listening. The journey
 * is built before the first call, and the story is read after the last one has been pumped to its
 * end.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "GameRunner.h"
#include "PlayerJourney.h"
#include "Transcript.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "platform/http/HttpClient.h"
#include "support/PumpUntilIdle.h"
#include "support/StubServer.h"

namespace citydrive {
namespace {

struct Answer {
    std::string message;
    CITYDRIVE_RECORD(Answer, message)
};

class PlayerJourneyTest : public ::testing::Test {
  protected:
    PlayerJourneyTest() {
        StaticReset::RunAll();
        SceneManager::ClearRegistry();
    }
    ~PlayerJourneyTest() override {
        SceneManager::ClearRegistry();
        StaticReset::RunAll();
    }
};

TEST_F(PlayerJourneyTest, EveryFailedCallIsCountedAndSaysWhy) {
    testing::StubServer server;
    server.Routes().Post("/user/scores", [](const httplib::Request&, httplib::Response& res) {
        res.status = 401;
        res.set_content(R"({"code":401,"message":"Invalid signature"})", "application/json");
    });
    server.Routes().Post("/user/login", [](const httplib::Request&, httplib::Response& res) {
        // The status stays 200, so this call can fail only when its body is read as an Answer.
        res.set_content("<html>maintenance</html>", "text/html");
    });
    server.Start();
    // Started only to obtain a URL on a real port; once it is stopped, a connection to that port
    // is refused.
    testing::StubServer closed;
    closed.Start();
    const std::string closedUrl = closed.Url("/user/scores");
    closed.Stop();

    std::ostringstream story;
    GameRunner runner;
    Transcript transcript(story);
    PlayerJourney journey(runner, transcript);
    HttpClient& client = HttpClient::Shared();
    for (const std::string& url :
         {server.Url("/user/scores"), server.Url("/user/login"), closedUrl}) {
        RequestOptions options;
        options.uri = url;
        options.method = "POST";
        client.Post<Answer>(options);
        // Each call ends before the next is sent, so their lines in the story do not mix.
        ASSERT_TRUE(testing::PumpUntilIdle(client));
    }

    const std::string text = story.str();
    EXPECT_EQ(journey.backendCalls(), 3);
    EXPECT_EQ(journey.backendFailures(), 3) << "an answer that cannot be read is a failure\n"
                                            << text;
    EXPECT_NE(text.find(R"(POST /user/scores -> 401)"), std::string::npos) << text;
    EXPECT_NE(
        text.find(
            R"(failed: status 401, body "{"code":401,"message":"Invalid signature"}" (42 bytes))"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("signing key (CITYDRIVE_PRIVATE_KEY) may not match the backend's"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("POST /user/login -> 200"), std::string::npos) << text;
    EXPECT_NE(text.find("failed: unreadable answer: "), std::string::npos) << text;
    const auto noAnswer = text.find("-> no answer");
    ASSERT_NE(noAnswer, std::string::npos) << text;
    // Cuts from "-> no answer" to the end of that line, so a reason given for another call cannot
    // satisfy the check below.
    const std::string line = text.substr(noAnswer, text.find('\n', noAnswer) - noAnswer);
    EXPECT_NE(line.find("failed: Failed to connect"), std::string::npos)
        << "the transport's own text: " << line;
}

}  // namespace
}  // namespace citydrive
