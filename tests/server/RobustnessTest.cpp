/*
 * Puts the server through requests that are wrong, unusual or badly timed, and through a sudden
 * kill, and checks that it answers properly and keeps what it has confirmed. Ordinary calls go
 * through the fixture's client, calls with chosen headers go through httplib directly, and those
 * that depend on timing or on when a connection closes use a raw socket. The last test runs a
 * server in a child process, kills it amid a stream of posts and starts another on the same folder
 * to compare the totals.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "ServerTest.h"
#include "rules/MessageSigner.h"
#include "service/ApiServer.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

class RobustnessTest : public ServerTest {};

TEST_P(RobustnessTest, UnknownAddressesAndMethodsGetJsonErrors) {
    const std::string jo = client->Register("jo@example.com");
    // Two unknown addresses or methods without a login and two wrong methods with one. A known
    // address called with the wrong method gets the same 404 as an unknown one.
    for (const Reply& reply :
         {client->Get("/nothing"), client->Get("/user/register"),
          client->Post("/user/leaderboard", "{}", jo), client->Put("/user/scores", "{}", jo)}) {
        EXPECT_EQ(reply.status, 404) << reply.body;
        EXPECT_NO_THROW(reply.Json());
    }
}

TEST_P(RobustnessTest, HealthAndVersionAnswerOutsideTheGamesCalls) {
    const Reply health = client->Get("/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.Json()["status"], "ok");
    const Reply version = client->Get("/version");
    EXPECT_EQ(version.status, 200);
    EXPECT_FALSE(version.Json()["version"].get<std::string>().empty());
}

TEST_P(RobustnessTest, OversizedBodiesAreRefusedWithoutEffect) {
    // This field alone is one byte over the limit, so the whole body is over it too. The rest is a
    // valid registration, which leaves the size as the only reason to refuse it.
    const std::string huge(ApiServer::kMaxBodyBytes + 1, 'x');
    const Json body = {
        {"email", "jo@example.com"}, {"password", "Secret#123"}, {"referred_by", huge}};
    const Reply reply = client->Post("/user/register", body.dump());
    EXPECT_EQ(reply.status, 413);
    EXPECT_NO_THROW(reply.Json());
    EXPECT_TRUE(server->admin().ListUsers().empty());
}

// A body is read as JSON only when it says so: a page of another site can
// make a browser send the other types without asking. Nothing is written
// for a refused one; a call that reads no body keeps taking any type.
TEST_P(RobustnessTest, BodiesOfOtherMediaTypesAreRefused) {
    const std::string jo = client->Register("jo@example.com");
    const std::string registration =
        Json{{"email", "al@example.com"}, {"password", "Secret#123"}, {"referred_by", ""}}.dump();
    // The content type is set as a header by hand, so that a null type can send a request with
    // none at all. A status of 0 stands for no answer.
    const auto post = [&](const char* path, const char* type, const std::string& body) {
        httplib::Client http("127.0.0.1", server->Port());
        httplib::Headers headers = {{"jwt", jo}};
        if (type != nullptr) {
            headers.emplace("Content-Type", type);
        }
        const auto result = http.Post(path, headers, body, "");
        return result ? result->status : 0;
    };
    // The same registration is sent to each address, whether it fits there or not, since the type
    // is to be refused before the content matters. The jsonp case shows that beginning like the
    // JSON type is not enough. The last row must pass despite its capitals, the space and the
    // parameter, and is the only one that creates a player.
    const struct {
        const char* path;
        const char* type;
        int status;
    } cases[] = {
        {"/user/register", "text/plain", 415},
        {"/user/register", "application/x-www-form-urlencoded", 415},
        {"/user/register", "multipart/form-data; boundary=x", 415},
        {"/user/register", nullptr, 415},
        {"/user/register", "application/jsonp", 415},
        {"/user/login", "text/plain;charset=UTF-8", 415},
        {"/user/forget", "text/plain", 415},
        {"/user/scores", "text/plain", 415},
        {"/user/withdraw", "text/plain", 415},
        {"/user/register", "Application/JSON ; charset=utf-8", 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(post(c.path, c.type, registration), c.status) << c.path << " " << c.type;
    }
    httplib::Client http("127.0.0.1", server->Port());
    const auto fcm = http.Put("/user/fcm", {{"jwt", jo}}, "{}", "text/plain");
    EXPECT_EQ(fcm ? fcm->status : 0, 415);
    // Without a body or a type this call still gets as far as looking for the notification, hence
    // 404 and not 415.
    const auto read = http.Put("/user/notifications?notificationId=999", {{"jwt", jo}}, "", "");
    EXPECT_EQ(read ? read->status : 0, 404) << "no such notification, but the call is read";
    // Jo, and al from the one accepted row.
    EXPECT_EQ(server->admin().ListUsers().size(), 2U);
}

// Control characters in player text are refused on both stores before
// anything is looked up or written: PostgreSQL cannot hold a NUL, and a
// file that held one could not move into it.
TEST_P(RobustnessTest, ControlCharactersInPlayerTextAreRefused) {
    const std::string jo = client->Register("jo@example.com");
    const std::string code = server->admin().ListUsers()[0].referralCode;
    // Enough points for the withdrawals below, so that they cannot be refused for lack of balance.
    server->admin().Grant("jo@example.com", 100000);
    const std::int64_t now = clock.NowMs();
    // The signature is made over the message with the bad character already in it, so it fits, and
    // the character is left as the reason for the refusal.
    const auto withdrawal = [&](const std::string& symbol, const std::string& market) {
        const std::string message = "address=jo@example.com&amountInORB=50000&symbol=" + symbol +
                                    "&market=" + market + "&timestamp=" + std::to_string(now) +
                                    "&gameId=5&";
        return Json{{"address", "jo@example.com"},
                    {"amountInORB", 50000},
                    {"symbol", symbol},
                    {"market", market},
                    {"signature", MessageSigner(server->PrivateKey()).Sign(message)},
                    {"timestamp", now},
                    {"gameId", 5},
                    {"message", message}};
    };
    // The NUL needs the length given, because a string built from the plain literal would end
    // before it and be empty. The others are a tab and the delete character.
    for (const std::string& bad : {std::string("\0", 1), std::string("\t"), std::string("\x7f")}) {
        // Each request would be well formed but for the one added character, and each puts it into
        // a different field or call.
        const Reply replies[] = {
            client->Post("/user/register", Json{{"email", "al" + bad + "@example.com"},
                                                {"password", "Secret#123"},
                                                {"referred_by", ""}}
                                               .dump()),
            client->Post("/user/register", Json{{"email", "al@example.com"},
                                                {"password", "Secret#123"},
                                                {"referred_by", code + bad}}
                                               .dump()),
            client->Post(
                "/user/login",
                Json{{"email", "jo" + bad + "@example.com"}, {"password", "Secret#123"}}.dump()),
            client->Post("/user/forget", Json{{"email", "jo@example.com" + bad}}.dump()),
            client->Post("/user/withdraw", withdrawal("BTC" + bad, "BINANCE").dump(), jo),
            client->Post("/user/withdraw", withdrawal("BTC", "BIN" + bad).dump(), jo),
            client->Put("/user/fcm",
                        Json{{"fcmToken", "tok" + bad},
                             {"gameId", 5},
                             {"notification", true},
                             {"message", ""}}
                            .dump(),
                        jo),
        };
        // The index in the failure text tells which request of the list above went wrong.
        for (std::size_t i = 0; i < std::size(replies); ++i) {
            EXPECT_EQ(replies[i].status, 400) << i << ": " << replies[i].body;
        }
    }
    // Only jo exists, no withdrawal was noted and the grant is untouched, so the refused calls
    // left nothing behind.
    EXPECT_EQ(server->admin().ListUsers().size(), 1U);
    EXPECT_TRUE(server->admin().ListWithdrawals().empty());
    EXPECT_EQ(client->Total(jo), 100000);
}

// A raw connection, to watch the interim answer that a client library would hide.
class RawConnection {
  public:
    // A failed connect is only remembered, so a test has to check connected() before it sends
    // anything.
    explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        timeval guard{30, 0};  // only so that a broken server fails the test instead of hanging it
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { close(fd_); }
    bool connected() const { return connected_; }
    // The whole text has to go out in one call. A failed assertion leaves only this method, and
    // the test runs on.
    void Send(const std::string& text) {
        ASSERT_EQ(send(fd_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    }
    // Returns whatever has arrived, up to 4096 bytes, which may be just a part of an answer. An
    // empty string means that the server closed the connection, or that an error or the timeout
    // came first; the reading loops below end on it.
    std::string Receive() {
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

  private:
    int fd_;
    bool connected_ = false;
};

TEST_P(RobustnessTest, ExpectContinueIsAnsweredBeforeTheBodyIsSent) {
    const std::string body = R"({"email":"nobody@example.com","password":"Secret#123"})";
    RawConnection connection(server->Port());
    ASSERT_TRUE(connection.connected());
    // Sends the head alone. It announces the length of the body and asks for leave to send it, and
    // the body waits until the interim answer is there.
    connection.Send(
        "POST /user/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n");
    // Searching backwards from position 0 can match only at the very start, so this tests how the
    // answer begins.
    EXPECT_EQ(connection.Receive().rfind("HTTP/1.1 100 Continue\r\n", 0), 0u);
    connection.Send(body);
    std::string answer;
    // The request asked for the connection to be closed, so the end of the answer is the end of
    // the connection.
    for (std::string part = connection.Receive(); !part.empty(); part = connection.Receive()) {
        answer += part;
    }
    // The user is unknown, and saying so takes the address from the body. This 404 therefore shows
    // that the body was read after the interim answer.
    EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"({"code":404,"message":"User Not Found"})"), std::string::npos);
}

// Under load a client may send its request a while after the connection is
// accepted; the server must wait for it rather than close the connection.
TEST_P(RobustnessTest, ARequestSentSomeTimeAfterConnectingIsStillAnswered) {
    RawConnection connection(server->Port());
    ASSERT_TRUE(connection.connected());
    // Long enough for the server to have accepted the connection and found nothing to read on it
    // yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    connection.Send("GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(connection.Receive().rfind("HTTP/1.1 404", 0), 0u);
}

// The embedded server holds no idle connection after an answer, so that
// stopping it never waits out a keep-alive period.
TEST_P(RobustnessTest, TheEmbeddedServerClosesAConnectionAfterItsAnswer) {
    RawConnection connection(server->Port());
    ASSERT_TRUE(connection.connected());
    // The request does not ask for closing, and HTTP/1.1 keeps connections open by default, so the
    // closing must be the server's own doing.
    connection.Send("GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string answer;
    for (std::string part = connection.Receive(); !part.empty(); part = connection.Receive()) {
        answer += part;
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
}

TEST(ServerCrashTest, AKillDuringAStreamOfScorePostsLosesNoAcknowledgedPost) {
    // mkdtemp writes the final name over the X's, so this has to be an array that can be changed.
    char pattern[] = "/tmp/citydrive-crash-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dataDir = pattern;
    EmbeddedServerOptions options;
    options.dataDir = dataDir;
    // The child, the signer in this process and the restarted server must all use the same key, so
    // it is fixed here.
    options.privateKey = "crash-test-shared-signing-key0";
    options.passwordCost = PasswordHasher::Cost::Minimum;

    int portPipe[2];
    ASSERT_EQ(pipe(portPipe), 0);
    // The server gets a process of its own, so that the kill ends it at once without any cleanup
    // while the test lives on. The fork comes before this test starts a thread, because a child
    // process receives only the thread that called fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto running = EmbeddedServer::Start(options);
        // The port is known only once the server runs in the child, so it is passed back through
        // the pipe.
        const int port = running->Port();
        (void)!write(portPipe[1], &port, sizeof port);
        // The child must never leave this block, or it would go on as a second copy of the test.
        // It sleeps until it is killed.
        for (;;) {
            pause();
        }
    }
    int port = 0;
    // Waits until the child has written its port, which also means that its server has started.
    ASSERT_EQ(read(portPipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    close(portPipe[0]);
    close(portPipe[1]);

    httplib::Client http("127.0.0.1", port);
    const Json registration = {
        {"email", "jo@example.com"}, {"password", "Secret#123"}, {"referred_by", ""}};
    auto registered = http.Post("/user/register", registration.dump(), "application/json");
    ASSERT_TRUE(registered);
    const std::string jwt = Json::parse(registered->body)["token"];

    // The posts are made exactly as the game signs them; each carries 1 point.
    MessageSigner signer(options.privateKey);
    std::atomic<int> acknowledged{0};
    std::atomic<bool> streamEnded{false};
    std::thread killer([&] {
        // Kills after 40 confirmed posts, while the main thread keeps posting. If the stream
        // breaks off sooner, streamEnded lets the loop end, so the join below returns and the
        // child is killed in either case.
        while (acknowledged.load() < 40 && !streamEnded.load()) {
            std::this_thread::yield();
        }
        kill(child, SIGKILL);
    });
    // The options set no clock, so the times must come from the real one.
    const std::int64_t start = ToMillis(std::chrono::system_clock::now());
    // Has no end of its own: the first post that gets no answer, or one other than 200, ends it.
    // The added i gives each post its own time and signature, so none is taken for a replay.
    for (int i = 0;; ++i) {
        const std::string message =
            "score=1&type=lvl1&timestamp=" + std::to_string(start + i) + "&gameId=5&";
        const Json body = {{"score", 1},
                           {"type", "lvl1"},
                           {"signature", signer.Sign(message)},
                           {"timestamp", start + i},
                           {"gameId", 5},
                           {"message", message}};
        httplib::Client once("127.0.0.1", port);
        auto reply = once.Post("/user/scores", httplib::Headers{{"jwt", jwt}}, body.dump(),
                               "application/json");
        if (!reply || reply->status != 200) {
            break;
        }
        // Counted only after the 200 has arrived, so the number never runs ahead of what the
        // server has confirmed.
        ++acknowledged;
    }
    streamEnded = true;
    killer.join();
    int status = 0;
    // Waits until the child is really gone before its database is opened again, and clears away
    // the ended process.
    waitpid(child, &status, 0);

    auto restarted = EmbeddedServer::Start(options);
    BackendClient client(*restarted);
    const Json login = {{"email", "jo@example.com"},
                        {"loginType", ""},
                        {"password", "Secret#123"},
                        {"userToken", ""}};
    const Reply loggedIn = client.Post("/user/login", login.dump());
    ASSERT_EQ(loggedIn.status, 200);
    const std::int64_t total = client.Total(loggedIn.Json()["token"]);
    // The post in flight at the kill may or may not have been written; none acknowledged is lost.
    EXPECT_GE(total, acknowledged.load());
    // The posts go out one at a time, so at most one was unanswered at the kill. With 45
    // confirmed, for example, the total may be 45 or 46.
    EXPECT_LE(total, acknowledged.load() + 1);
    restarted->Stop();
    std::filesystem::remove_all(dataDir);
}

CITYDRIVE_ON_EACH_STORE(RobustnessTest);

}  // namespace
}  // namespace citydrive::server::testing
