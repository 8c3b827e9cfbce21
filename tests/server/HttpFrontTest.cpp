/*
 * Checks an HTTP front over real loopback sockets, mostly with raw request bytes, so that
 * malformed framing, slow senders and pipelined requests can be tried. The fixture's handler
 * echoes details of the request as JSON and parks /hold and /gather until release is set. Tests
 * set limits or quick first and then call Start, which hands them to the front; TearDown frees
 * parked handlers before it stops the front and joins its thread. Parameterised suites reuse the
 * fixture for refused requests and for TLS handshakes, and a last test covers request parsing
 * without a server.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <thread>
#include <vector>

#include "front/HttpFront.h"
#include "front/HttpRequest.h"
#include "platform/store/StoreTestFiles.h"
#include "rules/ApiError.h"
#include "storage/SqliteStore.h"
#include "support/LogCapture.h"
#include "support/RawClient.h"
#include "support/SelfSignedCert.h"

namespace citydrive::server::testing {
namespace {

using Raw = citydrive::testing::RawClient;

// In "HTTP/1.1 200 OK" the three digits start at offset 9. Anything that does not begin like an
// HTTP/1 answer, an empty string included, gives 0, which tests use to mean no HTTP answer.
int Status(const std::string& answer) {
    return answer.rfind("HTTP/1.", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

// Takes everything after the first blank line, without looking at Content-Length, so the text
// should hold a single answer. Without a blank line the result is empty.
std::string Body(const std::string& answer) {
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// A front with a handler that echoes what it received, on a loopback port.
class HttpFrontTest : public ::testing::Test {
  protected:
    // The front is built from limits and quick as they stand now, so a test has to set them before
    // this call. Throws what Bind throws, in which case the serving thread was never started.
    void Start(const std::string& host = "127.0.0.1", const TlsFiles& tls = {}) {
        front = std::make_unique<HttpFront>(
            [this](const HttpRequest& request) {
                // Counted before any waiting, so a test can tell from handled that a request is
                // inside the handler while it is still parked.
                ++handled;
                if (request.path == "/gather") {
                    // Stands for a request waiting for the commit it shares.
                    std::unique_lock lock(gatherMutex);
                    // Changed under gatherMutex, which the test also holds while it compares the
                    // count, so the notification cannot slip in between its check and its wait.
                    ++gathered;
                    gatherChanged.notify_all();
                    gatherChanged.wait(lock, [this] { return release.load(); });
                }
                if (request.path == "/hold") {
                    // Stands for a handler that waits on the database.
                    while (!release.load()) {
                        std::this_thread::yield();
                    }
                }
                FrontResponse response;
                if (request.path == "/cookies") {
                    // The same field name twice, for the test that both reach the client.
                    response.headers = {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
                }
                response.body = nlohmann::json{{"path", request.path},
                                               {"bytes", request.body.size()},
                                               {"from", request.remoteAddress},
                                               {"token", request.Param("token")}}
                                    .dump();
                return response;
            },
            limits, tls);
        if (quick) {
            front->SetQuickHandler(quick);
        }
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // Bind returns the one chosen.
        port = front->Bind(host, 0);
        // Listen needs a thread of its own, as it keeps serving until Stop. The loop below holds
        // the test back until the front reports that it runs.
        serving = std::thread([this] { front->Listen(); });
        while (!front->IsRunning()) {
            std::this_thread::yield();
        }
    }
    void TearDown() override {
        {
            // Setting release under the mutex matters for /gather: a handler that has just seen
            // false but is not yet waiting would otherwise miss the notification and sleep on, and
            // its worker with it.
            std::lock_guard lock(gatherMutex);
            release = true;
        }
        gatherChanged.notify_all();
        // Checked apart from the thread below: if Bind threw, front exists but serving was never
        // started. If Start was never called, neither is there, and the whole method does no harm.
        if (front) {
            front->Stop();
        }
        // A std::thread that is still joinable when destroyed or assigned to ends the process, so
        // the join has to come before the fixture goes or Start runs again.
        if (serving.joinable()) {
            serving.join();
        }
    }

    FrontLimits limits;
    HttpFront::QuickHandler quick;
    std::unique_ptr<HttpFront> front;
    std::thread serving;
    int port = 0;
    // Atomic because handlers change or read these on the front's threads while the test thread
    // uses them. The plain count gathered is guarded by gatherMutex instead.
    std::atomic<int> handled{0};
    std::atomic<bool> release{false};
    std::mutex gatherMutex;
    std::condition_variable gatherChanged;
    std::size_t gathered = 0;
};

// Each line in headers must bring its own line ending; the blank line is added here. No
// Content-Length is supplied, so the caller decides how the body is framed, even wrongly.
std::string Post(const std::string& headers, const std::string& body) {
    return "POST /echo HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n" + body;
}

// Writes chunks of 1000 bytes, 3e8 in hex, and so rounds the size up: 70 * 1024 = 71680 becomes 72
// chunks, or 72000 bytes. The zero-size chunk ends the body.
std::string Chunked(std::size_t bytes) {
    std::string text;
    const std::string chunk(1000, 'x');
    for (std::size_t sent = 0; sent < bytes; sent += chunk.size()) {
        text += "3e8\r\n" + chunk + "\r\n";
    }
    return text + "0\r\n\r\n";
}

// Each refusal answers with the front's JSON body and never reaches the
// handler; a body of a length the game classifies would be read as an
// account refusal.
struct Refusal {
    // Also becomes the test's name suffix, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string request;
    int status;
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public HttpFrontTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, IsAnsweredWithAJsonErrorWithoutReachingTheHandler) {
    // Low enough for the TooManyHeaderFields case, which sends 21 numbered fields and a Host,
    // while the other cases stay well below it.
    limits.maxHeaderFields = 20;
    Start();
    Raw client(port);
    ASSERT_TRUE(client.connected());
    client.Send(GetParam().request);
    const std::string answer = client.ReceiveAll();
    EXPECT_EQ(Status(answer), GetParam().status) << answer.substr(0, 200);
    const std::string body = Body(answer);
    EXPECT_TRUE(nlohmann::json::accept(body)) << body;
    EXPECT_FALSE(ApiError::IsClassifiedLength(body.size())) << body;
    // The handler counts requests on any path, so this also fails if the bytes of a refused body
    // were taken for a second request, such as the GET /smuggled ones.
    EXPECT_EQ(handled.load(), 0);
}

// The names differ, X-F0, X-F1 and so on, so that the fields cannot count as repeats of one.
std::string ManyFields(int count) {
    std::string fields;
    for (int i = 0; i < count; ++i) {
        fields += "X-F" + std::to_string(i) + ": 1\r\n";
    }
    return fields;
}

// Several cases sit just past a limit whose accepted side is tested elsewhere: 65537 body bytes
// here against 65536 there, and five empty lines before the request here against four there.
INSTANTIATE_TEST_SUITE_P(
    Front, RefusalTest,
    ::testing::Values(
        Refusal{"ChunkedBodyOverTheLimit",
                Post("Transfer-Encoding: chunked\r\n", Chunked(70 * 1024)), 413},
        Refusal{"StatedLengthOverTheLimit",
                Post("Content-Length: 65537\r\n", std::string(65537, 'x')), 413},
        Refusal{"CompressedBody", Post("Content-Encoding: gzip\r\nContent-Length: 4\r\n", "abcd"),
                415},
        Refusal{"TooManyHeaderFields",
                "GET /echo HTTP/1.1\r\nHost: x\r\n" + ManyFields(21) + "\r\n", 431},
        Refusal{
            "HeaderOverItsBytes",
            "GET /echo HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20 * 1024, 'a') + "\r\n\r\n",
            431},
        Refusal{"NotHttp", "HELLO\r\n\r\n", 400},
        // A body whose end is unknown: its bytes would be read
        // as the next request.
        Refusal{"TransferCodingNotEndingInChunked",
                Post("Transfer-Encoding: chunked, identity\r\n",
                     "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n"),
                400},
        Refusal{
            "UnknownTransferCoding",
            Post("Transfer-Encoding: xchunked\r\n", "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n"),
            400},
        Refusal{"ChunkedTwice",
                Post("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", Chunked(1000)),
                400},
        Refusal{"CompressedTransferCoding",
                Post("Transfer-Encoding: gzip, chunked\r\n", Chunked(1000)), 501},
        Refusal{"Http11WithoutHost", "GET /echo HTTP/1.1\r\n\r\n", 400},
        Refusal{"TwoHosts", "GET /echo HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
        Refusal{"TooManyEmptyLinesFirst",
                "\r\n\r\n\r\n\r\n\r\nGET /echo HTTP/1.1\r\nHost: x\r\n\r\n", 400}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Empty lines before a request line are ignored, also when they arrive
// apart from it; a request of HTTP/1.0 needs no Host.
TEST_F(HttpFrontTest, EmptyLinesBeforeARequestAndHostlessHttp10AreAccepted) {
    Start();
    const std::vector<std::vector<std::string>> sendings = {
        {"\r\nGET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
        {"\nGET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
        {"\r\n\r\n\r\n\r\nGET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
        {"\r", "\n", "GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
        {"GET /echo HTTP/1.0\r\n\r\n"},
    };
    // Each inner list is one connection, and its parts are sent one by one.
    for (const auto& parts : sendings) {
        SCOPED_TRACE(::testing::PrintToString(parts));
        Raw client(port);
        for (const std::string& part : parts) {
            ASSERT_TRUE(client.Send(part));
            // The pause makes it likely that the parts arrive in separate reads, so that the front
            // meets a lone CR and then a lone LF.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::string answer = client.ReceiveAll();
        EXPECT_EQ(Status(answer), 200) << answer;
        EXPECT_EQ(nlohmann::json::parse(Body(answer))["path"], "/echo");
    }
}

// An answer to HEAD states its length and carries no body, so a kept-alive
// client reads the next answer where it starts.
TEST_F(HttpFrontTest, HeadAnswersCarryNoBody) {
    // Returning nullopt leaves the request to the main handler; a response answers it at once. One
    // connection thus gets HEAD answers from both sources.
    quick = [](const HttpRequest& request) -> std::optional<FrontResponse> {
        if (request.path != "/missing") {
            return std::nullopt;
        }
        FrontResponse missing;
        missing.status = 404;
        missing.body = R"({"code":404,"message":"Not found"})";
        return missing;
    };
    Start();
    Raw client(port);
    // All three requests go out in one send. The last is a GET that asks for the close, so the
    // answers end after its body.
    client.Send(
        "HEAD /echo HTTP/1.1\r\nHost: x\r\n\r\nHEAD /missing HTTP/1.1\r\nHost: x\r\n\r\n"
        "GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string answers = client.ReceiveAll();
    std::vector<std::string> heads;
    // Cuts the stream at blank lines, on the assumption that nothing follows a HEAD answer's
    // fields. A stray body would land at the start of the next piece, whose status would then read
    // as 0.
    for (std::size_t at = 0; at < answers.size();) {
        const std::size_t end = answers.find("\r\n\r\n", at);
        ASSERT_NE(end, std::string::npos) << answers;
        heads.push_back(answers.substr(at, end + 4 - at));
        at = end + 4;
        if (heads.size() == 3) {
            // After the third head comes the GET's body, which must be one JSON value with nothing
            // behind it.
            EXPECT_TRUE(nlohmann::json::accept(answers.substr(at))) << answers.substr(at);
            break;
        }
    }
    ASSERT_EQ(heads.size(), 3U) << answers;
    EXPECT_EQ(Status(heads[0]), 200);
    EXPECT_EQ(Status(heads[1]), 404);
    EXPECT_EQ(Status(heads[2]), 200);
    // 34 is the length of the /missing body set above: a HEAD answer still states the size that a
    // GET would have received.
    EXPECT_NE(heads[1].find("Content-Length: 34"), std::string::npos) << heads[1];
}

TEST_F(HttpFrontTest, ABodyAtTheLimitChunkedOrNotIsAccepted) {
    Start();
    // The chunked body holds 1000 bytes; the one with a stated length is exactly 64 * 1024 =
    // 65536.
    for (const std::string& request :
         {Post("Transfer-Encoding: chunked\r\n",
               "3e8\r\n" + std::string(1000, 'x') + "\r\n0\r\n\r\n"),
          Post("Content-Length: 65536\r\n", std::string(65536, 'x'))}) {
        Raw client(port);
        client.Send(request);
        // Neither request asks for the connection to be closed, so one answer is read rather than
        // everything up to the end.
        const std::string answer = client.ReceiveOne();
        ASSERT_EQ(Status(answer), 200) << answer.substr(0, 200);
        EXPECT_GT(nlohmann::json::parse(Body(answer))["bytes"].get<int>(), 0);
    }
}

TEST_F(HttpFrontTest, AnOversizedBodyWithExpectContinueGetsNoContinue) {
    Start();
    Raw client(port);
    // Only the header is sent. An interim 100 Continue would come first in the answer, and the
    // status below would then read 100 instead of 413.
    client.Send(Post("Content-Length: 1000000\r\nExpect: 100-continue\r\n", ""));
    const std::string answer = client.ReceiveAll();
    EXPECT_EQ(Status(answer), 413) << answer;
}

// A client that sends a byte now and then is cut off when the request time
// is up, and meanwhile the others are answered.
TEST_F(HttpFrontTest, ASlowSenderIsAnswered408WhileOthersAreServed) {
    limits.requestSeconds = 1;
    Start();
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<Raw>(port));
        // Two of the 100 stated bytes arrive, so each request stays incomplete until the
        // one-second limit runs out.
        slow.back()->Send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nab");
    }
    Raw normal(port);
    normal.Send("GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(Status(normal.ReceiveAll()), 200);
    EXPECT_EQ(Status(slow.front()->ReceiveAll()), 408);
}

// Idle kept-alive connections hold no worker: with more of them than
// workers, a new client is still answered.
TEST_F(HttpFrontTest, IdleKeptAliveConnectionsHoldNoWorker) {
    limits.workers = 2;
    // Long enough that no idle connection is closed during the test; a closed one would no longer
    // show whether idle ones take up workers.
    limits.idleSeconds = 3600;
    Start();
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 50; ++i) {
        idle.push_back(std::make_unique<Raw>(port));
        idle.back()->Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
        // Waiting for the answer makes sure that this connection is idle, not still being served,
        // before the next one opens.
        ASSERT_EQ(Status(idle.back()->ReceiveOne()), 200);
    }
    Raw late(port);
    late.Send("GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(Status(late.ReceiveAll()), 200);
    // And a kept-alive connection serves a second request.
    idle.front()->Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(Status(idle.front()->ReceiveOne()), 200);
}

// Requests waiting in their handlers for a durable commit hold their
// workers; with the default limits, as many as one commit holds wait at
// once, so that their writes can share it.
TEST_F(HttpFrontTest, AsManyRequestsAsOneCommitHoldsWaitInHandlersAtOnce) {
    Start();
    // All clients share one address, so the default connection limits have to admit this many as
    // well as the worker pool.
    const std::size_t clients = SqliteStore::kMaxWritesPerCommit;
    std::vector<std::unique_ptr<Raw>> waiting;
    for (std::size_t i = 0; i < clients; ++i) {
        waiting.push_back(std::make_unique<Raw>(port));
        ASSERT_TRUE(waiting.back()->Send("GET /gather HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
    {
        std::unique_lock lock(gatherMutex);
        // Bounded only so that a pool too small fails the test instead of hanging it.
        gatherChanged.wait_for(lock, std::chrono::seconds(60), [&] { return gathered == clients; });
        EXPECT_EQ(gathered, clients);
        // Set even when the count fell short, so that the requests already parked can finish and
        // the test ends.
        release = true;
    }
    gatherChanged.notify_all();
    for (auto& client : waiting) {
        EXPECT_EQ(Status(client->ReceiveOne()), 200);
    }
}

TEST_F(HttpFrontTest, ConnectionsBeyondTheLimitsAreAnswered503) {
    struct Case {
        std::size_t total, perAddress;
    };
    // In each case one limit is 3 and the other far out of reach, so the refusal can be put down
    // to a single limit: first the one per address, then the total.
    for (const Case limit : {Case{1000, 3}, Case{3, 1000}}) {
        SCOPED_TRACE(std::to_string(limit.total) + "/" + std::to_string(limit.perAddress));
        // A fresh front is needed for each case, as limits are handed over at Start. On the first
        // pass there is nothing to stop yet.
        TearDown();
        // TearDown has set this; it is put back so that the next front starts from the fixture's
        // usual state.
        release = false;
        limits.maxConnections = limit.total;
        limits.maxConnectionsPerAddress = limit.perAddress;
        limits.idleSeconds = 3600;
        Start();
        std::vector<std::unique_ptr<Raw>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<Raw>(port));
            held.back()->Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
            ASSERT_EQ(Status(held.back()->ReceiveOne()), 200);
        }
        // Sends nothing: the refusal is due on the connection itself, before any request.
        Raw refused(port);
        const std::string answer = refused.ReceiveAll();
        EXPECT_EQ(Status(answer), 503) << answer;
        EXPECT_FALSE(ApiError::IsClassifiedLength(Body(answer).size()));
        EXPECT_TRUE(nlohmann::json::accept(Body(answer)));
        // A freed slot is taken again.
        held.pop_back();
        bool answered = false;
        // The front notices the closed connection in its own time, so an early attempt may still
        // be refused. Trying again avoids a fixed sleep.
        for (int attempt = 0; attempt < 1000 && !answered; ++attempt) {
            Raw again(port);
            again.Send("GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            answered = Status(again.ReceiveAll()) == 200;
        }
        EXPECT_TRUE(answered);
    }
}

TEST_F(HttpFrontTest, ASecondServerOnTheSamePortIsRefused) {
    Start();
    HttpFront second([](const HttpRequest&) { return FrontResponse{}; }, limits);
    try {
        second.Bind("127.0.0.1", port);
        FAIL() << "bound a port in use";
    } catch (const std::runtime_error& error) {
        // Looks for part of the system's "Address already in use", so that a failure for another
        // reason does not pass.
        EXPECT_NE(std::string(error.what()).find("in use"), std::string::npos) << error.what();
    }
}

TEST_F(HttpFrontTest, TheBacklogIsTheSystemMaximum) {
    Start();
    // SOMAXCONN is fixed when the test is compiled, while the running system may allow more, so a
    // larger value passes too.
    EXPECT_GE(front->Backlog(), SOMAXCONN);
}

// Two cookies are two fields of one name: the second must not replace the first.
TEST_F(HttpFrontTest, AFieldARouteGivesTwiceIsSentTwice) {
    Start();
    Raw client(port);
    ASSERT_TRUE(client.connected());
    client.Send("GET /cookies HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string answer = client.ReceiveAll();
    ASSERT_EQ(Status(answer), 200);
    // The line ends on both sides make this match a whole field, not two values joined into one.
    EXPECT_NE(answer.find("\r\nSet-Cookie: a=1\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\r\nSet-Cookie: b=2\r\n"), std::string::npos) << answer;
}

TEST_F(HttpFrontTest, ServesIpv6Loopback) {
    try {
        Start("::1");
    } catch (const std::runtime_error& error) {
        // A host without IPv6 makes Bind throw inside Start; the test is then skipped rather than
        // failed.
        GTEST_SKIP() << "no IPv6 here: " << error.what();
    }
    Raw client(port, true);
    ASSERT_TRUE(client.connected());
    client.Send("GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string answer = client.ReceiveAll();
    ASSERT_EQ(Status(answer), 200);
    EXPECT_EQ(nlohmann::json::parse(Body(answer))["from"], "::1");
}

// Stop closes connections that are idle or still arriving at once, and
// lets an answer in flight go out.
TEST_F(HttpFrontTest, StopFinishesTheAnswerInFlightAndDropsSlowSenders) {
    Start();
    Raw slow(port);
    slow.Send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nab");
    Raw inFlight(port);
    inFlight.Send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
    // The slow request never completes, so the first one counted is /hold, now known to be inside
    // its handler.
    while (handled.load() == 0) {
        std::this_thread::yield();
    }
    // Stop waits for the parked handler, which waits for release. Called on this thread it would
    // never return, so it runs on another while the test goes on.
    std::thread stopping([this] { front->Stop(); });
    // Read while release is still false: the slow sender is dropped without waiting for the
    // handler in flight.
    EXPECT_EQ(slow.ReceiveAll(), "");  // closed without waiting for the rest of its request
    release = true;
    const std::string answer = inFlight.ReceiveAll();
    EXPECT_EQ(Status(answer), 200);
    // The request did not ask for a close; the stopping front announces it.
    EXPECT_NE(answer.find("Connection: close"), std::string::npos);
    stopping.join();
}

TEST_F(HttpFrontTest, EveryAnswerIsLoggedWithoutQueryValues) {
    citydrive::testing::LogCapture log;
    Start();
    Raw client(port);
    client.Send(
        "GET /user/reset?token=secret-value&x=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string answer = client.ReceiveAll();
    // The handler still gets the value, so leaving it out concerns the log alone.
    ASSERT_EQ(nlohmann::json::parse(Body(answer))["token"], "secret-value");
    front->Stop();  // the log line is written once the answer is out
    const std::string lines = log.Joined();
    EXPECT_NE(lines.find(" 127.0.0.1 GET /user/reset?token&x 200 "), std::string::npos) << lines;
    EXPECT_EQ(lines.find("secret-value"), std::string::npos);
}

TEST_F(HttpFrontTest, TerminatesTls) {
    citydrive::testing::TempFolder folder;
    const auto cert = citydrive::testing::SelfSignedCert::Create(folder.path(), "front");
    Start("127.0.0.1", TlsFiles{cert.certFile, cert.keyFile});
    EXPECT_TRUE(front->IsTls());
    httplib::SSLClient client("127.0.0.1", port);
    // A self-signed certificate is its own authority, so it serves as the client's CA file. With
    // verification on, the request fails if the front presents any other certificate.
    client.set_ca_cert_path(cert.certFile.c_str());
    client.enable_server_certificate_verification(true);
    const auto answer = client.Get("/echo?token=t");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(nlohmann::json::parse(answer->body)["token"], "t");
    // A plain request to the TLS port gets no HTTP answer.
    Raw plain(port);
    plain.Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    // Whatever bytes come back, perhaps a TLS alert, they do not start like an HTTP answer and so
    // read as 0.
    EXPECT_EQ(Status(plain.ReceiveAll()), 0);
}

// Connections that never start a handshake hold no TLS state: it is made
// when the first byte arrives, and goes with the connection.
TEST_F(HttpFrontTest, ATlsStateIsMadeOnlyWhenTheFirstByteArrives) {
    citydrive::testing::TempFolder folder;
    const auto cert = citydrive::testing::SelfSignedCert::Create(folder.path(), "front");
    // Keeps the silent connections from being timed out while they are counted.
    limits.requestSeconds = 3600;
    Start("127.0.0.1", TlsFiles{cert.certFile, cert.keyFile});
    std::vector<std::unique_ptr<Raw>> silent;
    for (int i = 0; i < 100; ++i) {
        silent.push_back(std::make_unique<Raw>(port));
    }
    // A client's connect can succeed before the front has accepted it, so the test waits until the
    // front itself counts all 100.
    while (front->OpenConnections() < silent.size()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(front->TlsStates(), 0U);
    // The first byte of a ClientHello: the state is made and waits for the rest.
    silent.front()->Send("\x16");
    while (front->TlsStates() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(front->TlsStates(), 1U);
    silent.clear();
    while (front->OpenConnections() > 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(front->TlsStates(), 0U);
}

// What a TLS 1.2 client may agree on: forward secrecy and authenticated
// encryption only.
TEST_F(HttpFrontTest, Tls12OffersOnlyEphemeralKeysWithAuthenticatedEncryption) {
    citydrive::testing::TempFolder folder;
    const auto cert = citydrive::testing::SelfSignedCert::Create(folder.path(), "front");
    Start("127.0.0.1", TlsFiles{cert.certFile, cert.keyFile});
    struct Suite {
        const char* name;
        bool agreed;
    };
    // All four suites use ephemeral ECDHE keys. The first two encrypt with GCM or
    // ChaCha20-Poly1305, which authenticate by themselves; the last two use CBC with a separate
    // HMAC and must be refused.
    for (const Suite suite :
         {Suite{"ECDHE-ECDSA-AES128-GCM-SHA256", true},
          Suite{"ECDHE-ECDSA-CHACHA20-POLY1305", true}, Suite{"ECDHE-ECDSA-AES128-SHA", false},
          Suite{"ECDHE-ECDSA-AES256-SHA384", false}}) {
        SCOPED_TRACE(suite.name);
        std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                                  SSL_CTX_free);
        // The cipher list below does not govern TLS 1.3, so without this cap both sides could
        // settle on 1.3 and every case would connect.
        SSL_CTX_set_max_proto_version(context.get(), TLS1_2_VERSION);
        ASSERT_EQ(SSL_CTX_set_cipher_list(context.get(), suite.name), 1);
        Raw client(port);
        // Declared after client, so it is freed before the socket closes. SSL_set_fd does not hand
        // over the descriptor, which stays with client.
        std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context.get()), SSL_free);
        SSL_set_fd(tls.get(), client.fd());
        EXPECT_EQ(SSL_connect(tls.get()) == 1, suite.agreed);
        // A refused handshake leaves entries in this thread's OpenSSL error queue, which could
        // confuse a later call's error check.
        ERR_clear_error();
    }
}

// Where handshakes run: on the I/O threads, or on a pool beside them. A
// handshake waiting for its client holds no thread of either.
struct HandshakePlace {
    const char* name;
    // 0 runs handshakes on the I/O threads; a positive number is the size of the separate pool.
    int threads;
};
void PrintTo(const HandshakePlace& c, std::ostream* os) { *os << c.name; }

class TlsHandshakeTest : public HttpFrontTest,
                         public ::testing::WithParamInterface<HandshakePlace> {
  protected:
    void StartTls() {
        // Kept in the fixture because Client() needs the certificate file again after the front
        // has started.
        cert = citydrive::testing::SelfSignedCert::Create(folder.path(), "front");
        limits.handshakeThreads = GetParam().threads;
        Start("127.0.0.1", TlsFiles{cert.certFile, cert.keyFile});
    }
    // A handshake begun and left waiting for the rest of its ClientHello.
    std::unique_ptr<Raw> StallAHandshake() {
        // Compared with the earlier count, not with 0, because an established connection may
        // already have a state. No other TLS connection should open or close during the wait.
        const std::size_t before = front->TlsStates();
        auto stalled = std::make_unique<Raw>(port);
        stalled->Send("\x16");
        while (front->TlsStates() == before) {
            std::this_thread::yield();
        }
        return stalled;
    }
    static bool ClosedByTheServer(Raw& client) {
        char byte = 0;
        // recv returns 0 for an orderly close. A byte received, such as part of an alert, gives 1
        // and an error gives -1, and both count as not closed.
        return recv(client.fd(), &byte, 1, 0) == 0;
    }
    std::unique_ptr<httplib::SSLClient> Client() const {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        client->set_ca_cert_path(cert.certFile.c_str());
        client->enable_server_certificate_verification(true);
        // Lets a second Get on the same client reuse its connection, which makes it an established
        // one without a new handshake.
        client->set_keep_alive(true);
        return client;
    }

    citydrive::testing::TempFolder folder;
    citydrive::testing::SelfSignedCert cert;
};

TEST_P(TlsHandshakeTest, NewAndEstablishedConnectionsAreServedBesideAStalledHandshake) {
    limits.requestSeconds = 2;  // the stalled handshake's deadline
    limits.idleSeconds = 3600;
    StartTls();
    const auto established = Client();
    ASSERT_TRUE(established->Get("/echo?token=first"));
    const auto stalled = StallAHandshake();
    const auto again = established->Get("/echo?token=again");
    ASSERT_TRUE(again) << httplib::to_string(again.error());
    EXPECT_EQ(nlohmann::json::parse(again->body)["token"], "again");
    // A new client needs a handshake of its own. With a pool of one thread, it could not finish if
    // the stalled one held that thread.
    const auto answer = Client()->Get("/echo?token=fresh");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(nlohmann::json::parse(answer->body)["token"], "fresh");
    // Comes last because it waits until the two-second limit ends the stalled handshake.
    EXPECT_TRUE(ClosedByTheServer(*stalled));
}

// A handshake in flight when the front stops is closed, and Stop() returns.
TEST_P(TlsHandshakeTest, StopClosesAHandshakeInFlight) {
    // So long that the close seen below comes from Stop and not from the deadline.
    limits.requestSeconds = 3600;
    StartTls();
    const auto stalled = StallAHandshake();
    front->Stop();
    EXPECT_TRUE(ClosedByTheServer(*stalled));
}

INSTANTIATE_TEST_SUITE_P(Front, TlsHandshakeTest,
                         ::testing::Values(HandshakePlace{"OnAPool", 1},
                                           HandshakePlace{"OnTheIoThreads", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpRequestTest, ParamsAndLoggedTargets) {
    HttpRequest request;
    // %73 decodes to s, giving /user/reset. In a%2Bb+c the plus becomes a space and %2B a plus;
    // decoding %2B first would turn both into spaces.
    request.SetTarget("/user/re%73et?token=a%2Bb+c&empty=&flag");
    request.headers = {{"content-type", "application/x-www-form-urlencoded"}};
    request.body = "password=p%40ss&token=ignored";
    EXPECT_EQ(request.path, "/user/reset");
    // The form body carries a token too, but the one in the query wins; password is found in the
    // body because the query has none.
    EXPECT_EQ(request.Param("token"), "a+b c");
    EXPECT_EQ(request.Param("empty"), "");
    EXPECT_EQ(request.Param("password"), "p@ss");
    // The field was stored in lower case, so the lookup ignores case.
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    // Names stay and values go, together with the equals sign; a name without a value is kept as
    // it is.
    EXPECT_EQ(HttpRequest::LoggedTarget("/user/reset?token=abc&x=1&flag"),
              "/user/reset?token&x&flag");
    EXPECT_EQ(HttpRequest::LoggedTarget("/healthz"), "/healthz");
}

}  // namespace
}  // namespace citydrive::server::testing
