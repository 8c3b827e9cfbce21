/*
 * Drives the shared HttpClient against servers run by the test and checks which continuation gets
 * an answer, when it runs and what goes over the wire. A test usually registers routes, starts a
 * StubServer, describes the call with Options and hands it to Send, which pumps until the client
 * is idle and returns what the continuations saw. Tests about timing pump by hand instead. Route
 * handlers run apart from the pumping thread, so state they change for a test is locked or atomic.
 * The client outlives the single test, so the fixture resets it before and after.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/http/HttpClient.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/ProtectedValues.h"
#include "support/LogCapture.h"
#include "support/PumpUntilIdle.h"
#include "support/RawHttpCapture.h"
#include "support/StubServer.h"

namespace citydrive {
namespace {

using testing::PumpUntilIdle;
using testing::StubServer;

// The record that POST and PUT answers are read into. Fields missing from the answer keep their
// defaults and unknown ones are ignored, so {"count":3,"extra":true} gives an empty name and a
// count of 3.
struct Answer {
    std::string name;
    int count = 0;
    CITYDRIVE_RECORD(Answer, name, count)
};

// What reached the continuations of one request.
struct Seen {
    // Filled by GET, whose answer stays raw; POST and PUT fill record instead. A failed call sets
    // error alone.
    std::optional<HttpResponse> response;
    std::optional<Answer> record;
    std::optional<HttpError> error;
};

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override { HttpClient::ResetForTests(); }
    // Observers and token providers set by the tests capture their locals by reference, so none
    // may stay in the shared client once a test has returned.
    void TearDown() override { HttpClient::ResetForTests(); }

    static RequestOptions Options(const std::string& uri, const char* method) {
        RequestOptions options;
        options.uri = uri;
        options.method = method;
        return options;
    }

    // Sends by the verb named in the options, with anything but GET and POST going out as PUT, and
    // returns once the client is idle. The continuations write to the local seen, so they must
    // have run before it is returned.
    Seen Send(const RequestOptions& options) {
        Seen seen;
        auto onError = [&seen](const HttpError& e) { seen.error = e; };
        if (options.method == "GET") {
            client.Get(options)
                .Then([&seen](HttpResponse& r) { seen.response = r; })
                .Catch(onError);
        } else if (options.method == "POST") {
            client.Post<Answer>(options)
                .Then([&seen](Answer& a) { seen.record = a; })
                .Catch(onError);
        } else {
            client.Put<Answer>(options)
                .Then([&seen](Answer& a) { seen.record = a; })
                .Catch(onError);
        }
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // Seen, so a timeout here is noted and the test goes on.
        EXPECT_TRUE(PumpUntilIdle(client));
        return seen;
    }

    // Bound before SetUp runs, so the reset has to keep this same instance usable.
    HttpClient& client = HttpClient::Shared();
};

struct DispatchCase {
    const char* label;
    const char* method;
    int status;
    const char* body;
    bool ignoreHttpErrors;
    bool toSuccess;
    // Zero when the failure is not an HTTP status: a POST answered 200 with "not json" fails on
    // reading the body, and its error carries neither status nor text.
    long errorStatus;       // when it goes to the failure continuation
    bool errorCarriesBody;  // error.responseText is the answer's body
};

TEST_F(HttpClientTest, DispatchesEachAnswerToTheContinuationItsRulesName) {
    // Ignoring HTTP errors skips only the status check. The ignored 500 with JSON becomes a
    // record, while the ignored 404 with HTML goes on to be parsed and fails there, with status 0.
    const DispatchCase cases[] = {
        {"GET ok", "GET", 200, R"({"name":"a","count":1})", false, true, 0, false},
        {"GET error status", "GET", 500, R"({"name":"err"})", false, false, 500, true},
        {"GET error status ignored", "GET", 500, R"({"name":"err"})", true, true, 0, false},
        {"GET body not JSON is still raw", "GET", 200, "plain words", false, true, 0, false},
        {"GET redirect not followed", "GET", 302, "", false, true, 0, false},
        {"POST ok", "POST", 200, R"({"name":"a","count":1})", false, true, 0, false},
        {"POST error status with JSON ignored", "POST", 500, R"({"name":"err","count":7})", true,
         true, 0, false},
        {"POST error status", "POST", 500, R"({"name":"err"})", false, false, 500, true},
        {"POST answer not JSON", "POST", 200, "not json", false, false, 0, false},
        {"POST ignored error with body not JSON", "POST", 404, "<html>gone</html>", true, false, 0,
         false},
        {"PUT field of the wrong type", "PUT", 200, R"({"count":"seven"})", false, false, 0, false},
        {"PUT ok", "PUT", 201, R"({"count":3,"extra":true})", false, true, 0, false},
        {"PUT client error", "PUT", 403, R"({"name":"no"})", false, false, 403, true},
    };
    StubServer server;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const DispatchCase& c = cases[i];
        auto handler = [c](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            if (c.status == 302) {
                // A client that followed the redirect would ask for this path, and the check after
                // the loop would find it among the requests.
                res.set_header("Location", "/elsewhere");
            }
            res.set_content(c.body, "application/json");
        };
        const std::string path = "/case/" + std::to_string(i);
        if (std::string(c.method) == "GET") server.Routes().Get(path, handler);
        if (std::string(c.method) == "POST") server.Routes().Post(path, handler);
        if (std::string(c.method) == "PUT") server.Routes().Put(path, handler);
    }
    server.Start();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const DispatchCase& c = cases[i];
        SCOPED_TRACE(c.label);
        RequestOptions options = Options(server.Url("/case/" + std::to_string(i)), c.method);
        options.ignoreHttpErrors = c.ignoreHttpErrors;
        const Seen seen = Send(options);
        if (c.toSuccess) {
            ASSERT_FALSE(seen.error) << seen.error->message;
            // Only GET fills response, so this also tells the raw answers from the records.
            if (seen.response) {
                EXPECT_EQ(seen.response->statusCode, c.status);
                EXPECT_EQ(seen.response->text, c.body);
            } else {
                ASSERT_TRUE(seen.record);
                // Both sides go through the same reading and writing, so defaults and dropped
                // fields match and the records can be compared as JSON.
                EXPECT_EQ(ToJson(*seen.record), ToJson(FromJsonText<Answer>(c.body)));
            }
        } else {
            EXPECT_FALSE(seen.response || seen.record);
            ASSERT_TRUE(seen.error);
            EXPECT_FALSE(seen.error->message.empty());
            EXPECT_EQ(seen.error->statusCode, c.errorStatus);
            EXPECT_EQ(seen.error->responseText, c.errorCarriesBody ? c.body : "");
        }
    }
    for (const auto& request : server.Requests()) {
        // Together with the count below, this shows that the client neither followed the redirect
        // nor tried a failed call again.
        EXPECT_NE(request.path, "/elsewhere");
    }
    EXPECT_EQ(server.Requests().size(), std::size(cases)) << "one attempt each";
}

TEST_F(HttpClientTest, FailureContinuationRunsWhenTheSuccessContinuationFails) {
    StubServer server;
    server.Routes().Get("/raw", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{not a record", "application/json");
    });
    server.Start();

    struct Case {
        const char* label;
        std::function<void(HttpResponse&)> success;
        const char* message;  // nullptr: any parser text
    };
    // The first continuation throws by itself, the second through the parser. Either way the
    // exception must end up in Catch, not escape from pump().
    const Case cases[] = {
        {"throws", [](HttpResponse&) { throw std::runtime_error("step failed"); }, "step failed"},
        {"body not readable as its record", [](HttpResponse& r) { FromJsonText<Answer>(r.text); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<HttpError> error;
        client.Get(Options(server.Url("/raw"), "GET"))
            .Then(c.success)
            .Catch([&](const HttpError& e) { error = e; });
        ASSERT_TRUE(PumpUntilIdle(client));
        ASSERT_TRUE(error);
        if (c.message != nullptr) {
            EXPECT_EQ(error->message, c.message);
        } else {
            EXPECT_FALSE(error->message.empty());
        }
        // The server did answer, but the failure arose in the continuation, so the error has no
        // status and no body.
        EXPECT_EQ(error->statusCode, 0);
        EXPECT_EQ(error->responseText, "");
    }
}

TEST_F(HttpClientTest, ContinuationsRunOnlyInsidePump) {
    StubServer server;
    server.Routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hi", "text/plain");
    });
    server.Start();

    bool insidePump = false;
    std::vector<std::string> ran;
    // Each continuation reports here, and the flag is up only while pump() is on the stack. One
    // run from Get, from Then or between pumps would fail the check.
    auto note = [&](std::string what) {
        EXPECT_TRUE(insidePump) << what << " ran outside pump()";
        ran.push_back(std::move(what));
    };
    auto pumpUntil = [&](auto done) {
        // The deadline keeps a lost answer from hanging the test; the comparisons after the loop
        // then fail instead.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < until) {
            insidePump = true;
            client.pump();
            insidePump = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };

    client.Get(Options(server.Url("/hello"), "GET")).Then([&](HttpResponse&) { note("answer"); });
    client.Get(Options("http://192.0.2.1/refused", "GET")).Catch([&](const HttpError&) {
        note("refusal");
    });
    auto held = client.Get(Options(server.Url("/hello"), "GET"));  // no continuation yet
    EXPECT_TRUE(ran.empty()) << "a refusal waits for the next pump too";
    // The refused request counts as pending until a pump delivers its error, and so does the one
    // that has no continuation yet.
    EXPECT_EQ(client.PendingCount(), 3u);

    // The answer reaches the socket while nobody pumps: still nothing runs.
    pumpUntil([&] { return server.Requests().size() == 2; });
    // Gives the answers time to arrive with the flag down, so a continuation started by their
    // arrival would be caught.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pumpUntil([&] { return client.Idle(); });
    EXPECT_EQ(ran, (std::vector<std::string>{"refusal", "answer"}));

    // A continuation attached after the answer arrived waits for the next pump.
    held.Catch([&](const HttpError&) { note("late failure"); }).Then([&](HttpResponse&) {
        note("late");
    });
    // Attaching to the finished request has run nothing yet. The next pump runs its success
    // continuation, and the Catch attached ahead of it stays unused.
    EXPECT_EQ(ran.size(), 2u);
    pumpUntil([&] { return client.Idle(); });
    EXPECT_EQ(ran, (std::vector<std::string>{"refusal", "answer", "late"}));
}

TEST_F(HttpClientTest, ContinuationMayStartTheNextRequest) {
    StubServer server;
    server.Routes().Get("/first", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("1", "text/plain");
    });
    server.Routes().Get("/second", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("2", "text/plain");
    });
    server.Start();

    std::string chain;
    client.Get(Options(server.Url("/first"), "GET")).Then([&](HttpResponse& first) {
        chain += first.text;
        // Starts a request while pump() is still running this continuation. The client must count
        // it as pending, or PumpUntilIdle would stop early and leave the chain at "1".
        client.Get(Options(server.Url("/second"), "GET")).Then([&](HttpResponse& second) {
            chain += second.text;
        });
    });
    ASSERT_TRUE(PumpUntilIdle(client));
    EXPECT_EQ(chain, "12");
}

// Answers /ping over connections that stay open between requests, which both tests below depend
// on.
void ServePingKeptAlive(StubServer& server) {
    server.Routes().Get("/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("pong", "text/plain");
    });
    server.KeepConnectionsAlive();
    server.Start();
}

// The game sends on a kept-alive connection: a request made between frames
// reaches the server with no pump and no wait, whatever the frame is doing.
TEST_F(HttpClientTest, ARequestOnAKeptAliveConnectionIsSentWhenItIsMade) {
    StubServer server;
    ServePingKeptAlive(server);
    // This first round trip leaves an open connection behind for the request under test.
    ASSERT_TRUE(Send(Options(server.Url("/ping"), "GET")).response);

    bool answered = false;
    client.Get(Options(server.Url("/ping"), "GET")).Then([&](HttpResponse&) { answered = true; });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Only sleeps and looks at the server's record. A pump here would send the request itself and
    // hide a client that holds requests back until then.
    while (server.Requests().size() < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(server.Requests().size(), 2u) << "the request waited for the client to be pumped";
    // The answer still needs a pump before its continuation runs, although the request went out
    // without one.
    ASSERT_TRUE(PumpUntilIdle(client));
    EXPECT_TRUE(answered);
}

// A frame's wait ends once its transfer is done: an answer that the wait's
// own first look at the sockets completes leaves nothing to wait on. Were
// the wait to sit out its length then, these round trips would take hours.
TEST_F(HttpClientTest, AWaitEndsWhenTheAnswerIsIn) {
    StubServer server;
    ServePingKeptAlive(server);
    constexpr int kHourMs = 3'600'000;
    int answers = 0;
    for (int i = 0; i < 30; ++i) {
        bool done = false;
        client.Get(Options(server.Url("/ping"), "GET"))
            .Then([&](HttpResponse&) {
                ++answers;
                done = true;
            })
            .Catch([&](const HttpError&) { done = true; });
        while (!done) {
            // The wait may finish the transfer by itself, but the continuation that sets done runs
            // in the pump, so the two calls go in this order.
            client.WaitForActivity(kHourMs);
            client.pump();
        }
    }
    EXPECT_EQ(answers, 30);
}

TEST_F(HttpClientTest, TransportFailuresGoToTheFailureContinuation) {
    StubServer closed;
    closed.Start();
    const std::string closedUrl = closed.Url("/gone");
    // Starting and then stopping the server gives a well-formed address at which nothing listens
    // any more.
    closed.Stop();

    StubServer cut;
    cut.Routes().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
        // Promises 1000 bytes, sends a few, then drops the connection.
        res.set_content_provider(1000, "application/json",
                                 [](size_t, size_t, httplib::DataSink& sink) {
                                     sink.write("{\"name\":", 8);
                                     // Returning false ends the answer after 8 of the 1000 bytes
                                     // announced.
                                     return false;
                                 });
    });
    cut.Routes().Post("/cut", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "application/json",
                                 [](size_t, size_t, httplib::DataSink& sink) {
                                     sink.write("{\"name\":", 8);
                                     return false;
                                 });
    });
    cut.Start();

    const struct {
        const char* label;
        RequestOptions options;
    } cases[] = {
        {"nobody listening", Options(closedUrl, "GET")},
        {"closed mid-answer (GET)", Options(cut.Url("/cut"), "GET")},
        {"closed mid-answer (POST, errors ignored)",
         [&] {
             RequestOptions o = Options(cut.Url("/cut"), "POST");
             // The flag is about error statuses; an answer cut off on the way must still fail.
             o.ignoreHttpErrors = true;
             return o;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Seen seen = Send(c.options);
        EXPECT_FALSE(seen.response || seen.record);
        ASSERT_TRUE(seen.error);
        EXPECT_FALSE(seen.error->message.empty());
    }
    // Checked for the refused connection alone, where no status line was ever received. In the cut
    // answers the headers came first.
    EXPECT_EQ(Send(Options(closedUrl, "GET")).error->statusCode, 0);
}

// The method a request names is the one it goes out with: a request sent
// through another verb is refused unsent, whatever the server would say.
TEST_F(HttpClientTest, ARequestSentThroughAnotherVerbThanItNamesIsRefusedUnsent) {
    testing::RawHttpCapture capture;
    // Names PUT but is passed to Post below, so verb and options disagree.
    RequestOptions named = Options(capture.Url("/x"), "PUT");
    Seen seen;
    client.Post<Answer>(named)
        .Then([&seen](Answer& a) { seen.record = a; })
        .Catch([&seen](const HttpError& e) { seen.error = e; });
    ASSERT_TRUE(PumpUntilIdle(client));
    ASSERT_TRUE(seen.error);
    EXPECT_FALSE(seen.record);
    EXPECT_NE(seen.error->message.find("PUT"), std::string::npos) << seen.error->message;
    // An empty head means that not one byte of a request reached the listener.
    EXPECT_EQ(capture.Head(), "");
}

TEST_F(HttpClientTest, ContinueHandshakeIsAskedForOnlyWhenTheFlagIsOn) {
    // Noted by the handler, which runs before the answer leaves: the stub
    // server's own record of a request may come after the client has it.
    std::mutex mutex;
    std::vector<std::string> expectHeaders;
    StubServer server;
    server.Routes().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            // A request without the header is noted too, so the list keeps one entry per request
            // and its order tells the two apart.
            expectHeaders.push_back(req.has_header("Expect") ? req.get_header_value("Expect")
                                                             : "(none)");
        }
        // A body too long to come back whole is answered by its length.
        res.set_content(req.body.size() < 1024 ? req.body : Json{{"count", req.body.size()}}.dump(),
                        "application/json");
    });
    server.Start();

    RequestOptions options = Options(server.Url("/echo"), "POST");
    options.useHttpContinue = true;
    // Small enough to be echoed, so the record read back must equal the one sent.
    options.SetBody(Answer{"body", 5});
    const Seen with = Send(options);
    ASSERT_TRUE(with.record);
    EXPECT_EQ(with.record->name, "body");
    EXPECT_EQ(with.record->count, 5);

    // A body over a megabyte, where curl would add the header by itself.
    options.useHttpContinue = false;
    options.SetBody(Answer{std::string(2 * 1024 * 1024, 'x'), 1});
    const Seen without = Send(options);
    ASSERT_TRUE(without.record);
    // The handler counts the whole JSON text, so the total is the 2,097,152 letters of the name
    // plus the braces, field names and count around them.
    EXPECT_GT(without.record->count, 2 * 1024 * 1024) << "the whole body arrived";
    // The handler fills the list from the server's side, so reading it takes the same lock.
    std::lock_guard lock(mutex);
    EXPECT_EQ(expectHeaders, (std::vector<std::string>{"100-continue", "(none)"}));
}

TEST_F(HttpClientTest, BodyWaitsForTheServersContinue) {
    std::atomic<int> handled{0};
    StubServer server;
    // Answers the client's question with a final 403 in place of "100 Continue", so the body is
    // not called for.
    server.Routes().set_expect_100_continue_handler(
        [](const httplib::Request&, httplib::Response& res) {
            res.status = 403;
            return 403;
        });
    server.Routes().Post("/refuses",
                         [&](const httplib::Request&, httplib::Response&) { ++handled; });
    server.Start();

    RequestOptions options = Options(server.Url("/refuses"), "POST");
    options.useHttpContinue = true;
    options.SetBody(Answer{"never read", 1});
    const Seen seen = Send(options);
    ASSERT_TRUE(seen.error);
    EXPECT_EQ(seen.error->statusCode, 403);
    // The route's handler would run only for a request that was accepted, so zero shows that the
    // 403 ended the exchange before it.
    EXPECT_EQ(handled, 0);
}

TEST_F(HttpClientTest, SendsHeadersAndTheRecordAsJson) {
    StubServer server;
    server.Routes().Put("/put", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.Start();

    std::string token = "token-one";
    client.SetJwtProvider([&] { return token; });
    RequestOptions put = Options(server.Url("/put"), "PUT");
    // JwtHeader asks the provider at this point and the options keep the result, so the change on
    // the next line does not reach this request.
    put.headers = client.JwtHeader();
    token = "token-two";  // read when the request was built, not when sent
    put.SetBody(Answer{"n", -3});
    EXPECT_FALSE(Send(put).error);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].Header("jwt"), "token-one");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    // Compared as text, which also fixes the field order, the absence of spaces and the sign of
    // the number.
    EXPECT_EQ(requests[0].body, R"({"name":"n","count":-3})");
}

TEST_F(HttpClientTest, AbsentTokenIsSentAsAnEmptyJwtHeader) {
    // The stub server's parser drops empty headers, so read the raw bytes.
    testing::RawHttpCapture capture;
    RequestOptions get = Options(capture.Url("/user/leaderboard"), "GET");
    get.headers = client.JwtHeader();  // no provider set: nobody logged in
    EXPECT_FALSE(Send(get).error);
    // The line breaks on both sides pin down a complete header line with nothing after the colon.
    // libcurl leaves out a header given as a bare name and colon, so the client has to ask for the
    // empty one in another form.
    EXPECT_NE(capture.Head().find("\r\njwt:\r\n"), std::string::npos) << capture.Head();
}

TEST_F(HttpClientTest, HeaderWithALineBreakIsRefusedUnsent) {
    StubServer server;
    server.Start();
    RequestOptions options = Options(server.Url("/x"), "GET");
    // Sent as it stands, the value would end the jwt line and begin a second header of its own.
    options.headers["jwt"] = "abc\r\nX-Injected: 1";
    const Seen seen = Send(options);
    ASSERT_TRUE(seen.error);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpClientTest, AddressIsSentVerbatimWithDefaultParamsAppended) {
    StubServer server;
    server.Routes().Get("/list", [](const httplib::Request&, httplib::Response&) {});
    server.Start();
    const std::string uri = server.Url("/list?pageSize=10&pageNumber=0");

    Send(Options(uri, "GET"));
    client.SetDefaultParam("lang", "en gb");
    // The address already has a query, so the parameter is joined with "&" and its space is
    // written as %20. The requests before and after show that the address itself is unchanged and
    // that clearing takes effect.
    Send(Options(uri, "GET"));
    client.ClearDefaultParams();
    Send(Options(uri, "GET"));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].query, "pageSize=10&pageNumber=0");
    EXPECT_EQ(requests[1].query, "pageSize=10&pageNumber=0&lang=en%20gb");
    EXPECT_EQ(requests[2].query, "pageSize=10&pageNumber=0");
}

TEST_F(HttpClientTest, ObserverAndLogSeeCallsButNoSecrets) {
    StubServer server;
    server.Routes().Get("/user/scores", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.Routes().Post("/user/login", [](const httplib::Request&, httplib::Response& res) {
        res.status = 400;
        res.set_content(R"({"name":"bad"})", "application/json");
    });
    server.Start();

    // Held in an optional so that capturing can end before the test does; the text is copied out
    // first.
    std::optional<testing::LogCapture> captured(std::in_place);
    std::vector<HttpExchange> seen;
    client.SetObserver([&](const HttpExchange& e) { seen.push_back(e); });
    client.SetJwtProvider([] { return std::string("secret-id-token"); });
    RequestOptions get = Options(server.Url("/user/scores?gameId=5"), "GET");
    get.headers = client.JwtHeader();
    Send(get);
    RequestOptions post = Options(server.Url("/user/login"), "POST");
    post.body = Json{{"email", "a@b.c"}, {"password", "hunter2-secret"}};
    Send(post);

    const std::string log = captured->Joined();
    captured.reset();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    // The path comes without its query: "?gameId=5" was sent but is not reported.
    EXPECT_EQ(seen[0].path, "/user/scores");
    EXPECT_EQ(seen[0].statusCode, 200);
    EXPECT_FALSE(seen[0].failed);
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].statusCode, 400);
    EXPECT_TRUE(seen[1].failed);

    // Checked first, because an empty log would pass the searches for the secrets below.
    EXPECT_NE(log.find("GET /user/scores -> 200"), std::string::npos) << log;
    EXPECT_NE(log.find("POST /user/login -> 400"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-id-token"), std::string::npos) << log;
    EXPECT_EQ(log.find("hunter2-secret"), std::string::npos) << log;
}

TEST_F(HttpClientTest, HostileAnswersReachTheFailureContinuationWithMemoryBounded) {
    // Tests both sides of the limit: an answer of exactly cap bytes succeeds and one of cap + 1
    // fails.
    const std::size_t cap = HttpClient::kMaxAnswerBytes;
    // Well-formed JSON of 400,000 bytes, so it is the nesting that has to be refused and not the
    // syntax.
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    StubServer server;
    const auto fixed = [](std::string body) {
        // The body is captured by value because the route outlives the string passed in here.
        return [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/json");
        };
    };
    server.Routes().Get("/deep", fixed(deep));
    server.Routes().Post("/deep", fixed(deep));
    server.Routes().Get("/at-cap", fixed(std::string(cap, 'x')));
    server.Routes().Get("/over-cap", fixed(std::string(cap + 1, 'x')));
    server.Routes().Get("/huge-header", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Padding", std::string(10 * 1024 * 1024, 'h'));
        res.set_content("{}", "application/json");
    });
    // Chunked, with no length announced, and never ending.
    const auto endless = [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, '[');
            // Reports a failed write back to the server, which ends the endless answer once the
            // client has hung up.
            return sink.write(chunk.data(), chunk.size());
        });
    };
    server.Routes().Get("/endless", endless);
    server.Routes().Post("/endless", endless);
    server.Start();

    const struct {
        const char* label;
        const char* method;
        const char* path;
        const char* message;  // a part of the error's message; nullptr: success
    } cases[] = {
        {"GET at the cap", "GET", "/at-cap", nullptr},
        {"GET over the cap, length announced", "GET", "/over-cap", "larger than"},
        {"GET endless", "GET", "/endless", "larger than"},
        {"POST endless", "POST", "/endless", "larger than"},
        {"POST nested 200,000 deep", "POST", "/deep", "nested deeper than 64"},
        {"GET with a 10 MB header", "GET", "/huge-header", "headers are too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Seen seen = Send(Options(server.Url(c.path), c.method));
        if (c.message == nullptr) {
            ASSERT_TRUE(seen.response);
            EXPECT_EQ(seen.response->text.size(), cap);
            continue;
        }
        EXPECT_FALSE(seen.response || seen.record);
        ASSERT_TRUE(seen.error);
        EXPECT_NE(seen.error->message.find(c.message), std::string::npos) << seen.error->message;
        // The part received before the refusal is bounded as well, so an error cannot carry more
        // than a full answer could.
        EXPECT_LE(seen.error->responseText.size(), cap);
    }

    // A raw answer read by its continuation fails there the same way.
    std::optional<HttpError> error;
    // GET hands the nested text over raw and succeeds as a request; the depth limit applies when
    // the continuation parses it. For POST the client parses, so that case is in the table above.
    client.Get(Options(server.Url("/deep"), "GET"))
        .Then([](HttpResponse& r) { FromJsonText<Answer>(r.text); })
        .Catch([&](const HttpError& e) { error = e; });
    ASSERT_TRUE(PumpUntilIdle(client));
    ASSERT_TRUE(error);
    EXPECT_NE(error->message.find("nested deeper"), std::string::npos) << error->message;
}

// The parser's message quotes what it could not read; the observer, whose
// reason reaches the transcript, sees it escaped.
TEST_F(HttpClientTest, AnUnreadableAnswerIsReportedInPrintableText) {
    StubServer server;
    server.Routes().Post("/bytes", [](const httplib::Request&, httplib::Response& res) {
        // Holds two bytes that cannot occur in UTF-8 and an escape character, so quoting the text
        // as received would put raw bytes into the message.
        res.set_content("{\"code\":\"\xff\xfe\x1b[2J\"}", "application/json");
    });
    server.Start();
    std::vector<HttpExchange> seen;
    client.SetObserver([&](const HttpExchange& e) { seen.push_back(e); });
    const Seen answer = Send(Options(server.Url("/bytes"), "POST"));
    ASSERT_TRUE(answer.error);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].failed);
    for (const char c : seen[0].reason) {
        // Plain char may be signed, and a byte such as 0xff would then be printed as -1 instead of
        // 255.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7f)
            << "raw byte " << int(byte) << " in " << seen[0].reason;
    }
}

TEST_F(HttpClientTest, AnAnswerTricklingInEndsAtTheRequestsDeadline) {
    StubServer server;
    server.Routes().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            // A byte every 50 ms keeps the connection busy, so a limit on silence alone would not
            // end this. The 300 ms deadline counts the whole request and passes after about six
            // bytes.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return sink.write("[", 1);
        });
    });
    server.Start();
    RequestOptions options = Options(server.Url("/trickle"), "GET");
    options.timeout = std::chrono::milliseconds(300);
    const Seen seen = Send(options);
    EXPECT_FALSE(seen.response);
    ASSERT_TRUE(seen.error);
    EXPECT_NE(seen.error->message.find("timed out"), std::string::npos) << seen.error->message;
}

TEST_F(HttpClientTest, ABodyThatIsNotUtf8IsRefusedUnsentAsAFailedRequest) {
    StubServer server;
    server.Routes().Post("/user/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.Start();
    std::vector<HttpExchange> observed;
    client.SetObserver([&](const HttpExchange& e) { observed.push_back(e); });

    RequestOptions options = Options(server.Url("/user/login"), "POST");
    // The byte 0xff makes the string impossible to write as JSON. That shows only when the body is
    // turned into text, and it must come out as an error for Catch rather than as an exception
    // from Post.
    options.body = Json{{"email", "ann\xff@example.com"}, {"password", "pw"}};
    const Seen seen = Send(options);
    EXPECT_FALSE(seen.record);
    ASSERT_TRUE(seen.error);
    EXPECT_EQ(seen.error->statusCode, 0);
    EXPECT_NE(seen.error->message.find("UTF-8"), std::string::npos) << seen.error->message;
    EXPECT_TRUE(server.Requests().empty());
    // Nothing was sent, yet the observer hears of the call once, like any other failure.
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_TRUE(observed[0].failed);
}

TEST_F(HttpClientTest, ObserverIsToldWhyACallFailed) {
    StubServer server;
    server.Routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.Routes().Post("/garbled", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>", "text/html");
    });
    server.Routes().Get("/error", [](const httplib::Request&, httplib::Response& res) {
        res.status = 502;
        res.set_content(std::string("\x1b[31mbad gateway") + std::string(500, '!'), "text/html");
    });
    server.Start();
    StubServer closed;
    closed.Start();
    const std::string closedUrl = closed.Url("/gone");
    closed.Stop();

    std::vector<HttpExchange> observed;
    client.SetObserver([&](const HttpExchange& e) { observed.push_back(e); });
    Send(Options(server.Url("/ok"), "GET"));
    // Status 200 with a body that is no JSON: the call counts as failed only because POST reads a
    // record from it.
    Send(Options(server.Url("/garbled"), "POST"));
    Send(Options(server.Url("/error"), "GET"));
    Send(Options(closedUrl, "GET"));

    ASSERT_EQ(observed.size(), 4u);
    EXPECT_FALSE(observed[0].failed);
    EXPECT_EQ(observed[0].reason, "");
    EXPECT_TRUE(observed[1].failed) << "an unreadable answer is a failed call";
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the parser's own words open.
    EXPECT_EQ(observed[1].reason.rfind("unreadable answer: ", 0), 0u) << observed[1].reason;
    EXPECT_TRUE(observed[2].failed);
    // The head is cut at 120 bytes of the body, counted before escaping: 5 of the colour code, 11
    // of "bad gateway" and 104 of the 500 exclamation marks. The whole body is 5 + 11 + 500 = 516
    // bytes.
    EXPECT_EQ(observed[2].reason, "status 502, body \"\\x1b[31mbad gateway" +
                                      std::string(104, '!') + "\"... (516 bytes)");
    EXPECT_TRUE(observed[3].failed);
    EXPECT_FALSE(observed[3].reason.empty());
}

TEST_F(HttpClientTest, ResetForTestsAbortsWithoutRunningContinuations) {
    // The answer is held until the reset is done: an answer that came back
    // before the reset would rightly run its continuation.
    std::promise<void> release;
    // Shared because the handler is stored as a copyable function, which a plain future, being
    // move-only, would not allow.
    std::shared_future<void> released = release.get_future().share();
    StubServer server;
    server.Routes().Get("/slow", [released](const httplib::Request&, httplib::Response& res) {
        // The limit lets the handler finish even if the test leaves before the release.
        released.wait_for(std::chrono::seconds(30));
        res.set_content("late", "text/plain");
    });
    server.Start();

    bool ran = false;
    client.Get(Options(server.Url("/slow"), "GET"))
        .Then([&](HttpResponse&) { ran = true; })
        .Catch([&](const HttpError&) { ran = true; });
    // Gives the request a chance to get under way, so that the reset has a started transfer to
    // abort.
    client.pump();
    HttpClient::ResetForTests();
    EXPECT_TRUE(client.Idle());
    // Set only after the reset, so the answer cannot arrive before it. The pumps that follow would
    // run a continuation that had been left behind.
    release.set_value();
    for (int i = 0; i < 20; ++i) {
        client.pump();
    }
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace citydrive
