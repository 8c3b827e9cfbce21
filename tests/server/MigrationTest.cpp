/*
 * Builds database files in older schemas, fills them with rows by plain SQL, and then starts an
 * embedded server on the same folder, which brings the file up to date. Each test checks through
 * the admin calls and the HTTP answers that the old rows still mean what they meant. The old store
 * is closed at the end of an inner block before the server opens the file. The rows carry no
 * passwords, so a player is given one through the admin before logging in.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "BackendClient.h"
#include "rules/MessageSigner.h"
#include "storage/SqliteConnection.h"
#include "storage/SqliteStore.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

// The process id keeps test programs that run side by side apart, and the prefix keeps the tests
// of one program apart, so a new test needs a prefix of its own. Whatever an earlier run left
// under the same name is removed first; otherwise the old store would open that database instead
// of creating one.
std::filesystem::path FreshFolder(const std::string& prefix) {
    const auto folder =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A database of the first schema, with what players had before: the upgrade
// keeps ids, passwords, balances and kept signatures, and counts referrals
// paid at registration as paid.
TEST(MigrationTest, ADatabaseOfTheFirstSchemaKeepsItsPlayersAndTheirReplays) {
    const auto folder = FreshFolder("citydrive-migration-");
    const auto file = folder / "citydrive-server.db";
    const std::string privateKey(30, 'p');
    ManualClock clock;
    // One second before the server's clock, so that the replay further down carries a time that is
    // recent but already past.
    const std::int64_t signedAt = clock.NowMs() - 1000;
    // The signature covers this exact text, down to the closing ampersand. The replay must send it
    // unchanged along with the same score, type, time and game id.
    const std::string message =
        "score=100&type=lvl1&timestamp=" + std::to_string(signedAt) + "&gameId=5&";
    const std::string signature = MessageSigner(privateKey).Sign(message);
    {
        // The second argument is the schema to build, here the first. The rows are then written
        // over a separate connection to the same file, and both are closed at the end of the
        // block.
        SqliteStore first(file, 1);
        SqliteConnection db(file);
        db.Exec(
            "INSERT INTO users (id, email, referral_code, created_at) VALUES (1, "
            "'ref@example.com', 'AAAAAAAA', 1)");
        db.Exec(
            "INSERT INTO users (id, email, referral_code, referred_by, created_at) VALUES (2, "
            "'jo@example.com', 'BBBBBBBB', 1, 2)");
        // The signature stored in this row is what the replay has to be matched against after the
        // upgrade, so it is computed with the key that the server is later started with.
        db.Prepare(
              "INSERT INTO ledger (user_id, amount, kind, label, game_id, signature, created_at) "
              "VALUES (2, 100, 'score', 'lvl1', 5, ?, ?)")
            .Bind(1, signature)
            .Bind(2, signedAt)
            .Run();
        // The reward that player 1 got for inviting player 2, who is named in related_user_id. It
        // is the whole balance of player 1, so a second payment for the same invitation would show
        // at once.
        db.Exec(
            "INSERT INTO ledger (user_id, amount, kind, label, game_id, related_user_id, "
            "created_at) VALUES (1, 1000, 'referral', 'r', 5, 2, 2)");
    }
    EmbeddedServerOptions options;
    options.dataDir = folder;
    options.privateKey = privateKey;
    // Passwords are hashed here only to get a login, so the lowest cost keeps the tests quick.
    options.passwordCost = PasswordHasher::Cost::Minimum;
    options.clock = clock.AsServerClock();
    auto server = EmbeddedServer::Start(options);
    BackendClient client(*server);
    EXPECT_EQ(server->admin().Balance("jo@example.com"), 100);
    server->admin().SetPassword("jo@example.com", "Secret#123");
    const std::string jwt =
        client
            .Post("/user/login",
                  Json{{"email", "jo@example.com"}, {"password", "Secret#123"}}.dump())
            .Json()["token"];
    // The same post as the one behind the ledger row of 100. The answer asked for is the one for a
    // known signature, not that for a new score.
    const Json replay = {{"score", 100},          {"type", "lvl1"}, {"signature", signature},
                         {"timestamp", signedAt}, {"gameId", 5},    {"message", message}};
    EXPECT_EQ(client.Post("/user/scores", replay.dump(), jwt).Json()["message"],
              "Already recorded");
    // Playing on pays no second reward for the same invitation.
    ASSERT_EQ(client.Post("/user/scores", client.ScoreBody(200, "lvl1", clock.NowMs()).dump(), jwt)
                  .status,
              200);
    EXPECT_EQ(server->admin().Balance("ref@example.com"), 1000);
    client.Register("new@example.com");
    // Ids 1 and 2 belong to the old rows, so the next player must get 3. This also relies on
    // ListUsers putting the newest player last.
    EXPECT_EQ(server->admin().ListUsers().back().id, 3);
    // The server has its database open in this folder, so it is stopped before the folder is
    // removed.
    server->Stop();
    std::filesystem::remove_all(folder);
}

// A database of the second schema, before balances were kept beside the
// players: the upgrade fills them from the ledger, and the leaderboard and
// balances read from them answer as the sums did.
TEST(MigrationTest, ADatabaseOfTheSecondSchemaGetsItsTotalsFromTheLedger) {
    const auto folder = FreshFolder("citydrive-migration-totals-");
    const auto file = folder / "citydrive-server.db";
    {
        SqliteStore second(file, 2);
        second.WriteSql([](SqliteConnection& db) {
            db.Exec(
                "INSERT INTO users (id, email, referral_code, created_at) VALUES "
                "(1, 'al@example.com', 'AAAAAAAA', 1), (2, 'jo@example.com', 'BBBBBBBB', 2), "
                "(3, 'mo@example.com', 'CCCCCCCC', 3)");
            // The balances must come out as 300 - 250 = 50 for player 1, 200 + 1000 + 500 = 1700
            // for player 2 and -100 for player 3. Their level points alone are 300, 200 and none.
            db.Exec(
                "INSERT INTO ledger (user_id, amount, kind, label, game_id, created_at) VALUES "
                "(1, 300, 'score', 'lvl1', 5, 1), (1, -250, 'score', 'car', 5, 2), "
                "(2, 200, 'score', 'lvl2', 5, 3), (2, 1000, 'referral', 'r', 5, 4), "
                "(2, 500, 'grant', 'g', 5, 5), (3, -100, 'withdrawal', 'w', 5, 6)");
        });
    }
    ManualClock clock;
    EmbeddedServerOptions options;
    options.dataDir = folder;
    options.passwordCost = PasswordHasher::Cost::Minimum;
    options.clock = clock.AsServerClock();
    auto server = EmbeddedServer::Start(options);
    EXPECT_EQ(server->admin().Balance("al@example.com"), 50);
    EXPECT_EQ(server->admin().Balance("jo@example.com"), 1700);
    EXPECT_EQ(server->admin().Balance("mo@example.com"), -100);
    // An empty list means that the kept totals agree with the ledger, beyond the three balances
    // compared by hand above.
    EXPECT_TRUE(server->admin().VerifyTotals().empty());
    BackendClient client(*server);
    // The player who asks for the leaderboard is the one without level points, so two entries also
    // show that asking does not put a player on it.
    server->admin().SetPassword("mo@example.com", "Secret#123");
    const std::string jwt =
        client
            .Post("/user/login",
                  Json{{"email", "mo@example.com"}, {"password", "Secret#123"}}.dump())
            .Json()["token"];
    const Json board = client.Get("/user/leaderboard", jwt).Json();
    ASSERT_EQ(board["users"].size(), 2U);
    // The board ranks by level points, not by balance: 300 although 250 of it was spent, and 200
    // although player 2 holds 1700.
    EXPECT_EQ(board["users"][0]["score"], 300);
    EXPECT_EQ(board["users"][1]["score"], 200);
    server->Stop();
    std::filesystem::remove_all(folder);
}

// A database of the fourth schema, before its ledger indexes were trimmed:
// after the upgrade the day's level points still count against the daily
// limit, and a referrer's rewards are still counted and listed newest first.
TEST(MigrationTest, ADatabaseOfTheFourthSchemaStillCountsTheDaysPointsAndReferrals) {
    const auto folder = FreshFolder("citydrive-migration-indexes-");
    const auto file = folder / "citydrive-server.db";
    ManualClock clock;
    const std::int64_t today = clock.NowMs();
    // 86400000 milliseconds are 24 hours, so this falls on the day before at whatever hour the
    // clock stands.
    const std::int64_t yesterday = today - 86400000;
    {
        SqliteStore fourth(file, 4);
        fourth.WriteSql([&](SqliteConnection& db) {
            db.Exec(
                "INSERT INTO users (id, email, referral_code, created_at) VALUES "
                "(1, 'al@example.com', 'AAAAAAAA', 1)");
            // Both invited players carry a time of payment. Player 2 posts a score below, and that
            // must not add a third reward to the two counted at the end.
            db.Exec(
                "INSERT INTO users (id, email, referral_code, referred_by, created_at, "
                "referral_paid_at) VALUES (2, 'jo@example.com', 'BBBBBBBB', 1, 2, 3), "
                "(3, 'mo@example.com', 'CCCCCCCC', 1, 4, 5)");
            // Numbered parameters let one bound value serve several rows: ?1 is yesterday and ?2
            // is today. Player 2 thus has 900 points from yesterday, and 600 points and a purchase
            // of 200 from today.
            auto rows = db.Prepare(
                "INSERT INTO ledger (user_id, amount, kind, label, game_id, related_user_id, "
                "created_at) VALUES (2, 900, 'score', 'lvl1', 5, NULL, ?1), "
                "(2, 600, 'score', 'lvl2', 5, NULL, ?2), (2, -200, 'score', 'car', 5, NULL, ?2), "
                "(1, 1000, 'referral', 'for jo', 5, 2, ?1), "
                "(1, 1000, 'referral', 'for mo', 5, 3, ?2)");
            rows.Bind(1, yesterday).Bind(2, today).Run();
        });
    }
    EmbeddedServerOptions options;
    options.dataDir = folder;
    options.passwordCost = PasswordHasher::Cost::Minimum;
    options.clock = clock.AsServerClock();
    options.limits.dailyPoints = 1000;
    auto server = EmbeddedServer::Start(options);
    EXPECT_TRUE(server->admin().VerifyTotals().empty());
    BackendClient client(*server);
    const auto login = [&](const std::string& email) {
        server->admin().SetPassword(email, "Secret#123");
        return client.Post("/user/login", Json{{"email", email}, {"password", "Secret#123"}}.dump())
            .Json()["token"]
            .get<std::string>();
    };
    const std::string jo = login("jo@example.com");
    // 600 today, not the 1,500 of two days, nor less the purchase: 400 more
    // fit, 500 do not.
    EXPECT_EQ(client.Post("/user/scores", client.ScoreBody(500, "lvl3", today).dump(), jo).status,
              429);
    // This brings the day to exactly 600 + 400 = 1000, so the limit itself may be reached. It also
    // shows that the refused 500 was not counted.
    EXPECT_EQ(client.Post("/user/scores", client.ScoreBody(400, "lvl3", today).dump(), jo).status,
              200);
    const Json history =
        client.Get("/user/transactions/history?pageNumber=0&pageSize=10", login("al@example.com"))
            .Json();
    EXPECT_EQ(history["count"], 2);
    ASSERT_EQ(history["data"].size(), 2U);
    // The reward for mo is from today and the one for jo from yesterday. The rows were inserted
    // the other way round, so insertion order would fail here.
    EXPECT_EQ(history["data"][0]["description"], "for mo");
    EXPECT_EQ(history["data"][1]["description"], "for jo");
    server->Stop();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace citydrive::server::testing
