// The reference backend's storage under load, on loopback: signed score posts
// from concurrent keep-alive clients, each answered once its durable commit
// is done, beside a plain one-row-per-transaction SQLite insert loop with the
// same durability on the same disk; e-mail logins (argon2id dominates); and
// the leaderboard, a balance and the invites list on a small database and on
// one of 1,000,000 ledger rows and 100,000 players.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Accounts.h"
#include "ApiServer.h"
#include "EventBoard.h"
#include "Ledger.h"
#include "MessageSigner.h"
#include "ServerContext.h"
#include "platform/base/Crypto.h"
#include "storage/SqliteStore.h"

using namespace citydrive::server;

namespace {

std::filesystem::path BenchFolder() {
    // The temporary folder of the machine: the plain loop and the server
    // write to the same disk.
    static const auto folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("citydrive-bench-server-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// A server as `serve` runs it: keep-alive connections, the system clock.
struct SharedServer {
    std::shared_ptr<ServerContext> context;
    std::unique_ptr<ApiServer> api;
    std::thread serving;
    int port = 0;
    std::string privateKey;

    SharedServer() {
        privateKey = citydrive::crypto::RandomAlphanumeric(30);
        ServerLimits limits;
        // A benchmark credits far more than a day of play, from many players of one address.
        limits.dailyPoints = INT64_MAX / 2;
        limits.registrationsPerAddressPerHour = 1000000;
        auto database = std::make_shared<SqliteStore>(BenchFolder() / "server.db");
        context = std::make_shared<ServerContext>(
            database, privateKey, citydrive::crypto::ToString(citydrive::crypto::RandomBytes(32)),
            "", "citydrive-dev-client", PasswordHasher::Cost::Minimum, ServerClock{}, limits);
        api = std::make_unique<ApiServer>(context);
        port = api->Bind("127.0.0.1", 0);
        serving = std::thread([this] { api->Listen(); });
        while (!api->IsRunning()) {
            std::this_thread::yield();
        }
    }
    ~SharedServer() {
        api->Stop();
        serving.join();
    }

    std::string Register(httplib::Client& http) {
        static std::atomic<int> next{0};
        // The front may drop a connection under a burst of new ones (the
        // player may then exist without its answer); the players are set up
        // before any post is timed.
        std::string last;
        for (int attempt = 0; attempt < 50; ++attempt) {
            const nlohmann::json body = {
                {"email", "bench" + std::to_string(next++) + "@example.com"},
                {"password", "Secret#123"},
                {"referred_by", ""}};
            auto reply = http.Post("/user/register", body.dump(), "application/json");
            if (reply && reply->status == 200) {
                return nlohmann::json::parse(reply->body)["token"];
            }
            last = reply ? std::to_string(reply->status) + " " + reply->body
                         : httplib::to_string(reply.error());
        }
        throw std::runtime_error("cannot register a benchmark player: " + last);
    }
};

SharedServer& Shared() {
    static SharedServer shared;
    return shared;
}

// Distinct recent timestamps, inside the replay window.
std::atomic<std::int64_t> nextTimestamp{std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count() -
                                        24LL * 3600 * 1000};

// Latencies of every client of one run, told once all of them are done.
struct Latencies {
    std::mutex mutex;
    std::vector<double> ms;
    int finished = 0;

    void Start() {
        std::lock_guard lock(mutex);
        ms.clear();
        finished = 0;
    }
    void Finish(benchmark::State& state, const std::vector<double>& mine) {
        std::lock_guard lock(mutex);
        ms.insert(ms.end(), mine.begin(), mine.end());
        if (++finished < state.threads() || ms.empty()) {
            return;
        }
        std::sort(ms.begin(), ms.end());
        const auto at = [&](double share) {
            return ms[std::min(ms.size() - 1,
                               static_cast<std::size_t>(share * static_cast<double>(ms.size())))];
        };
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
    }
};
Latencies postLatencies;

void BM_SignedScorePost(benchmark::State& state) {
    SharedServer& shared = Shared();
    httplib::Client http("127.0.0.1", shared.port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    // A player per client, as in play: each client's daily sums stay its own.
    const httplib::Headers headers{{"jwt", shared.Register(http)}};
    const MessageSigner signer(shared.privateKey);
    if (state.thread_index() == 0) {
        postLatencies.Start();
    }
    std::vector<double> mine;
    std::int64_t failed = 0;
    for (auto _ : state) {
        const std::int64_t t = nextTimestamp++;
        const std::string message =
            "score=100&type=lvl1&timestamp=" + std::to_string(t) + "&gameId=5&";
        const nlohmann::ordered_json body = {
            {"score", 100},   {"type", "lvl1"}, {"signature", signer.Sign(message)},
            {"timestamp", t}, {"gameId", 5},    {"message", message}};
        const auto start = std::chrono::steady_clock::now();
        auto reply = http.Post("/user/scores", headers, body.dump(), "application/json");
        mine.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (!reply || reply->status != 200) {
            ++failed;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
    postLatencies.Finish(state, mine);
}
BENCHMARK(BM_SignedScorePost)
    ->Threads(1)
    ->Threads(8)
    ->Threads(32)
    ->Threads(128)
    ->UseRealTime()
    ->MinTime(2.0);

// The same posts handed straight to the rules from concurrent threads, with
// no HTTP front between: what the storage itself carries.
struct InProcessLedger {
    std::shared_ptr<ServerContext> context;
    std::unique_ptr<Ledger> ledger;
    std::string privateKey = citydrive::crypto::RandomAlphanumeric(30);

    InProcessLedger() {
        ServerLimits limits;
        limits.dailyPoints = INT64_MAX / 2;
        auto database = std::make_shared<SqliteStore>(BenchFolder() / "in-process.db");
        database->WriteSql([](SqliteConnection& db) {
            for (int id = 1; id <= 128; ++id) {
                db.Prepare(
                      "INSERT INTO users (id, email, referral_code, created_at) VALUES (?, ?, ?, "
                      "0)")
                    .Bind(1, std::int64_t{id})
                    .Bind(2, "p" + std::to_string(id) + "@example.com")
                    .Bind(3, "code" + std::to_string(id))
                    .Run();
            }
        });
        context = std::make_shared<ServerContext>(
            database, privateKey, citydrive::crypto::ToString(citydrive::crypto::RandomBytes(32)),
            "", "citydrive-dev-client", PasswordHasher::Cost::Minimum, ServerClock{}, limits);
        ledger = std::make_unique<Ledger>(*context);
    }
};

void BM_SignedScorePostInProcess(benchmark::State& state) {
    static InProcessLedger shared;
    const MessageSigner signer(shared.privateKey);
    const std::int64_t player = state.thread_index() + 1;
    if (state.thread_index() == 0) {
        postLatencies.Start();
    }
    std::vector<double> mine;
    std::int64_t failed = 0;
    for (auto _ : state) {
        const std::int64_t t = nextTimestamp++;
        const std::string message =
            "score=100&type=lvl1&timestamp=" + std::to_string(t) + "&gameId=5&";
        const nlohmann::ordered_json body = {
            {"score", 100},   {"type", "lvl1"}, {"signature", signer.Sign(message)},
            {"timestamp", t}, {"gameId", 5},    {"message", message}};
        const auto start = std::chrono::steady_clock::now();
        try {
            shared.ledger->PostScore(player, body.dump());
        } catch (const std::exception&) {
            ++failed;
        }
        mine.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
    postLatencies.Finish(state, mine);
}
BENCHMARK(BM_SignedScorePostInProcess)
    ->Threads(1)
    ->Threads(8)
    ->Threads(32)
    ->Threads(128)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_PlainSqliteInsert(benchmark::State& state) {
    const auto file = BenchFolder() / "plain.db";
    std::filesystem::remove(file);
    std::vector<double> mine;
    postLatencies.Start();
    {
        SqliteConnection db(file);
        db.Exec("CREATE TABLE rows (id INTEGER PRIMARY KEY, amount INTEGER, label TEXT)");
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            db.Exec("BEGIN IMMEDIATE");
            db.Prepare("INSERT INTO rows (amount, label) VALUES (?, ?)")
                .Bind(1, std::int64_t{100})
                .Bind(2, "lvl1")
                .Run();
            db.Exec("COMMIT");
            mine.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    state.SetItemsProcessed(state.iterations());
    postLatencies.Finish(state, mine);
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
}
BENCHMARK(BM_PlainSqliteInsert)->UseRealTime()->MinTime(2.0);

void BM_EmailLogin(benchmark::State& state) {
    SharedServer& shared = Shared();
    httplib::Client http("127.0.0.1", shared.port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    static const std::string email = [&] {
        shared.Register(http);
        return std::string("bench0@example.com");
    }();
    const nlohmann::json body = {
        {"email", email}, {"loginType", ""}, {"password", "Secret#123"}, {"userToken", ""}};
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

// A database of `players` players and `rows` ledger rows, written in bulk;
// player 1, the one asked about, has 10 ledger rows and 5 invited players in
// both sizes, and the leaderboard is full (50 rows) in both.
struct SizedStore {
    std::shared_ptr<SqliteStore> database;
    std::shared_ptr<ServerContext> context;
    std::unique_ptr<Accounts> accounts;
    std::unique_ptr<Ledger> ledger;
    std::unique_ptr<EventBoard> events;

    SizedStore(std::int64_t players, std::int64_t rows) {
        const auto file = BenchFolder() / ("sized-" + std::to_string(rows) + ".db");
        database = std::make_shared<SqliteStore>(file);
        {
            SqliteConnection db(file);
            db.Exec("PRAGMA synchronous=OFF");
            db.Exec("BEGIN");
            std::mt19937_64 random(7);
            for (std::int64_t id = 1; id <= players; ++id) {
                auto user = db.Prepare(
                    "INSERT INTO users (id, email, referral_code, referred_by, created_at) VALUES "
                    "(?, ?, ?, ?, 0)");
                user.Bind(1, id)
                    .Bind(2, "p" + std::to_string(id) + "@example.com")
                    .Bind(3, "code" + std::to_string(id));
                if (id == 1) {
                    user.BindNull(4);
                } else if (id <= 6) {
                    user.Bind(4, std::int64_t{1});
                } else {
                    user.Bind(4, 2 + static_cast<std::int64_t>(random() %
                                                               static_cast<std::uint64_t>(id - 2)));
                }
                user.Run();
            }
            for (std::int64_t i = 0; i < rows; ++i) {
                // Round the other players, so that every one of them has
                // earned points and both boards show a full 50 rows.
                const std::int64_t owner = i < 10 ? 1 : 2 + (i - 10) % (players - 1);
                db.Prepare(
                      "INSERT INTO ledger (user_id, amount, kind, label, game_id, created_at) "
                      "VALUES (?, ?, 'score', 'lvl1', 5, ?)")
                    .Bind(1, owner)
                    .Bind(2, static_cast<std::int64_t>(100 * (1 + random() % 20)))
                    .Bind(3, i)
                    .Run();
            }
            db.Exec("COMMIT");
        }
        context = std::make_shared<ServerContext>(
            database, citydrive::crypto::RandomAlphanumeric(30),
            citydrive::crypto::ToString(citydrive::crypto::RandomBytes(32)), "",
            "citydrive-dev-client", PasswordHasher::Cost::Minimum, ServerClock{});
        accounts = std::make_unique<Accounts>(*context);
        ledger = std::make_unique<Ledger>(*context);
        events = std::make_unique<EventBoard>(*context);
    }
};

SizedStore& Sized(std::int64_t size) {
    static SizedStore small(60, 100);
    static SizedStore large(100000, 1000000);
    return size == 0 ? small : large;
}

const char* SizeLabel(std::int64_t size) {
    return size == 0 ? "100 rows" : "1,000,000 rows / 100,000 players";
}

void BM_Leaderboard(benchmark::State& state) {
    SizedStore& store = Sized(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.events->Leaderboard(1));
    }
    state.SetLabel(SizeLabel(state.range(0)));
}
BENCHMARK(BM_Leaderboard)->Arg(0)->Arg(1);

void BM_Balance(benchmark::State& state) {
    SizedStore& store = Sized(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.ledger->Total(1, "5"));
    }
    state.SetLabel(SizeLabel(state.range(0)));
}
BENCHMARK(BM_Balance)->Arg(0)->Arg(1);

void BM_Invites(benchmark::State& state) {
    SizedStore& store = Sized(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.accounts->Invites(1));
    }
    state.SetLabel(SizeLabel(state.range(0)));
}
BENCHMARK(BM_Invites)->Arg(0)->Arg(1);

// The queries the leaderboard and a balance ran before the totals were kept
// beside the players, on the same databases: what the kept totals replace.
void BM_LeaderboardSummedFromTheLedger(benchmark::State& state) {
    SizedStore& store = Sized(state.range(0));
    for (auto _ : state) {
        store.database->ReadSql([](SqliteConnection& db) {
            auto rows = db.Prepare(
                "SELECT u.id, u.email, SUM(l.amount) AS earned FROM ledger AS l "
                "JOIN users AS u ON u.id = l.user_id WHERE l.kind = 'score' AND l.amount > 0 "
                "GROUP BY u.id ORDER BY earned DESC, u.id ASC LIMIT 50");
            while (rows.Step()) {
            }
        });
    }
    state.SetLabel(SizeLabel(state.range(0)));
}
BENCHMARK(BM_LeaderboardSummedFromTheLedger)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
