/*
 * Puts requests straight to the operators' console, without a socket, and checks sessions, form
 * tokens, login limits, escaping, headers and the audit trail. The console gets its own context
 * but works on the store of the test backend, so a test can prepare players through the API or the
 * admin side, act through the console and read the result from either. A sign-in fetches the login
 * form, posts it with its cookie and token, and then takes the session's own token from the first
 * page. Actions need that session cookie and that token together. Time moves only when a test
 * advances the manual clock.
 */
#include <algorithm>
#include <regex>

#include "ConsoleServer.h"
#include "platform/base/Crypto.h"
#include "server/ServerTest.h"
#include "support/TestThread.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

// Gives the first header with exactly this name, compared with upper and lower case distinguished.
// A missing header and an empty one both give an empty string.
std::string HeaderOf(const FrontResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) {
            return value;
        }
    }
    return "";
}

// The value a Set-Cookie of the answer gives the cookie `name`.
std::string CookieSet(const FrontResponse& response, const std::string& name) {
    // The search includes the equals sign, so a cookie whose name merely begins with the wanted
    // one is passed over. For the name "sid" and the header "sid=abc; HttpOnly" the value starts
    // at 4 and is 7 - 3 - 1 = 3 characters long. Without a semicolon the length becomes huge and
    // substr stops at the end of the string.
    for (const auto& [key, value] : response.headers) {
        if (key == "Set-Cookie" && value.starts_with(name + "=")) {
            return value.substr(name.size() + 1, value.find(';') - name.size() - 1);
        }
    }
    return "";
}

// Takes the token from the hidden field of a page, relying on the name standing directly before
// the value. A page without one fails the test and prints the page, but the run goes on with an
// empty token.
std::string CsrfIn(const std::string& page) {
    // Compiled once: compiling a pattern in several threads at once races on
    // the locale's cache of narrowed characters.
    static const std::regex kToken("name=\"csrf\" value=\"([^\"]+)\"");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(page, match, kToken)) << page;
    return match.size() > 1 ? match[1].str() : "";
}

// Builds a form body in which every byte of a value other than a letter or digit is
// percent-encoded, so "a@b" becomes "a%40b" and an ampersand cannot split a field. The names are
// written as they are and must need no encoding.
std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        body += (body.empty() ? "" : "&") + name + "=";
        // The byte has to be unsigned: isalnum is undefined for negative values other than EOF,
        // and a negative number would print as more than two hex digits.
        for (const unsigned char c : value) {
            if (std::isalnum(c) != 0) {
                body += static_cast<char>(c);
            } else {
                // Room for the percent sign, two digits and the closing zero.
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                body += hex;
            }
        }
    }
    return body;
}

// The console over the test backend's own store, asked directly (the
// front's framing is the API's and has its own tests; the browser test
// goes through it). The operator signs in as a browser would.
class ConsoleServerTest : public ServerTest {
  protected:
    // The limits are filled in before the base set-up and handed to the console's context below; a
    // test that changes them later would not reach that copy. Creating the operator also writes
    // the first audit row, which some tests count on. Its address is given in mixed case while the
    // tests sign in with lower case, so the match must ignore case.
    void SetUp() override {
        limits.loginFailuresPerAccount = 3;
        limits.loginFailuresPerAddress = 10;
        limits.loginBackoffSeconds = 60;
        limits.loginBackoffMaxSeconds = 600;
        ServerTest::SetUp();
        store = server->admin().store();
        context = std::make_shared<ServerContext>(
            store, crypto::RandomAlphanumeric(32), crypto::RandomAlphanumeric(32), "",
            "citydrive-dev-client", PasswordHasher::Cost::Minimum, clock.AsServerClock(), limits);
        ConsoleSettings settings;
        settings.passwordCost = PasswordHasher::Cost::Minimum;
        settings.secureCookies = secureCookies;
        console = std::make_unique<ConsoleServer>(context, settings);
        console->operators().Create("Op@Example.com", "Secret#123", "test", "test");
    }

    // Builds the request by hand and returns the console's answer directly. The fixed remote
    // address is what the login limit per address counts and what the audit rows record, so all
    // requests of a test seem to come from one place. Empty cookie and token arguments leave their
    // headers out altogether, which differs from sending them empty.
    FrontResponse Send(const std::string& method, const std::string& target,
                       const std::string& body = "", const std::string& cookie = "",
                       const std::string& jwt = "") {
        HttpRequest request;
        request.method = method;
        request.SetTarget(target);
        request.body = body;
        request.remoteAddress = "127.0.0.9";
        if (!cookie.empty()) {
            request.headers.emplace_back("Cookie", cookie);
        }
        if (!jwt.empty()) {
            request.headers.emplace_back("jwt", jwt);
        }
        if (method == "POST") {
            request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        }
        return console->Answer(request);
    }

    // Goes through both steps of a login: the form supplies a cookie and a token that belong
    // together, and the post must return both. Nothing is asserted about the answer, so tests can
    // use this for refused logins as well. It keeps no state and can run in several threads.
    FrontResponse LogIn(const std::string& email, const std::string& password) {
        const FrontResponse form = Send("GET", "/login");
        const std::string loginCookie = CookieSet(form, "console_login");
        return Send("POST", "/login",
                    Form({{"csrf", CsrfIn(form.body)}, {"email", email}, {"password", password}}),
                    "console_login=" + loginCookie);
    }

    struct Session {
        std::string cookie;  // as the browser sends it
        std::string csrf;
    };
    // A login answers with a redirect and a cookie; the token for later forms has to be read from
    // a page loaded with that cookie. Loading the page is also a request, so it counts as activity
    // of the session.
    Session SignedIn() {
        const FrontResponse answer = LogIn("op@example.com", "Secret#123");
        EXPECT_EQ(answer.status, 303) << answer.body;
        Session session{"console_session=" + CookieSet(answer, "console_session"), ""};
        const FrontResponse page = Send("GET", "/", "", session.cookie);
        EXPECT_EQ(page.status, 200);
        session.csrf = CsrfIn(page.body);
        return session;
    }

    // The fields are taken by value so that the session's token can be added without changing the
    // caller's list. Tests of a missing or wrong token must use Send instead.
    FrontResponse Post(const Session& session, const std::string& path,
                       std::vector<std::pair<std::string, std::string>> fields) {
        fields.emplace_back("csrf", session.csrf);
        return Send("POST", path, Form(fields), session.cookie);
    }

    // Reads up to 1,000 rows from the start of the trail, newest first.
    std::vector<AuditRow> Trail() {
        return store->Read([](StoreReads& s) { return s.AuditTrail(1000, 0); });
    }
    // The player must exist, because the result of the lookup is dereferenced at once.
    std::int64_t PlayerId(const std::string& email) {
        return *store->Read([&](StoreReads& s) { return s.FindUserIdByEmail(email); });
    }
    // A pending withdrawal of 50,000 points by a player who had them.
    std::int64_t PendingWithdrawal(const std::string& email) {
        // The grant is spent in full, so the player is left with a balance of 0, and later sums
        // start from there. The id is that of the last entry in the admin's list, so no other
        // withdrawal may be made at the same time.
        const std::string jwt = client->Register(email);
        server->admin().Grant(email, 50000);
        const Reply reply = client->Post(
            "/user/withdraw",
            client->WithdrawBody("pay." + email, 50000, "BTC", clock.NowMs()).dump(), jwt);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return server->admin().ListWithdrawals().back().id;
    }

    // Read once during set-up, when the settings are built, so a derived fixture has to change it
    // before calling the base set-up.
    bool secureCookies = false;
    // Members are destroyed in reverse order, so the console goes first, then the handles to the
    // context and the store it was built on.
    std::shared_ptr<Store> store;
    std::shared_ptr<ServerContext> context;
    std::unique_ptr<ConsoleServer> console;
};

// These lists drive the test without a session. A page or action that is not listed here is not
// covered by it.
const std::vector<std::string> kPages = {
    "/",       "/players?q=x",   "/player?id=1", "/withdrawals",
    "/events", "/notifications", "/currencies",  "/audit"};
const std::vector<std::string> kActions = {"/players/grant",
                                           "/players/revoke-logins",
                                           "/withdrawals/complete",
                                           "/withdrawals/cancel",
                                           "/events/create",
                                           "/events/winner",
                                           "/notifications/send",
                                           "/currencies/rate",
                                           "/currencies/offered",
                                           "/currencies/add",
                                           "/logout"};

// A page without a valid session answers with a redirect to the login, while an action is refused
// with 403. The form sent to each action carries an id and points, so a grant that slipped through
// would show in the balance.
TEST_P(ConsoleServerTest, WithoutASessionPagesSendToTheLoginAndActionsAreRefused) {
    client->Register("jo@example.com");
    const std::vector<std::string> cookies = {"", "console_session=", "console_session=forged",
                                              "console_session=" + std::string(43, 'A')};
    for (const std::string& cookie : cookies) {
        for (const std::string& page : kPages) {
            const FrontResponse answer = Send("GET", page, "", cookie);
            EXPECT_EQ(answer.status, 303) << page << " " << cookie;
            EXPECT_EQ(HeaderOf(answer, "Location"), "/login") << page;
            EXPECT_EQ(answer.body.find("jo@example.com"), std::string::npos);
        }
        for (const std::string& action : kActions) {
            EXPECT_EQ(Send("POST", action, "id=1&points=500&reason=x&csrf=x", cookie).status, 403)
                << action << " " << cookie;
        }
    }
    EXPECT_EQ(server->admin().Balance("jo@example.com"), 0);
    // The only row is the operator created during set-up: refused actions leave no trace on the
    // trail.
    EXPECT_TRUE(Trail().size() == 1 && Trail()[0].action == "create-operator");
}

// Both sessions belong to the same operator, yet their tokens differ, so a token is bound to its
// session and not to the person. The forms tried are one without a token, one with an empty token,
// one with the first character cut off and one with the other session's token.
TEST_P(ConsoleServerTest, AnActionWithoutOrWithAWrongCsrfTokenIsRefused) {
    client->Register("jo@example.com");
    const std::string id = std::to_string(PlayerId("jo@example.com"));
    const Session session = SignedIn();
    const Session other = SignedIn();
    ASSERT_NE(session.csrf, other.csrf);
    const std::string grant = "id=" + id + "&points=500&reason=bonus";
    for (const std::string& csrf : {std::string(), std::string("&csrf="),
                                    "&csrf=" + session.csrf.substr(1), "&csrf=" + other.csrf}) {
        EXPECT_EQ(Send("POST", "/players/grant", grant + csrf, session.cookie).status, 403) << csrf;
    }
    // Nor may the token ride in the address instead of the form.
    EXPECT_EQ(Send("POST", "/players/grant?csrf=" + session.csrf, grant, session.cookie).status,
              403);
    EXPECT_EQ(server->admin().Balance("jo@example.com"), 0);
    // The same grant with the right token goes through, which shows that the token alone had
    // stopped the earlier ones.
    const FrontResponse done =
        Send("POST", "/players/grant", grant + "&csrf=" + session.csrf, session.cookie);
    EXPECT_EQ(done.status, 303);
    EXPECT_EQ(server->admin().Balance("jo@example.com"), 500);
    // A login form needs the token of its own cookie too.
    const FrontResponse form = Send("GET", "/login");
    // The token is genuine, and so are the address and password, but the cookie that came with the
    // form is not sent back.
    EXPECT_EQ(Send("POST", "/login",
                   Form({{"csrf", CsrfIn(form.body)},
                         {"email", "op@example.com"},
                         {"password", "Secret#123"}}))
                  .status,
              403);
}

TEST_P(ConsoleServerTest, APlayersLoginTokenDoesNotOpenTheConsole) {
    const std::string jwt = client->Register("jo@example.com");
    // The first round sends the player's token both as the session cookie and in the API's own
    // header; the second sends it in the header alone.
    for (const std::string& cookie : {"console_session=" + jwt, std::string()}) {
        const FrontResponse answer = Send("GET", "/", "", cookie, jwt);
        EXPECT_EQ(answer.status, 303);
        EXPECT_EQ(HeaderOf(answer, "Location"), "/login");
    }
    // Nor does the player's password: operators are apart from players.
    EXPECT_EQ(LogIn("jo@example.com", "Secret#123").status, 401);
}

// The session was opened before the operator is revoked and gets no grace: its next page redirects
// and its next action is refused. The revocation names the operator in another case and still has
// to find it. A revoked address stays taken, so creating an operator with it again throws.
TEST_P(ConsoleServerTest, RevokingAnOperatorEndsItsSessionsAtOnce) {
    console->operators().Create("al@example.com", "Secret#456", "test", "test");
    const Session session = SignedIn();
    const FrontResponse al = LogIn("al@example.com", "Secret#456");
    const std::string alCookie = "console_session=" + CookieSet(al, "console_session");
    console->operators().Revoke("OP@example.com", "test", "test");
    EXPECT_EQ(Send("GET", "/", "", session.cookie).status, 303);
    EXPECT_EQ(Post(session, "/currencies/rate", {{"symbol", "BTC"}, {"rate", "1"}}).status, 403);
    EXPECT_EQ(LogIn("op@example.com", "Secret#123").status, 401);
    EXPECT_EQ(Send("GET", "/", "", alCookie).status, 200) << "another operator's session stays";
    EXPECT_THROW(console->operators().Create("op@example.com", "Secret#789", "test", "test"),
                 std::invalid_argument);
}

// Hostile text enters by four ways: a player's address, a payout address, an event's title and a
// form field that is echoed in an error.
TEST_P(ConsoleServerTest, PlayerAndOperatorTextIsShownEscaped) {
    const std::string hostile = "<script>alert(1)</script>@example.com";
    client->Register(hostile);
    const std::int64_t withdrawal = PendingWithdrawal("<b>jo</b>@example.com");
    server->admin().CreateEvent({"<img src=x onerror=alert(1)>", "", clock.NowMs() - 1000,
                                 clock.NowMs() + 100000, 1, true});
    const Session session = SignedIn();
    const FrontResponse player =
        Send("GET", "/player?id=" + std::to_string(PlayerId(hostile)), "", session.cookie);
    const FrontResponse withdrawals = Send("GET", "/withdrawals", "", session.cookie);
    const FrontResponse events = Send("GET", "/events", "", session.cookie);
    // Refused input is echoed escaped too.
    const FrontResponse refused =
        Post(session, "/currencies/rate", {{"symbol", "<svg onload=alert(1)>"}, {"rate", "2"}});
    EXPECT_EQ(refused.status, 400);
    // Every page is searched for all the raw tags, not just for its own.
    for (const FrontResponse* page : {&player, &withdrawals, &events, &refused}) {
        EXPECT_EQ(page->body.find("<script>"), std::string::npos) << page->body;
        EXPECT_EQ(page->body.find("<img src=x"), std::string::npos);
        EXPECT_EQ(page->body.find("<b>jo"), std::string::npos);
        EXPECT_EQ(page->body.find("<svg"), std::string::npos);
    }
    // The escaped forms must be present as well; otherwise a page that simply left the text out
    // would pass.
    EXPECT_NE(player.body.find("&lt;script&gt;alert(1)&lt;/script&gt;@example.com"),
              std::string::npos);
    EXPECT_NE(withdrawals.body.find("&lt;b&gt;jo&lt;/b&gt;@example.com"), std::string::npos);
    EXPECT_NE(withdrawals.body.find("withdrawal-" + std::to_string(withdrawal)), std::string::npos);
    EXPECT_NE(events.body.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
}

TEST_P(ConsoleServerTest, TheLoginBackoffApplies) {
    // Past the three free failures, a fourth makes the account wait.
    for (int i = 0; i < 4; ++i) {
        // The fourth wrong guess is still checked and answered with 401, but it starts the wait.
        // From then on even the right password gets 429 and no session cookie.
        EXPECT_EQ(LogIn("op@example.com", "Wrong#123").status, 401) << i;
    }
    const FrontResponse waiting = LogIn("op@example.com", "Secret#123");
    EXPECT_EQ(waiting.status, 429);
    EXPECT_NE(waiting.body.find("Too many attempts"), std::string::npos);
    EXPECT_EQ(CookieSet(waiting, "console_session"), "");
    // One second more than the first wait of 60.
    clock.Advance(std::chrono::seconds(61));
    EXPECT_EQ(LogIn("op@example.com", "Secret#123").status, 303);
    // Unknown operators count against the address as well.
    for (int i = 0; i < 7; ++i) {
        // The four wrong guesses above and these seven make eleven failures from one address, one
        // more than the ten it has free. Each of the seven names another operator, so no single
        // account reaches its own limit, yet the right login is held back afterwards.
        EXPECT_EQ(LogIn("nobody" + std::to_string(i) + "@example.com", "Secret#123").status, 401);
    }
    EXPECT_EQ(LogIn("op@example.com", "Secret#123").status, 429);
}

// Guesses sent at once are counted as they arrive: of 32 at once only the
// three free failures and the one that starts the wait are checked.
TEST_P(ConsoleServerTest, AGuessBurstIsCheckedOnlyUpToTheWait) {
    // Each thread writes only its own element of a vector that is never resized, so no lock is
    // needed.
    std::vector<int> statuses(32);
    {
        // The inner block ends the life of the threads before the results are counted. The counts
        // rely on every guess being finished by then.
        std::vector<citydrive::testing::TestThread> guessers;
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            guessers.emplace_back([&, i] {
                statuses[i] = LogIn("op@example.com", "Guess#" + std::to_string(i)).status;
            });
        }
    }
    // Three free failures and the one that starts the wait make 4 answers of 401; the other 28
    // must be turned away unchecked. If a guess were counted only after its password had been
    // checked, more of them could get through together.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 4);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 28);
}

TEST_P(ConsoleServerTest, ASessionEndsWhenIdleAndAfterItsAbsoluteTime) {
    const Session idle = SignedIn();
    clock.Advance(std::chrono::minutes(29));
    EXPECT_EQ(Send("GET", "/", "", idle.cookie).status, 200);
    // Two steps of 29 minutes are 58 in all, so this passes only because the request in between
    // restarted the idle time. The 31 minutes that follow have no request in them and end the
    // session.
    clock.Advance(std::chrono::minutes(29));
    EXPECT_EQ(Send("GET", "/", "", idle.cookie).status, 200)
        << "each request restarts the idle time";
    clock.Advance(std::chrono::minutes(31));
    EXPECT_EQ(Send("GET", "/", "", idle.cookie).status, 303);

    const Session busy = SignedIn();
    // 35 steps of 20 minutes are 700 minutes, and the step after the loop makes 720, exactly
    // twelve hours. No gap comes near the idle limit, so it is the absolute time that ends this
    // session, however busy it is.
    for (int i = 0; i < 12 * 3 - 1; ++i) {
        clock.Advance(std::chrono::minutes(20));
        ASSERT_EQ(Send("GET", "/", "", busy.cookie).status, 200) << i;
    }
    clock.Advance(std::chrono::minutes(20));
    EXPECT_EQ(Send("GET", "/", "", busy.cookie).status, 303);
}

TEST_P(ConsoleServerTest, LogoutEndsTheSession) {
    const Session session = SignedIn();
    const FrontResponse out = Post(session, "/logout", {});
    EXPECT_EQ(out.status, 303);
    EXPECT_EQ(HeaderOf(out, "Location"), "/login");
    // The old cookie is sent again here, so the session must have ended on the server and not just
    // in the browser.
    EXPECT_EQ(Send("GET", "/", "", session.cookie).status, 303);
}

// Every answer, the login page and refusals included.
TEST_P(ConsoleServerTest, EveryAnswerCarriesTheSecurityHeadersAndCookiesAreStrict) {
    const Session session = SignedIn();
    // The list mixes kinds of answer: the login form, a redirect, a page, an unknown path, the
    // style sheet, a login and an action refused for its missing token.
    const std::vector<FrontResponse> answers = {Send("GET", "/login"),
                                                Send("GET", "/"),
                                                Send("GET", "/", "", session.cookie),
                                                Send("GET", "/nowhere", "", session.cookie),
                                                Send("GET", "/console.css"),
                                                LogIn("op@example.com", "Secret#123"),
                                                Send("POST", "/players/grant", "", session.cookie)};
    for (const FrontResponse& answer : answers) {
        const std::string policy = HeaderOf(answer, "Content-Security-Policy");
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << answer.status;
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
        // Rules out sources such as 'unsafe-inline', which would let scripts or styles written
        // into a page take effect.
        EXPECT_EQ(policy.find("unsafe"), std::string::npos);
        EXPECT_EQ(HeaderOf(answer, "X-Frame-Options"), "DENY");
        EXPECT_EQ(HeaderOf(answer, "Cache-Control"), "no-store");
    }
    for (const auto& [key, value] : LogIn("op@example.com", "Secret#123").headers) {
        if (key == "Set-Cookie" && value.starts_with("console_session=")) {
            // HttpOnly keeps the cookie from scripts, and SameSite=Strict keeps the browser from
            // sending it with requests that start on another site.
            EXPECT_NE(value.find("; HttpOnly"), std::string::npos);
            EXPECT_NE(value.find("; SameSite=Strict"), std::string::npos);
            EXPECT_EQ(value.find("Secure"), std::string::npos) << "plain http on loopback";
        }
    }
}

class SecureConsoleServerTest : public ConsoleServerTest {
  protected:
    // The flag is set first because the base set-up copies it into the console's settings.
    void SetUp() override {
        secureCookies = true;
        ConsoleServerTest::SetUp();
    }
};

TEST_P(SecureConsoleServerTest, OverTlsTheCookiesAreSecure) {
    const FrontResponse form = Send("GET", "/login");
    const FrontResponse in = LogIn("op@example.com", "Secret#123");
    int cookies = 0;
    for (const FrontResponse* answer : {&form, &in}) {
        for (const auto& [key, value] : answer->headers) {
            // A cookie with an empty value is skipped. The two that remain are the login cookie of
            // the form and the session cookie of the sign-in, and counting them makes sure that
            // the check inside the loop ran.
            if (key == "Set-Cookie" && value.find("=;") == std::string::npos) {
                EXPECT_NE(value.find("; Secure"), std::string::npos) << value;
                ++cookies;
            }
        }
    }
    EXPECT_EQ(cookies, 2);
}

// What the browser test does, here against both stores: the store and the
// trail hold exactly the actions, each one audited with its operator and
// address, refusals leave nothing, and the kept totals stay the ledger's.
TEST_P(ConsoleServerTest, ActionsRunTheAdminRulesAndLeaveOneAuditRowEach) {
    const std::int64_t paid = PendingWithdrawal("al@example.com");
    const std::int64_t refunded = PendingWithdrawal("bo@example.com");
    const std::string al = std::to_string(PlayerId("al@example.com"));
    const Session session = SignedIn();
    // Taken after the preparation and the sign-in, so that only rows written by the posts below
    // count as new.
    const std::size_t before = Trail().size();

    EXPECT_EQ(
        Post(session, "/players/grant", {{"id", al}, {"points", "700"}, {"reason", "x"}}).status,
        303);
    EXPECT_EQ(
        Post(session, "/withdrawals/complete", {{"id", std::to_string(paid)}, {"txhash", "0xabc"}})
            .status,
        303);
    EXPECT_EQ(Post(session, "/withdrawals/cancel", {{"id", std::to_string(refunded)}}).status, 303);
    EXPECT_EQ(Post(session, "/notifications/send",
                   {{"to", "al@example.com"}, {"subject", "Hello"}, {"message", "Hi"}})
                  .status,
              303);
    // Refused by the rules: nothing written, nothing on the trail.
    EXPECT_EQ(Post(session, "/withdrawals/cancel", {{"id", std::to_string(paid)}}).status, 400);
    EXPECT_EQ(
        Post(session, "/players/grant", {{"id", al}, {"points", "many"}, {"reason", "x"}}).status,
        400);
    EXPECT_EQ(Post(session, "/notifications/send", {{"subject", "Hello"}}).status, 400);

    // One player had spent everything and holds just the 700 granted. The other got the 50,000
    // back through the cancellation.
    EXPECT_EQ(server->admin().Balance("al@example.com"), 700);
    EXPECT_EQ(server->admin().Balance("bo@example.com"), 50000);
    std::map<std::int64_t, std::string> statuses;
    for (const auto& w : server->admin().ListWithdrawals()) {
        statuses[w.id] = w.status;
    }
    EXPECT_EQ(statuses,
              (std::map<std::int64_t, std::string>{{paid, "completed"}, {refunded, "cancelled"}}));
    const auto trail = Trail();
    // Seven posts were sent and three of them refused, which leaves four rows. The newest comes
    // first, so the expected texts below run from the notification back to the grant.
    ASSERT_EQ(trail.size(), before + 4);
    std::vector<std::string> actions;
    for (std::size_t i = 0; i < 4; ++i) {
        actions.push_back(trail[i].action + " " + trail[i].detail);
        EXPECT_EQ(trail[i].operatorEmail, "op@example.com");
        EXPECT_EQ(trail[i].clientAddress, "127.0.0.9");
    }
    EXPECT_EQ(actions,
              (std::vector<std::string>{
                  "notify al@example.com: Hello",
                  "cancel-withdrawal withdrawal " + std::to_string(refunded) + ", refunded",
                  "complete-withdrawal withdrawal " + std::to_string(paid) + ", transfer 0xabc",
                  "grant al@example.com +700 points: x"}));
    EXPECT_TRUE(server->admin().VerifyTotals().empty());
    // The trail is append-only in the store itself.
    EXPECT_ANY_THROW(SqlRun("UPDATE audit_log SET detail = 'nothing'"));
    EXPECT_ANY_THROW(SqlRun("DELETE FROM audit_log"));
}

TEST_P(ConsoleServerTest, PagesShowTheFiguresInTheCurrencysOwnDecimals) {
    PendingWithdrawal("al@example.com");
    PendingWithdrawal("bo@example.com");
    const Session session = SignedIn();
    const FrontResponse overview = Send("GET", "/", "", session.cookie);
    // The counts are found through the ids of their elements, so renaming an id in the page breaks
    // this check.
    EXPECT_NE(overview.body.find("<dd id=\"players\">2</dd>"), std::string::npos);
    EXPECT_NE(overview.body.find("<dd id=\"pending-count\">2</dd>"), std::string::npos);
    // 50,000 points are a cent, at 43,000 dollars a bitcoin 23 of its 10^-8 each.
    EXPECT_NE(overview.body.find("0.00000046 BTC"), std::string::npos) << overview.body;
    const FrontResponse withdrawals = Send("GET", "/withdrawals", "", session.cookie);
    EXPECT_NE(withdrawals.body.find("0.00000023 BTC"), std::string::npos);
    // The search term is percent-encoded and partly in capitals. It still has to match the whole
    // address, and the answer then goes straight to that player's page instead of a list of
    // results.
    const FrontResponse search = Send("GET", "/players?q=AL%40example.com", "", session.cookie);
    EXPECT_EQ(search.status, 303);
    EXPECT_EQ(HeaderOf(search, "Location"),
              "/player?id=" + std::to_string(PlayerId("al@example.com")));
}

CITYDRIVE_ON_EACH_STORE(ConsoleServerTest);
// A derived fixture is a suite of its own and is not covered by the line above. It runs on SQLite
// alone.
INSTANTIATE_TEST_SUITE_P(Store, SecureConsoleServerTest,
                         ::testing::Values(citydrive::testing::StoreKind::Sqlite),
                         citydrive::testing::StoreName);

}  // namespace
}  // namespace citydrive::server::testing
