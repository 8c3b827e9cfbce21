#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "ServerTest.h"
#include "admin/ListingText.h"
#include "admin/ServerCommand.h"
#include "support/PgTestDatabase.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The command line run in this process on the test backend's database.
class ServerCommandTest : public ServerTest {
  protected:
    // The test's store, as `admin --db` takes it.
    std::string Db() const {
        return postgres ? postgres->address()
                        : (server->DataDir() / "citydrive-server.db").string();
    }
    Outcome Run(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), "citydrive-server");
        std::vector<const char*> argv;
        for (const auto& arg : args) {
            argv.push_back(arg.c_str());
        }
        std::istringstream in(input);
        std::ostringstream out, err;
        const int status =
            RunServerCommand(static_cast<int>(argv.size()), argv.data(), in, out, err);
        return {status, out.str(), err.str()};
    }
    Outcome Admin(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"admin", "--db", Db()});
        return Run(std::move(args), input);
    }
    static bool OneErrorLine(const Outcome& o) {
        return o.status == 2 && o.out.empty() && o.err.starts_with("error: ") &&
               o.err.find('\n') == o.err.size() - 1;
    }
};

// What does not depend on the store (serve's checks, files), or holds for an
// SQLite file only (backup), runs once.
class SqliteServerCommandTest : public ServerCommandTest {};

TEST_P(ServerCommandTest, UsageAndOperationErrorsAreOneLineOnStderrWithStatus2) {
    const std::string missing = (server->DataDir() / "missing.db").string();
    const std::vector<std::vector<std::string>> cases = {
        {"admin", "--db", missing, "list-users"},
        {"admin", "--db", missing, "grant", "jo@example.com", "100"},
        {"admin"},
        {"admin", "--db", Db()},
        {"admin", "--db", Db(), "grant"},
        {"admin", "--db", Db(), "grant", "jo@example.com", "lots"},
        {"admin", "--db", Db(), "grant", "nobody@example.com", "100"},
        {"admin", "--db", Db(), "create-user", "new@example.com", "weakpass"},
        {"admin", "--db", Db(), "cancel-withdrawal", "99"},
        {"admin", "--db", Db(), "set-password", "jo@example.com"},
        {"frobnicate"},
        {},
    };
    for (const auto& args : cases) {
        const Outcome o = Run(args);
        std::string shown;
        for (const auto& a : args) {
            shown += a + " ";
        }
        EXPECT_TRUE(OneErrorLine(o))
            << shown << "-> " << o.status << " out=[" << o.out << "] err=[" << o.err << "]";
    }
    // Nothing was created where no database was.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// serve refuses before it listens: a port another server holds (exit 1, and
// never a second server sharing the port), plain http beyond loopback unless
// a proxy terminates TLS, and listen addresses it cannot read.
TEST_P(SqliteServerCommandTest, ServeRefusesAPortInUseAndPlainHttpBeyondLoopback) {
    const std::string keyFile = (server->DataDir() / "signing.key").string();
    {
        std::ofstream key(keyFile);
        key << "serve-test-shared-signing-key-0\n";
    }
    std::filesystem::permissions(
        keyFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    struct Case {
        std::string listen;
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1:" + std::to_string(server->Port()), 1, "in use"},
        {"0.0.0.0:0", 2, "--behind-tls-proxy"},
        {"::1:8443", 2, "HOST:PORT"},
        {"[::1:8443", 2, "HOST:PORT"},
    };
    for (const Case& c : cases) {
        const Outcome o =
            Run({"serve", "--listen", c.listen, "--db", (server->DataDir() / "serve.db").string(),
                 "--private-key-file", keyFile});
        EXPECT_EQ(o.status, c.status) << c.listen << ": " << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.listen << ": " << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_TRUE(o.err.starts_with("error: ")) << o.err;
        // Refused before the database is opened: no file is left behind.
        EXPECT_FALSE(std::filesystem::exists(server->DataDir() / "serve.db")) << c.listen;
    }
    // The console's listener keeps the same rule, and its port is its own.
    const std::vector<Case> consoleCases = {
        {"0.0.0.0:0", 2, "--behind-tls-proxy"},
        {"console", 2, "HOST:PORT"},
        {"127.0.0.1:" + std::to_string(server->Port()), 1, "in use"},
    };
    for (const Case& c : consoleCases) {
        const Outcome o =
            Run({"serve", "--listen", "127.0.0.1:0", "--console-listen", c.listen, "--db",
                 (server->DataDir() / "serve.db").string(), "--private-key-file", keyFile});
        EXPECT_EQ(o.status, c.status) << c.listen << ": " << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.listen << ": " << o.err;
    }
}

TEST_P(SqliteServerCommandTest, InitCreatesADatabaseTheAdminCommandsThenUse) {
    const std::string fresh = (server->DataDir() / "fresh.db").string();
    EXPECT_EQ(Run({"init", "--db", fresh}).status, 0);
    const Outcome created =
        Run({"admin", "--db", fresh, "create-user", "jo@example.com", "Secret#123"});
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_TRUE(OneErrorLine(Run({"init", "--db", fresh})));
}

TEST_P(SqliteServerCommandTest, VersionAndHelpGoToStdout) {
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "citydrive-server 0.1.0\n");
    const Outcome help = Run({"serve", "--help"});
    EXPECT_EQ(help.status, 0);
    // Every limit is a setting with its default shown.
    for (const char* option :
         {"--daily-points INT=500000", "--replay-window-days INT=30",
          "--referral-rewards-per-day INT=10", "--registrations-per-address INT=20",
          "--login-failures-per-account INT=5", "--password-hashes INT=4",
          "--resets-per-email INT=3"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

// A withdrawal recorded before payout addresses were checked may hold a
// tab or a line break: the listing escapes them, so a row stays a row.
TEST_P(ServerCommandTest, ListingsHaveHeadersFixedDecimalsAndEscapedFields) {
    const std::string jwt = client->Register("jo@example.com");
    server->admin().Grant("jo@example.com", 60000);
    const Json body = client->WithdrawBody("jo@example.com", 50000, "BTC", clock.NowMs());
    ASSERT_EQ(client->Post("/user/withdraw", body.dump(), jwt).status, 200);
    const std::string chr = postgres ? "chr" : "char";
    SqlRun("UPDATE withdrawals SET address = 'a@b.c' || " + chr + "(9) || '9' || " + chr +
           "(10) || '2' || " + chr + "(9) || 'x@y.z'");
    const Outcome list = Admin({"list-withdrawals"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "ID\tEMAIL\tPOINTS\tAMOUNT\tADDRESS\tSTATUS\n"
              "1\tjo@example.com\t50000 ORB\t0.00000023 BTC\ta@b.c\\t9\\n2\\tx@y.z\tpending\n");
    const Outcome users = Admin({"list-users"});
    EXPECT_EQ(users.out.substr(0, users.out.find('\n')), "ID\tEMAIL\tBALANCE\tREFERRAL_CODE");
    EXPECT_NE(Admin({"list-currencies"}).out.find("BTC\tBitcoin\t43000.00\t8\t100000000\tyes\n"),
              std::string::npos);
    server->admin().CreateEvent({"Winter Cup", "", clock.NowMs(), clock.NowMs() + 1000, 3, true});
    const Outcome events = Admin({"list-events"});
    EXPECT_EQ(events.out.substr(0, events.out.find('\n')), "ID\tNAME\tSTART\tEND\tACTIVE\tWINNERS");
    EXPECT_NE(events.out.find("\tWinter Cup\t"), std::string::npos);
}

TEST_P(ServerCommandTest, GrantPrintsOnlyOnSuccess) {
    client->Register("jo@example.com");
    EXPECT_EQ(Admin({"grant", "jo@example.com", "100"}).out, "balance 100\n");
    EXPECT_EQ(Admin({"grant", "nobody@example.com", "100"}).out, "");
}

// Each command that changes something says in one line what it did; the
// same command that fails prints nothing on stdout.
TEST_P(ServerCommandTest, ChangingCommandsSayWhatTheyDidInOneLine) {
    const std::string jwt = client->Register("jo@example.com");
    server->admin().Grant("jo@example.com", 60000);
    const Json body = client->WithdrawBody("jo@example.com", 50000, "BTC", clock.NowMs());
    ASSERT_EQ(client->Post("/user/withdraw", body.dump(), jwt).status, 200);
    const std::int64_t event = server->admin().CreateEvent(
        {"Winter Cup", "", clock.NowMs(), clock.NowMs() + 1000, 3, true});
    const std::string id = std::to_string(event);
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"add-winner", id, "jo@example.com", "700", "2.5"},
         "winner jo@example.com added to event "},
        {{"set-rate", "BTC", "41000"}, "rate of BTC set to 41000.00 USD\n"},
        {{"add-currency", "SOL", "Solana", "95", "--decimals", "9"}, "currency SOL added\n"},
        {{"disable-currency", "SOL"}, "currency SOL no longer offered\n"},
        {{"enable-currency", "SOL"}, "currency SOL offered\n"},
        {{"complete-withdrawal", "1", "0xabc"}, "withdrawal 1 completed\n"},
        {{"set-referral-reward", "2500"}, "referral reward set to 2500 points\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = Admin(c.args);
        EXPECT_EQ(o.status, 0) << c.args[0] << ": " << o.err;
        EXPECT_TRUE(o.out.starts_with(c.says)) << c.args[0] << ": " << o.out;
        EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << c.args[0] << ": " << o.out;
    }
    const Outcome again = Admin({"complete-withdrawal", "1", "0xabc"});
    EXPECT_TRUE(OneErrorLine(again)) << again.err;
    EXPECT_EQ(again.out, "");
}

// A word that names no command is named back with the nearest command, at
// the top and below admin (after its --db or before), as every usage error.
TEST_P(SqliteServerCommandTest, AMistypedCommandIsNamedWithTheNearestOne) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"srve", "--db", "x.db"}, "error: no command \"srve\"; did you mean \"serve\"?"},
        {{"admn"}, "error: no command \"admn\"; did you mean \"admin\"?"},
        {{"admin", "--db", Db(), "grnt", "jo@example.com", "1"},
         "error: admin: no command \"grnt\"; did you mean \"grant\"?"},
        {{"admin", "lst-users", "--db", Db()},
         "error: admin: no command \"lst-users\"; did you mean \"list-users\"?"},
        {{"admin", "--db", Db(), "frobnicate"}, "error: admin: no command \"frobnicate\" (see"},
    };
    for (const auto& c : cases) {
        const Outcome o = Run(c.args);
        EXPECT_TRUE(OneErrorLine(o)) << o.status << " " << o.err;
        EXPECT_TRUE(o.err.starts_with(c.says)) << o.err;
    }
    EXPECT_FALSE(std::filesystem::exists("x.db"));
}

TEST_P(ServerCommandTest, CancellingAWithdrawalRefundsItsPointsOnce) {
    const std::string jwt = client->Register("jo@example.com");
    server->admin().Grant("jo@example.com", 60000);
    const Json body = client->WithdrawBody("jo@example.com", 50000, "BTC", clock.NowMs());
    ASSERT_EQ(client->Post("/user/withdraw", body.dump(), jwt).status, 200);
    EXPECT_EQ(client->Total(jwt), 10000);
    EXPECT_EQ(Admin({"cancel-withdrawal", "1"}).out, "balance 60000\n");
    EXPECT_EQ(client->Total(jwt), 60000);
    EXPECT_EQ(client->Get("/user/transactions", jwt).Json()["transactions"][0]["status"],
              "cancelled");
    EXPECT_TRUE(OneErrorLine(Admin({"cancel-withdrawal", "1"})));
    EXPECT_TRUE(OneErrorLine(Admin({"complete-withdrawal", "1", "0xabc"})));
    EXPECT_EQ(client->Total(jwt), 60000);
}

TEST_P(ServerCommandTest, SetPasswordReadsStdinKeepsTheRulesAndEndsLogins) {
    const std::string old = client->Register("jo@example.com");
    EXPECT_TRUE(OneErrorLine(Admin({"set-password", "jo@example.com"}, "short\n")));
    EXPECT_EQ(client->Get("/user/notifications", old).status, 200);
    const Outcome set = Admin({"set-password", "jo@example.com"}, "New#Pass12\n");
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out.find("New#Pass12"), std::string::npos);
    EXPECT_EQ(client->Get("/user/notifications", old).status, 401);
    const Json login = {{"email", "jo@example.com"}, {"password", "New#Pass12"}};
    EXPECT_EQ(client->Post("/user/login", login.dump()).status, 200);
}

TEST_P(ServerCommandTest, RevokeLoginsEndsThePlayersTokens) {
    const std::string jwt = client->Register("jo@example.com");
    EXPECT_EQ(Admin({"revoke-logins", "jo@example.com"}).status, 0);
    EXPECT_EQ(client->Get("/user/notifications", jwt).status, 401);
}

// The console's operators: the password from standard input under the
// registration's rules and never printed; both changes on the trail, which
// list-audit prints newest first.
TEST_P(ServerCommandTest, OperatorCommandsReadThePasswordFromStdinAndLeaveATrail) {
    EXPECT_TRUE(OneErrorLine(Admin({"create-operator", "op@example.com"}, "short\n")));
    EXPECT_TRUE(OneErrorLine(Admin({"create-operator", "not-an-address"}, "Secret#123\n")));
    const Outcome created = Admin({"create-operator", "Op@Example.com"}, "Secret#123\n");
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out, "operator op@example.com created\n");
    EXPECT_TRUE(OneErrorLine(Admin({"create-operator", "op@example.com"}, "Secret#456\n")));
    EXPECT_TRUE(OneErrorLine(Admin({"revoke-operator", "nobody@example.com"})));
    EXPECT_EQ(Admin({"revoke-operator", "OP@example.com"}).status, 0);
    EXPECT_TRUE(OneErrorLine(Admin({"create-operator", "op@example.com"}, "Secret#456\n")))
        << "a revoked operator stays revoked";
    const Outcome trail = Admin({"list-audit"});
    ASSERT_EQ(trail.status, 0) << trail.err;
    std::vector<std::string> lines;
    std::istringstream text(trail.out);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u) << trail.out;
    EXPECT_EQ(lines[0], "ID\tTIME\tOPERATOR\tACTION\tDETAIL\tFROM");
    // Past the id and the time.
    auto fields = [](const std::string& line) {
        return line.substr(line.find('\t', line.find('\t') + 1) + 1);
    };
    EXPECT_TRUE(fields(lines[1]).starts_with(
        "(admin command)\trevoke-operator\top@example.com\tcommand line"))
        << lines[1];
    EXPECT_TRUE(fields(lines[2]).starts_with("(admin command)\tcreate-operator\top@example.com\t"))
        << lines[2];
    EXPECT_EQ(trail.out.find("Secret#123"), std::string::npos);
}

TEST_P(ServerCommandTest, VerifyReportsTotalsThatDifferFromTheLedgerWithStatus1) {
    client->Register("jo@example.com");
    server->admin().Grant("jo@example.com", 400);
    const Outcome clean = Admin({"verify"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out, "totals of 1 players match the ledger\n");
    SqlRun("UPDATE users SET balance = 900");
    const Outcome differs = Admin({"verify"});
    EXPECT_EQ(differs.status, 1);
    EXPECT_EQ(differs.out,
              "ID\tEMAIL\tTOTAL\tKEPT\tLEDGER\n1\tjo@example.com\tbalance\t900\t400\n");
    EXPECT_EQ(differs.err, "error: 1 totals differ from the ledger\n");
}

TEST_P(SqliteServerCommandTest, BackupWritesANewCopyAndNeverOverwrites) {
    client->Register("jo@example.com");
    server->admin().Grant("jo@example.com", 400);
    const std::string copy = (server->DataDir() / "backup.db").string();
    const Outcome made = Admin({"backup", "--to", copy});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "backup written: " + copy + "\n");
    EXPECT_TRUE(OneErrorLine(Admin({"backup", "--to", copy})));
    const Outcome balance = Run({"admin", "--db", copy, "balance", "jo@example.com"});
    EXPECT_EQ(balance.out, "400\n") << balance.err;
}

// Refused before anything listens, all with the same status: a key that
// others can read, one that is missing, and a signing key shorter than the
// game's.
TEST_P(SqliteServerCommandTest, ServeRefusesKeyFilesOthersCanReadAndAShortSigningKey) {
    const auto write = [&](const std::string& name, const std::string& key,
                           std::filesystem::perms perms) {
        const auto path = server->DataDir() / name;
        std::ofstream(path) << key << "\n";
        std::filesystem::permissions(path, perms);
        return path.string();
    };
    using P = std::filesystem::perms;
    const std::string key(30, 'k');
    const std::string readable =
        write("readable.key", key, P::owner_read | P::owner_write | P::group_read);
    const std::string everyone = write("everyone.key", key, P::owner_read | P::others_read);
    const std::string shortKey =
        write("short.key", std::string(29, 'k'), P::owner_read | P::owner_write);
    const std::string fine =
        write("fine.key", std::string(32, 't'), P::owner_read | P::owner_write);
    const std::string db = (server->DataDir() / "serve.db").string();
    for (const auto& [args, status, message] :
         std::vector<std::tuple<std::vector<std::string>, int, std::string>>{
             {{"--private-key-file", readable}, 1, "readable by group or others"},
             {{"--private-key-file", everyone}, 1, "readable by group or others"},
             {{"--private-key-file", fine, "--token-key-file", readable},
              1,
              "readable by group or others"},
             {{"--private-key-file", shortKey}, 1, "at least 30 characters"},
             {{"--private-key-file", (server->DataDir() / "missing.key").string()},
              1,
              "cannot read"},
         }) {
        std::vector<std::string> command = {"serve", "--listen", "127.0.0.1:0", "--db", db};
        command.insert(command.end(), args.begin(), args.end());
        const Outcome o = Run(command);
        EXPECT_EQ(o.status, status) << o.err;
        EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
        EXPECT_TRUE(o.err.starts_with("error: ")) << o.err;
    }
    EXPECT_FALSE(std::filesystem::exists(db));
}

// A database that served for a while moves into PostgreSQL; a server on
// the copy gives the same answers, byte for byte, and goes on with the ids.
TEST_P(SqliteServerCommandTest, CopyMovesADatabaseIntoPostgresqlAndTheAnswersStay) {
    const std::string jo = client->Register("jo@example.com");
    const std::string code = server->admin().ListUsers()[0].referralCode;
    const std::string ann = client->Register("ann@example.com", "Secret#123", code);
    server->admin().Grant("jo@example.com", 60000);
    ASSERT_EQ(
        client->Post("/user/scores", client->ScoreBody(300, "lvl0", clock.NowMs()).dump(), ann)
            .status,
        200);
    const Json withdrawal = client->WithdrawBody("jo@example.com", 50000, "BTC", clock.NowMs());
    ASSERT_EQ(client->Post("/user/withdraw", withdrawal.dump(), jo).status, 200);
    const Json push = {{"fcmToken", "tok"}, {"gameId", 2}, {"notification", true}, {"message", ""}};
    ASSERT_EQ(client->Put("/user/fcm", push.dump(), jo).status, 200);
    server->admin().Notify("", "Double points", "This weekend only");
    server->admin().AddCurrency("DOGE", "Dogecoin", 8, 1e8, "", 0.1);
    const auto event = server->admin().CreateEvent(
        {"Cup", "d", clock.NowMs() - 10, clock.NowMs() + 1000, 2, true});
    server->admin().AddWinner(event, "ann@example.com", 300, 2.5);

    citydrive::testing::PgTestDatabase target;
    const Outcome copied = Run({"admin", "copy", "--from", Db(), "--to", target.address()});
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_NE(copied.out.find("users\t2\n"), std::string::npos) << copied.out;
    EXPECT_NE(copied.out.find("totals of 2 players match the ledger"), std::string::npos);

    EmbeddedServerOptions options;
    options.passwordCost = PasswordHasher::Cost::Minimum;
    options.clock = clock.AsServerClock();
    options.privateKey = server->PrivateKey();
    options.store = target.address();
    const auto moved = EmbeddedServer::Start(options);
    const BackendClient movedClient(*moved);
    const auto login = [](const BackendClient& on, const std::string& email) {
        const Json body = {{"email", email}, {"password", "Secret#123"}};
        return on.Post("/user/login", body.dump()).Json()["token"].get<std::string>();
    };
    for (const std::string email : {"jo@example.com", "ann@example.com"}) {
        const std::string before = login(*client, email);
        const std::string after = login(movedClient, email);
        for (const std::string path : {"/user/scores?gameId=5", "/user/transactions",
                                       "/user/transactions/history?pageNumber=0&pageSize=10",
                                       "/user/invites", "/user/leaderboard", "/user/event/current",
                                       "/user/event/recent?pageSize=5&pageNumber=0",
                                       "/user/notifications", "/currencies/list?gameId=5"}) {
            const Reply original = client->Get(path, before);
            EXPECT_EQ(original.status, 200) << email << " " << path;
            EXPECT_EQ(movedClient.Get(path, after).body, original.body) << email << " " << path;
        }
    }
    EXPECT_EQ(Run({"admin", "--db", target.address(), "verify"}).out,
              "totals of 2 players match the ledger\n");
    // The next player, withdrawal and notification get the ids SQLite would give.
    client->Register("max@example.com");
    movedClient.Register("max@example.com");
    EXPECT_EQ(moved->admin().ListUsers().back().id, server->admin().ListUsers().back().id);
    EXPECT_EQ(moved->admin().Notify("", "Hi", "There"), 3);
    server->admin().Notify("", "Hi", "There");
    const std::string max = login(*client, "max@example.com");
    EXPECT_EQ(movedClient.Get("/user/notifications", login(movedClient, "max@example.com")).body,
              client->Get("/user/notifications", max).body);
    moved->Stop();
}

// Nothing moves into a database that holds players, nor from a file whose
// kept totals are not its ledger's; the target is left as it was.
TEST_P(SqliteServerCommandTest, CopyRefusesANonEmptyTargetAndTotalsThatDiffer) {
    client->Register("jo@example.com");
    server->admin().Grant("jo@example.com", 400);
    citydrive::testing::PgTestDatabase target;
    ASSERT_EQ(Run({"admin", "copy", "--from", Db(), "--to", target.address()}).status, 0);
    const Outcome again = Run({"admin", "copy", "--from", Db(), "--to", target.address()});
    EXPECT_TRUE(OneErrorLine(again)) << again.err;
    EXPECT_NE(again.err.find("is not empty: users holds rows"), std::string::npos) << again.err;

    citydrive::testing::PgTestDatabase second;
    SqlRun("UPDATE users SET balance = 900");
    const Outcome differs = Run({"admin", "copy", "--from", Db(), "--to", second.address()});
    EXPECT_TRUE(OneErrorLine(differs)) << differs.err;
    EXPECT_NE(differs.err.find("kept balance of player 1"), std::string::npos) << differs.err;
    EXPECT_EQ(Run({"admin", "--db", second.address(), "list-users"}).out,
              "ID\tEMAIL\tBALANCE\tREFERRAL_CODE\n");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"admin", "copy", "--from", (server->DataDir() / "none.db").string(), "--to",
              second.address()},
             {"admin", "copy", "--from", Db(), "--to", (server->DataDir() / "x.db").string()},
             {"admin", "copy", "--from", Db()}}) {
        EXPECT_TRUE(OneErrorLine(Run(args))) << args.back();
    }
}

// A file may hold text PostgreSQL cannot (written before the server
// refused it); the copy names the row instead of failing blind.
TEST_P(SqliteServerCommandTest, CopyNamesARowItCannotMove) {
    client->Register("jo@example.com");
    client->Register("al@example.com");
    SqlRun("UPDATE users SET email = 'al' || char(0) || '@example.com' WHERE id = 2");
    citydrive::testing::PgTestDatabase target;
    const Outcome copied = Run({"admin", "copy", "--from", Db(), "--to", target.address()});
    EXPECT_TRUE(OneErrorLine(copied)) << copied.err;
    EXPECT_NE(copied.err.find("cannot copy users"), std::string::npos) << copied.err;
    EXPECT_NE(copied.err.find("the row with id 2 holds a NUL or text that is not UTF-8 in email"),
              std::string::npos)
        << copied.err;
    EXPECT_EQ(Run({"admin", "--db", target.address(), "list-users"}).out,
              "ID\tEMAIL\tBALANCE\tREFERRAL_CODE\n");
}

class PostgresServerCommandTest : public ServerCommandTest {};

// init sets up an empty PostgreSQL database once; the admin commands refuse
// one that was not set up; a password in the address is never shown.
TEST_P(PostgresServerCommandTest, InitSetsUpAnEmptyDatabaseOnceAndNoPasswordIsShown) {
    citydrive::testing::PgTestDatabase fresh;
    const std::string withPassword =
        "postgresql://postgres:s3cret@" +
        fresh.address().substr(std::string("postgresql://postgres@").size());
    const Outcome unset = Run({"admin", "--db", withPassword, "list-users"});
    EXPECT_TRUE(OneErrorLine(unset)) << unset.err;
    EXPECT_NE(unset.err.find("no database at postgresql://postgres:***@"), std::string::npos)
        << unset.err;
    const Outcome created = Run({"init", "--db", withPassword});
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out.find("s3cret"), std::string::npos) << created.out;
    const Outcome again = Run({"init", "--db", fresh.address()});
    EXPECT_TRUE(OneErrorLine(again)) << again.err;
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    const Outcome user =
        Run({"admin", "--db", fresh.address(), "create-user", "jo@example.com", "Secret#123"});
    EXPECT_EQ(user.out, "user 1\n") << user.err;
    const Outcome unreachable =
        Run({"admin", "--db", "postgresql://postgres:s3cret@127.0.0.1:1/none", "list-users"});
    EXPECT_TRUE(OneErrorLine(unreachable)) << unreachable.err;
    EXPECT_EQ(unreachable.err.find("s3cret"), std::string::npos) << unreachable.err;
    const Outcome backup = Run({"admin", "--db", fresh.address(), "backup", "--to",
                                (server->DataDir() / "b.db").string()});
    EXPECT_TRUE(OneErrorLine(backup)) << backup.err;
    EXPECT_NE(backup.err.find("pg_dump"), std::string::npos) << backup.err;
}

TEST(ListingTextTest, EscapesControlsAndShowsFixedDecimals) {
    EXPECT_EQ(ListingText::Field("a\tb\nc\rd\\e\x01\x7f"), "a\\tb\\nc\\rd\\\\e\\x01\\x7f");
    EXPECT_EQ(ListingText::Field("jo@example.com"), "jo@example.com");
    EXPECT_EQ(ListingText::Amount(2.32558e-07, 8), "0.00000023");
    EXPECT_EQ(ListingText::Amount(1.5, 0), "2");
    EXPECT_EQ(ListingText::Amount(0.1, 18).size(), 20u);
}

CITYDRIVE_ON_EACH_STORE(ServerCommandTest);
INSTANTIATE_TEST_SUITE_P(Store, SqliteServerCommandTest, ::testing::Values(StoreKind::Sqlite),
                         StoreName);
INSTANTIATE_TEST_SUITE_P(Store, PostgresServerCommandTest, ::testing::Values(StoreKind::Postgres),
                         StoreName);

}  // namespace
}  // namespace citydrive::server::testing
