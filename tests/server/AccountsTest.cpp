/*
 * Runs the account calls of the server over its client interface: registering, logging in by
 * password or Google token, resetting a password, and refusing calls without a valid login. The
 * tests post JSON bodies and check the status, the field names and, for refusals, the exact body
 * length. Google tokens are made here with the server's own identity key and the test clock, so a
 * test can get one detail wrong at a time. Where a refused call must leave no trace, the admin
 * user list is checked as well. Both suites are instantiated at the end for each store.
 */
#include "ServerTest.h"
#include "tokens/IdentityToken.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

// Adds nothing to ServerTest; it gives these tests a suite name of their own to instantiate.
class AccountsTest : public ServerTest {};

TEST_P(AccountsTest, RegistrationAnswersTokenAndReferralCodeThatLogInWorks) {
    const Reply reply = client->Post(
        "/user/register",
        Json{{"email", "jo@example.com"}, {"password", "Secret#123"}, {"referred_by", ""}}.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    const Json answer = reply.Json();
    // The expected names are in the order of the answer, not sorted, so a reordered field fails
    // here too.
    EXPECT_EQ(Keys(answer),
              (Strings{"email", "code", "description", "token", "message", "referralCode"}));
    EXPECT_EQ(answer["referralCode"].get<std::string>().size(), 8u);
    EXPECT_EQ(client->Total(answer["token"]), 0);

    // The address was registered in lower case, so this login works only if case is ignored.
    const Reply login = client->Post("/user/login", Json{{"email", "JO@example.com"},
                                                         {"loginType", ""},
                                                         {"password", "Secret#123"},
                                                         {"userToken", ""}}
                                                        .dump());
    ASSERT_EQ(login.status, 200) << login.body;
    EXPECT_EQ(Keys(login.Json()), (Strings{"email", "loginType", "code", "description", "token",
                                           "message", "referral_id"}));
    // The same code is called "referralCode" in the registration answer and "referral_id" in the
    // login answer.
    EXPECT_EQ(login.Json()["referral_id"], answer["referralCode"]);
    EXPECT_EQ(client->Total(login.Json()["token"]), 0);
}

struct ErrorCase {
    const char* name;
    const char* path;
    // Written below as braced name and value pairs, which the JSON library turns into an object.
    Json body;
    int status;
    // Size of the whole body in bytes, so rewording a message or adding a field changes it.
    std::size_t length;
};

// The game tells these refusals apart by body length alone.
TEST_P(AccountsTest, RefusalBodiesHaveTheLengthsTheGameClassifiesBy) {
    client->Register("jo@example.com");
    // A Google-only account: no password to log in with or to reset.
    const std::string idToken = IssueIdentityToken(
        server->IdentityKey(), server->WebClientId(), "g@example.com", "g-1", std::chrono::hours(1),
        std::chrono::system_clock::time_point(std::chrono::milliseconds(clock.NowMs())));
    // This first login creates the account. Without it the Google-only cases below would meet an
    // unknown user and get 404 instead of 401 and 409.
    ASSERT_EQ(client
                  ->Post("/user/login", Json{{"email", "g@example.com"},
                                             {"loginType", "google"},
                                             {"password", ""},
                                             {"userToken", idToken}}
                                            .dump())
                  .status,
              200);

    const std::vector<ErrorCase> cases = {
        {"login unknown user",
         "/user/login",
         {{"email", "nobody@example.com"}, {"password", "Secret#123"}},
         404,
         39},
        {"login wrong password",
         "/user/login",
         {{"email", "jo@example.com"}, {"password", "Secret#124"}},
         401,
         45},
        {"login empty password",
         "/user/login",
         {{"email", "jo@example.com"}, {"password", ""}},
         401,
         44},
        {"login Google-only account",
         "/user/login",
         {{"email", "g@example.com"}, {"password", "Secret#123"}},
         401,
         44},
        {"login malformed e-mail",
         "/user/login",
         {{"email", "jo.example.com"}, {"password", "Secret#123"}},
         400,
         77},
        {"register malformed e-mail",
         "/user/register",
         {{"email", "jo@"}, {"password", "Secret#123"}, {"referred_by", ""}},
         400,
         77},
        {"register taken e-mail",
         "/user/register",
         {{"email", "Jo@Example.com"}, {"password", "Secret#123"}, {"referred_by", ""}},
         409,
         44},
        {"register weak password",
         "/user/register",
         {{"email", "new@example.com"}, {"password", "secret123"}, {"referred_by", ""}},
         400,
         165},
        {"reset Google-only account", "/user/forget", {{"email", "g@example.com"}}, 409, 93},
        {"reset unknown e-mail", "/user/forget", {{"email", "nobody@example.com"}}, 404, 40},
        {"reset malformed e-mail", "/user/forget", {{"email", "not an e-mail"}}, 400, 77},
    };
    for (const auto& c : cases) {
        const Reply reply = client->Post(c.path, c.body.dump());
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        EXPECT_EQ(reply.body.size(), c.length) << c.name << ": " << reply.body;
        // The body must also remain valid JSON, which a matching length would not show.
        EXPECT_NO_THROW(reply.Json()) << c.name;
    }
}

TEST_P(AccountsTest, PasswordResetOfAnEmailAccountIsAccepted) {
    client->Register("jo@example.com");
    const Reply reply = client->Post("/user/forget", Json{{"email", "jo@example.com"}}.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(Keys(reply.Json()), (Strings{"email", "description"}));
}

TEST_P(AccountsTest, RegistrationWithUnknownReferralCodeIsRefusedAndCreatesNothing) {
    const Reply reply = client->Post(
        "/user/register",
        Json{{"email", "jo@example.com"}, {"password", "Secret#123"}, {"referred_by", "NOSUCHCD"}}
            .dump());
    EXPECT_EQ(reply.status, 400);
    // The password and address are valid, so only the code is at fault, and it must be refused
    // before a user is stored.
    EXPECT_TRUE(server->admin().ListUsers().empty());
}

class GoogleLoginTest : public ServerTest {
  protected:
    // Sends the address beside the token, so a test can make the two disagree.
    Reply LoginWith(const std::string& email, const std::string& idToken) {
        return client->Post(
            "/user/login",
            Json{
                {"email", email}, {"loginType", "google"}, {"password", ""}, {"userToken", idToken}}
                .dump());
    }
    // Every part that is verified can be chosen by the caller. Lifetimes count from the test
    // clock, so a negative `ttl` gives a token that has already expired.
    std::string Token(const std::string& key, const std::string& audience, const std::string& email,
                      std::chrono::seconds ttl, const std::string& sub = "sub-1") {
        return IssueIdentityToken(
            key, audience, email, sub, ttl,
            std::chrono::system_clock::time_point(std::chrono::milliseconds(clock.NowMs())));
    }
};

TEST_P(GoogleLoginTest, VerifiedTokenCreatesTheAccountOnceAndLogsIn) {
    const std::string idToken =
        Token(server->IdentityKey(), server->WebClientId(), "g@example.com", std::chrono::hours(1));
    const Reply first = LoginWith("g@example.com", idToken);
    ASSERT_EQ(first.status, 200) << first.body;
    // The same token is used again with the address in another case; it must reach the existing
    // account rather than make a second one.
    const Reply second = LoginWith("G@example.com", idToken);
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_EQ(first.Json()["referral_id"], second.Json()["referral_id"]);
    EXPECT_EQ(client->Total(second.Json()["token"]), 0);
    EXPECT_EQ(server->admin().ListUsers().size(), 1u);
}

TEST_P(GoogleLoginTest, TokensThatDoNotVerifyForThisClientAndEmailAreRefused) {
    const std::string key = server->IdentityKey();
    const std::string id = server->WebClientId();
    const std::chrono::hours hour(1);
    // Each token made here differs from a valid one in a single respect. The expired one has a
    // lifetime of -1 second, so it ended one second before the test clock's present.
    const struct {
        const char* name;
        std::string email;
        std::string token;
    } cases[] = {
        {"other e-mail in token", "g@example.com", Token(key, id, "other@example.com", hour)},
        {"other client id", "g@example.com", Token(key, "another-client", "g@example.com", hour)},
        {"other key", "g@example.com", Token("not-the-identity-key", id, "g@example.com", hour)},
        {"expired", "g@example.com", Token(key, id, "g@example.com", std::chrono::seconds(-1))},
        {"empty", "g@example.com", ""},
        {"garbage", "g@example.com", "a.b.c"},
    };
    for (const auto& c : cases) {
        const Reply reply = LoginWith(c.email, c.token);
        EXPECT_EQ(reply.status, 401) << c.name << ": " << reply.body;
    }
    // Checked once after all cases: a single account created by any of them would show here.
    EXPECT_TRUE(server->admin().ListUsers().empty());
}

TEST_P(GoogleLoginTest, AnotherGoogleSubjectCannotTakeOverALinkedAccount) {
    ASSERT_EQ(LoginWith("g@example.com", Token(server->IdentityKey(), server->WebClientId(),
                                               "g@example.com", std::chrono::hours(1), "sub-1"))
                  .status,
              200);
    // Everything in this token verifies, and the address matches the account. Only the subject
    // differs from the "sub-1" that the first login linked, and that alone must bring 401.
    EXPECT_EQ(LoginWith("g@example.com", Token(server->IdentityKey(), server->WebClientId(),
                                               "g@example.com", std::chrono::hours(1), "sub-2"))
                  .status,
              401);
}

// Every call that needs a login, with the body it would carry.
const struct {
    const char* method;
    const char* path;
} kAuthenticatedCalls[] = {
    {"GET", "/user/scores?gameId=5"},
    {"POST", "/user/scores"},
    {"GET", "/user/leaderboard"},
    {"GET", "/user/event/current"},
    {"GET", "/user/event/recent?pageSize=10&pageNumber=0"},
    {"GET", "/user/invites"},
    {"GET", "/user/transactions/history?pageNumber=0&pageSize=10"},
    {"GET", "/user/transactions"},
    {"POST", "/user/withdraw"},
    {"PUT", "/user/fcm"},
    {"GET", "/user/notifications"},
    {"PUT", "/user/notifications?notificationId=1"},
};

TEST_P(AccountsTest, AuthenticatedCallsRefuseMissingForgedAndExpiredTokens) {
    const std::string good = client->Register("jo@example.com");
    std::string forged = good;
    // Changes the second to last character, because the last one of a Base64 signature can carry
    // unused bits and might decode to the same bytes. Swapping 'A' for 'B', or anything else for
    // 'A', always makes a difference.
    forged[forged.size() - 2] = forged[forged.size() - 2] == 'A' ? 'B' : 'A';
    // Same claims, but the header asks for no signature at all.
    const std::string unsigned_ =
        "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0." +
        good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1) + ".";
    // An empty object lacks whatever fields a call may want, so getting 401 shows that the login
    // is checked before the body.
    const Json anyBody = Json::object();
    for (const auto& call : kAuthenticatedCalls) {
        // The empty string stands for a call without a token.
        for (const std::string& jwt : {std::string(), forged, unsigned_, std::string("x.y.z")}) {
            Reply reply;
            // Converted to a string first, since comparing two character pointers would compare
            // addresses and not text.
            if (std::string(call.method) == "GET") {
                reply = client->Get(call.path, jwt);
            } else if (std::string(call.method) == "POST") {
                reply = client->Post(call.path, anyBody.dump(), jwt);
            } else {
                reply = client->Put(call.path, anyBody.dump(), jwt);
            }
            EXPECT_EQ(reply.status, 401) << call.method << " " << call.path << " jwt=" << jwt;
            EXPECT_NO_THROW(reply.Json()) << call.path;
        }
    }
    // Moves the test clock by 31 days, so the token runs out without any waiting. It is the
    // untouched one from the registration, which leaves its age as the reason for the refusal.
    clock.Advance(std::chrono::hours(24 * 31));
    EXPECT_EQ(client->Get("/user/scores?gameId=5", good).status, 401);
}

// Parameterized tests run only for suites that are instantiated, so a new fixture with TEST_P
// tests needs a line of its own here.
CITYDRIVE_ON_EACH_STORE(AccountsTest);
CITYDRIVE_ON_EACH_STORE(GoogleLoginTest);

}  // namespace
}  // namespace citydrive::server::testing
