/*
 * Follows a forgotten password from the request, through the mailed link, to the page that sets a
 * new one, and separately checks that mail is handed to an SMTP relay. In the fixture, Forget
 * makes the server write a mail into its mail folder, MailedToken reads the token out of the
 * newest one, and Submit posts the page's form with it, so they are called in that order. The
 * relay serves a single session on its own thread, and what it heard is read only after that
 * thread has ended.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "ServerTest.h"
#include "mail/Mailer.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

class PasswordResetTest : public ServerTest {
  protected:
    // The base class must run first, because it provides the client used here. The login from this
    // registration is kept to check later that a new password ends it.
    void SetUp() override {
        ServerTest::SetUp();
        oldJwt = client->Register("jo@example.com");
    }
    Reply Forget() {
        return client->Post("/user/forget", Json{{"email", "jo@example.com"}}.dump());
    }
    Reply Login(const std::string& password) {
        return client->Post("/user/login",
                            Json{{"email", "jo@example.com"}, {"password", password}}.dump());
    }
    // The token of the newest mail in the mail folder.
    std::string MailedToken() {
        // A directory is listed in no particular order, so the paths are sorted and the last name
        // is taken as the newest mail. The text is left in lastMail for the tests to look into.
        std::vector<std::filesystem::path> mails;
        for (const auto& entry : std::filesystem::directory_iterator(server->MailDir())) {
            mails.push_back(entry.path());
        }
        std::sort(mails.begin(), mails.end());
        EXPECT_FALSE(mails.empty());
        // A failed EXPECT does not leave the function, and back() on an empty vector is undefined,
        // so the empty case returns here.
        if (mails.empty()) {
            return {};
        }
        std::ifstream in(mails.back());
        std::stringstream text;
        text << in.rdbuf();
        lastMail = text.str();
        std::smatch match;
        // The token is captured only as 43 letters, digits, dashes or underscores, right after the
        // server's own address. The match points into lastMail, which therefore has to outlive it.
        const std::string link = server->BaseUrl() + "user/reset\\?token=([A-Za-z0-9_-]{43})";
        EXPECT_TRUE(std::regex_search(lastMail, match, std::regex(link))) << lastMail;
        // After a failed search the match has no groups, so the caller gets an empty token besides
        // the reported failure.
        return match.size() > 1 ? match[1].str() : std::string();
    }
    // Posts form fields as a browser would, where the fixture's client is used for JSON. If no
    // answer comes, the result is a default Reply, which the status checks of the callers then
    // judge.
    Reply Submit(const std::string& token, const std::string& password, const std::string& again) {
        httplib::Client http("127.0.0.1", server->Port());
        const httplib::Params form = {{"token", token}, {"password", password}, {"again", again}};
        const auto result = http.Post("/user/reset", form);
        return result ? Reply{result->status, result->body, result->get_header_value("Date")}
                      : Reply{};
    }
    std::string oldJwt;
    std::string lastMail;
};

TEST_P(PasswordResetTest, TheMailedLinkOpensAPageThatSetsANewPasswordOnce) {
    ASSERT_EQ(Forget().status, 200);
    const std::string token = MailedToken();
    EXPECT_NE(lastMail.find("To: <jo@example.com>"), std::string::npos);
    // The mail holds a working token, so other users of the machine must not be able to read its
    // file. The mask leaves just that one permission bit, which has to be off.
    EXPECT_EQ(
        std::filesystem::status(std::filesystem::directory_iterator(server->MailDir())->path())
                .permissions() &
            std::filesystem::perms::others_read,
        std::filesystem::perms::none);

    httplib::Client http("127.0.0.1", server->Port());
    const auto page = http.Get("/user/reset?token=" + token);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<form method=\"post\" action=\"reset\">"), std::string::npos);
    // The page's address contains the token. These two headers keep the page out of caches and its
    // address out of the requests that a browser makes from it.
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");

    const struct {
        const char* name;
        const char* password;
        const char* again;
    } refused[] = {
        {"the two differ", "New#Pass12", "New#Pass13"},
        {"too weak", "newpass", "newpass"},
        {"no special character", "NewPass12", "NewPass12"},
    };
    // The three refusals use the same token that succeeds afterwards, so a rejected password must
    // not use the link up.
    for (const auto& r : refused) {
        const Reply reply = Submit(token, r.password, r.again);
        EXPECT_EQ(reply.status, 400) << r.name;
        EXPECT_NE(reply.body.find("<form"), std::string::npos)
            << r.name << ": the form is shown again";
    }
    EXPECT_EQ(Login("Secret#123").status, 200);

    const Reply done = Submit(token, "New#Pass12", "New#Pass12");
    EXPECT_EQ(done.status, 200) << done.body;
    // The refusal of the old password is recognised by the length of its body, 45 bytes, so a
    // change to that error text breaks this check.
    EXPECT_EQ(Login("Secret#123").body.size(), 45u);
    EXPECT_EQ(Login("New#Pass12").status, 200);
    EXPECT_EQ(client->Get("/user/notifications", oldJwt).status, 401) << "older logins end";
    // A used token gets no form back, unlike a refused password, because no second try with it can
    // succeed. The login below shows that this password was not taken.
    const Reply again = Submit(token, "Other#Pass12", "Other#Pass12");
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.body.find("<form"), std::string::npos);
    EXPECT_EQ(Login("New#Pass12").status, 200);
}

TEST_P(PasswordResetTest, OnlyTheNewestLinkOfAPlayerLivesAndOnlyForAnHour) {
    ASSERT_EQ(Forget().status, 200);
    const std::string first = MailedToken();
    // MailedToken tells the mails apart by file name alone; moving the clock gives the second
    // request a later time than the first.
    clock.Advance(std::chrono::milliseconds(5));
    ASSERT_EQ(Forget().status, 200);
    const std::string second = MailedToken();
    ASSERT_NE(first, second);
    // Tried before the clock moves on, so that the first link is refused for having been replaced
    // and not for its age.
    EXPECT_EQ(Submit(first, "New#Pass12", "New#Pass12").status, 400);
    // One minute past the hour. The second link is still the newest, so only its age can make it
    // fail.
    clock.Advance(std::chrono::minutes(61));
    EXPECT_EQ(Submit(second, "New#Pass12", "New#Pass12").status, 400);
    EXPECT_EQ(Login("Secret#123").status, 200);
}

TEST_P(PasswordResetTest, UnknownOrMalformedTokensShowNoFormAndEchoNothing) {
    httplib::Client http("127.0.0.1", server->Port());
    // An empty token, one of the right length that was never issued, and an encoded script tag.
    // Decoded and echoed as it is, the last would put <script> into the page.
    for (const std::string& token :
         {std::string(), std::string(43, 'A'), std::string("%3Cscript%3Ex%3C%2Fscript%3E")}) {
        const auto page = http.Get("/user/reset?token=" + token);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 400) << token;
        EXPECT_EQ(page->body.find("<form"), std::string::npos) << token;
        EXPECT_EQ(page->body.find("<script>"), std::string::npos) << token;
    }
}

// A loopback relay that speaks just enough SMTP to take one mail.
class TinySmtpRelay {
  public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back.
    // Listening starts before the thread does, so a client can connect as soon as the constructor
    // returns, even if accept has not been reached yet.
    TinySmtpRelay() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // The thread ends only after a client has come and gone, so each relay needs one connection,
    // or this join keeps waiting.
    ~TinySmtpRelay() {
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    // Waits for the session to end.
    std::string Session() {
        thread_.join();
        // A thread can be joined only once. The destructor joins again, so it is given a thread
        // that does nothing.
        thread_ = std::thread([] {});
        return session_;
    }

  private:
    // Reads command lines until DATA, then mail text until a line with a single dot, then commands
    // again. What arrives may be cut anywhere, so pending keeps the unfinished rest between reads,
    // while session_ keeps all that the client sent and none of the replies.
    void Serve() {
        const int peer = accept(listener_, nullptr, nullptr);
        if (peer < 0) {
            return;
        }
        Say(peer, "220 tiny relay\r\n");
        std::string pending;
        bool inData = false;
        char buffer[4096];
        while (true) {
            const ssize_t n = read(peer, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            session_.append(buffer, static_cast<std::size_t>(n));
            if (inData) {
                if (pending.find("\r\n.\r\n") == std::string::npos) {
                    continue;
                }
                inData = false;
                pending.clear();
                Say(peer, "250 queued\r\n");
                continue;
            }
            std::size_t end;
            // One read may bring several commands, and each gets its own reply. The loop stops at
            // DATA, because what follows is mail text and not commands.
            while (!inData && (end = pending.find("\r\n")) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (line.starts_with("EHLO") || line.starts_with("HELO")) {
                    Say(peer, "250 tiny\r\n");
                } else if (line.starts_with("DATA")) {
                    inData = true;
                    Say(peer, "354 go on\r\n");
                } else if (line.starts_with("QUIT")) {
                    Say(peer, "221 bye\r\n");
                    close(peer);
                    return;
                } else {
                    // Sender and recipient commands end up here and are accepted unseen; the test
                    // checks them in the recorded session.
                    Say(peer, "250 ok\r\n");
                }
            }
        }
        close(peer);
    }
    static void Say(int peer, const std::string& text) {
        [[maybe_unused]] const auto sent = write(peer, text.data(), text.size());
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    // Written by the relay's thread without a lock, so it may be read only after that thread has
    // been joined, as Session does.
    std::string session_;
};

TEST(MailerTest, ARelayConfiguredGetsTheMailBySmtp) {
    TinySmtpRelay relay;
    MailSettings settings;
    settings.smtpUrl = "smtp://127.0.0.1:" + std::to_string(relay.port());
    // The sender is given with a display name, yet the MAIL FROM command must carry the bare
    // address.
    settings.from = "citydrive <no-reply@citydrive.test>";
    Mailer(settings).Send("jo@example.com", "Your citydrive password", "line one\nline two");
    const std::string session = relay.Session();
    EXPECT_NE(session.find("MAIL FROM:<no-reply@citydrive.test>"), std::string::npos) << session;
    EXPECT_NE(session.find("RCPT TO:<jo@example.com>"), std::string::npos) << session;
    EXPECT_NE(session.find("Subject: Your citydrive password\r\n"), std::string::npos) << session;
    // The text was passed with a plain newline, while SMTP wants lines to end in a carriage return
    // and a newline.
    EXPECT_NE(session.find("line one\r\nline two"), std::string::npos) << session;
}

TEST(MailerTest, ARelayThatCannotBeReachedIsAnError) {
    MailSettings settings;
    settings.smtpUrl = "smtp://127.0.0.1:1";
    EXPECT_THROW(Mailer(settings).Send("jo@example.com", "s", "t"), std::runtime_error);
}

// Runs the TEST_P cases above once for each store; without it they would not run at all.
CITYDRIVE_ON_EACH_STORE(PasswordResetTest);

}  // namespace
}  // namespace citydrive::server::testing
