// Throughput of the reference backend on loopback: signed score posts from
// concurrent clients with durable writes, beside a plain SQLite insert loop
// with the same durability settings, and e-mail logins (argon2id dominates).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "Database.h"
#include "EmbeddedServer.h"
#include "MessageSigner.h"

using namespace citydrive::server;

namespace {

struct SharedServer {
    std::unique_ptr<EmbeddedServer> server;
    std::string jwt;
};

SharedServer& Shared() {
    static SharedServer shared = [] {
        SharedServer s;
        EmbeddedServerOptions options;
        // A benchmark credits far more than a day of play.
        options.limits.dailyPoints = INT64_MAX / 2;
        s.server = EmbeddedServer::Start(options);
        httplib::Client http("127.0.0.1", s.server->Port());
        const nlohmann::json body = {{"email", "bench@example.com"}, {"password", "Secret#123"}, {"referred_by", ""}};
        auto reply = http.Post("/user/register", body.dump(), "application/json");
        s.jwt = nlohmann::json::parse(reply->body)["token"];
        return s;
    }();
    return shared;
}

// Distinct recent timestamps, inside the replay window.
std::atomic<std::int64_t> nextTimestamp{std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count() -
                                        24LL * 3600 * 1000};

void BM_SignedScorePost(benchmark::State& state) {
    SharedServer& shared = Shared();
    httplib::Client http("127.0.0.1", shared.server->Port());
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    const MessageSigner signer(shared.server->PrivateKey());
    const httplib::Headers headers{{"jwt", shared.jwt}};
    for (auto _ : state) {
        const std::int64_t t = nextTimestamp++;
        const std::string message = "score=100&type=lvl1&timestamp=" + std::to_string(t) + "&gameId=5&";
        const nlohmann::ordered_json body = {{"score", 100}, {"type", "lvl1"}, {"signature", signer.Sign(message)},
                                             {"timestamp", t}, {"gameId", 5}, {"message", message}};
        auto reply = http.Post("/user/scores", headers, body.dump(), "application/json");
        if (!reply || reply->status != 200) {
            state.SkipWithError("score post refused");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SignedScorePost)->Threads(1)->Threads(8)->UseRealTime();

void BM_PlainSqliteInsert(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() / "citydrive-bench-plain.db";
    std::filesystem::remove(file);
    {
        SqliteConnection db(file);
        db.Exec("CREATE TABLE rows (id INTEGER PRIMARY KEY, amount INTEGER, label TEXT)");
        for (auto _ : state) {
            db.Exec("BEGIN IMMEDIATE");
            db.Prepare("INSERT INTO rows (amount, label) VALUES (?, ?)").Bind(1, std::int64_t{100}).Bind(2, "lvl1").Run();
            db.Exec("COMMIT");
        }
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
}
BENCHMARK(BM_PlainSqliteInsert)->UseRealTime();

void BM_EmailLogin(benchmark::State& state) {
    SharedServer& shared = Shared();
    httplib::Client http("127.0.0.1", shared.server->Port());
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    const nlohmann::json body = {{"email", "bench@example.com"}, {"loginType", ""}, {"password", "Secret#123"}, {"userToken", ""}};
    const std::string text = body.dump();
    for (auto _ : state) {
        auto reply = http.Post("/user/login", text, "application/json");
        if (!reply || reply->status != 200) {
            state.SkipWithError("login refused");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmailLogin)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
