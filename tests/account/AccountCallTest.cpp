/*
 * Checks AccountCall against a stub server: answers read into a record, failures logged and handed
 * on, and owners destroyed before their answer arrives. The fixture registers its routes, starts
 * the stub and creates a ScoreScreen as the owner; a test then makes its calls, pumps until idle
 * and looks at what the callbacks left on the screen or in counters. Two routes hold their answers
 * back until Release, so a test can decide what happens first.
 */
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "account/AccountCall.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/http/BodyHead.h"
#include "platform/http/HttpClient.h"
#include "support/LogCapture.h"
#include "support/PlatformFixture.h"
#include "support/PumpUntilIdle.h"
#include "support/StubServer.h"

namespace citydrive {
namespace {

// Serves both as the record an answer is read into and as the body of the POST and PUT requests.
struct Score {
    int score = 0;
    CITYDRIVE_RECORD(Score, score)
};

// Both stay empty until a callback fills them, so a test can tell a callback that never ran from
// one that delivered 0.
class ScoreScreen : public Component {
  public:
    std::optional<int> answered;
    std::optional<long> failedWith;
};

// A long answer with a terminal's escape in it, as a broken backend or a
// proxy in between may send.
const std::string kNoisyBody = "\x1b[2J" + std::string(4000, 'x') + "SECRET-TAIL";

// The name is also the stub's path and the test's suffix, so it has to be unique and made of
// letters, digits and underscores.
struct FailureCase {
    const char* name;
    const char* method;
    int status;
    std::string body;
};

// Keeps GoogleTest's messages to the case name, without the body of over 4,000 characters.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// Covers two ways to fail: an error status, and status 200 with a body that is not JSON.
std::vector<FailureCase> FailureCases() {
    return {
        {"get_error_status", "GET", 500, kNoisyBody},
        {"post_error_status", "POST", 422, kNoisyBody},
        {"put_error_status", "PUT", 503, kNoisyBody},
        {"get_unreadable", "GET", 200, "not json " + kNoisyBody},
        {"post_unreadable", "POST", 200, "not json"},
    };
}

// A stub that answers /score and fails each case's path as the case says.
class AccountCallTest : public testing::PlatformFixture {
  protected:
    void SetUp() override {
        stub.Routes().Get("/score", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"score":42})", "application/json");
        });
        for (const FailureCase& c : FailureCases()) {
            // Captured by value: the vector returned by FailureCases() is gone after the loop,
            // while the stub runs the handler later.
            const auto answer = [c](const httplib::Request&, httplib::Response& res) {
                res.status = c.status;
                res.set_content(c.body, "application/json");
            };
            const std::string path = std::string("/") + c.name;
            if (std::string(c.method) == "GET") {
                stub.Routes().Get(path, answer);
            } else if (std::string(c.method) == "POST") {
                stub.Routes().Post(path, answer);
            } else {
                stub.Routes().Put(path, answer);
            }
        }
        // Answers held back until the test lets them go: a screen can be
        // gone before its answer arrives.
        stub.Routes().Get("/held_score", [this](const httplib::Request&, httplib::Response& res) {
            released.wait();
            res.set_content(R"({"score":42})", "application/json");
        });
        stub.Routes().Get("/held_error", [this](const httplib::Request&, httplib::Response& res) {
            released.wait();
            res.status = 500;
        });
        stub.Start();
        screen = &GameObject::Create("Screen").AddComponent<ScoreScreen>();
    }

    RequestOptions Request(const std::string& method, const std::string& path) const {
        RequestOptions request;
        request.method = method;
        request.uri = stub.Url(path);
        request.ignoreHttpErrors = false;
        if (method != "GET") {
            request.SetBody(Score{7});
        }
        return request;
    }

    // Lets go of handlers still waiting when a test ends early; they would otherwise wait for
    // good.
    void TearDown() override { Release(); }

    void Release() {
        // A second set_value on the same promise would throw, and TearDown comes here again after
        // a test that has already released.
        if (!releasedOnce) {
            releasedOnce = true;
            release.set_value();
        }
    }

    std::promise<void> release;
    // Several handlers wait for the one release, which a shared_future allows. The order of the
    // members matters: release must exist before its future is taken, and stub, declared later, is
    // destroyed before the future its handlers wait on.
    std::shared_future<void> released = release.get_future().share();
    bool releasedOnce = false;
    testing::StubServer stub;
    ScoreScreen* screen = nullptr;
};

class AccountCallFailureTest : public AccountCallTest,
                               public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AccountCallFailureTest, AFailureIsLoggedByAShortPrintableHeadAndHandedOn) {
    const FailureCase& c = GetParam();
    testing::LogCapture log;
    AccountCall<Score>(
        *screen, Request(c.method, std::string("/") + c.name), "score failed",
        [](ScoreScreen& s, Score& answer) { s.answered = answer.score; },
        [](ScoreScreen& s, const HttpError& error) { s.failedWith = error.statusCode; });
    ASSERT_TRUE(testing::PumpUntilIdle());

    EXPECT_FALSE(screen->answered);
    ASSERT_TRUE(screen->failedWith);
    // An unreadable answer fails with the reader's message and no status.
    EXPECT_EQ(*screen->failedWith, c.status >= 400 ? c.status : 0);
    ASSERT_TRUE(log.Contains("score failed: ")) << log.Joined();
    // The head of the body is expected in the log only for an error status; for an unreadable
    // answer the label alone is checked.
    if (c.status >= 400) {
        EXPECT_TRUE(log.Contains(BodyHead(c.body))) << log.Joined();
    }
    // In the noisy body this marker follows 4,000 filler characters, so finding it means the body
    // was not cut short.
    EXPECT_FALSE(log.Contains("SECRET-TAIL")) << "the whole body reached the log";
    EXPECT_FALSE(log.Contains("\x1b")) << "an escape sequence reached the log";
}

INSTANTIATE_TEST_SUITE_P(Methods, AccountCallFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountCallTest, TheAnswerIsReadIntoItsRecordForTheLiveOwner) {
    AccountCall<Score>(*screen, Request("GET", "/score"), "score failed",
                       [](ScoreScreen& s, Score& answer) { s.answered = answer.score; });
    ASSERT_TRUE(testing::PumpUntilIdle());
    EXPECT_EQ(screen->answered, 42);
}

TEST_F(AccountCallTest, AGoneOwnerIsSkippedByReferenceAndGivenAsNullByPointer) {
    int byReference = 0;
    int byPointer = 0;
    bool pointerWasNull = false;
    AccountCall<Score>(*screen, Request("GET", "/held_score"), "score failed",
                       [&byReference](ScoreScreen&, Score&) { ++byReference; });
    AccountCall<Score>(*screen, Request("GET", "/held_score"), "score failed",
                       [&](ScoreScreen* s, Score&) {
                           ++byPointer;
                           pointerWasNull = s == nullptr;
                       });
    int failedByReference = 0;
    int failedByPointer = 0;
    AccountCall<Score>(
        *screen, Request("GET", "/held_error"), "score failed", [](ScoreScreen&, Score&) {},
        [&failedByReference](ScoreScreen&, const HttpError&) { ++failedByReference; });
    // The callback adds 1 only when given null, so a final count of 1 shows both that it ran and
    // that the owner was gone.
    AccountCall<Score>(
        *screen, Request("GET", "/held_error"), "score failed", [](ScoreScreen&, Score&) {},
        [&failedByPointer](ScoreScreen* s, const HttpError&) { failedByPointer += s == nullptr; });
    // Destroying the screen and running a frame before Release makes sure it is gone before any of
    // the four held answers arrives.
    Destroy(&screen->gameObject());
    engine->RunFrame();
    Release();
    ASSERT_TRUE(testing::PumpUntilIdle());

    EXPECT_EQ(byReference, 0);
    EXPECT_EQ(byPointer, 1);
    EXPECT_TRUE(pointerWasNull);
    EXPECT_EQ(failedByReference, 0);
    EXPECT_EQ(failedByPointer, 1);
}

}  // namespace
}  // namespace citydrive
