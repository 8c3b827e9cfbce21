// Durable score posts per second from 32 keep-alive clients, each a player
// of its own, answered once the post's commit is on disk: through one server
// on SQLite, and through one and through three servers sharing one
// PostgreSQL database (the clients spread over the servers). PostgreSQL is a
// cluster of its own in a temporary folder (as the tests start it), or the
// server named by CITYDRIVE_BENCH_PG (an address whose user may create
// databases).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ApiServer.h"
#include "MessageSigner.h"
#include "ServerContext.h"
#include "platform/base/Crypto.h"
#include "storage/OpenStore.h"
#include "storage/PgConnection.h"
#include "support/PgTestCluster.h"

using namespace citydrive::server;

namespace {

constexpr int kClients = 32;

std::filesystem::path BenchFolder() {
    static const auto folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("citydrive-bench-pg-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::string PostgresDatabase() {
    static std::unique_ptr<citydrive::testing::PgTestCluster> cluster;
    static std::string admin = [] {
        if (const char* given = std::getenv("CITYDRIVE_BENCH_PG"); given && *given) {
            return std::string(given);
        }
        cluster = citydrive::testing::PgTestCluster::Start();
        return cluster->AdminAddress();
    }();
    static int next = 0;
    const std::string name =
        "citydrive_bench_" + std::to_string(::getpid()) + "_" + std::to_string(++next);
    PgConnection(admin).Exec("CREATE DATABASE " + name);
    return admin.substr(0, admin.rfind('/') + 1) + name;
}

// One backend as `serve` runs it: keep-alive connections, the system clock.
struct Backend {
    std::shared_ptr<ServerContext> context;
    std::unique_ptr<ApiServer> api;
    std::thread serving;
    int port = 0;

    Backend(std::shared_ptr<Store> store, const std::string& privateKey,
            const std::string& tokenKey) {
        ServerLimits limits;
        limits.dailyPoints = INT64_MAX / 2;  // far more than a day of play
        limits.registrationsPerAddressPerHour = 1000000;
        context = std::make_shared<ServerContext>(
            std::move(store), privateKey, tokenKey, "", "citydrive-dev-client",
            PasswordHasher::Cost::Minimum, ServerClock{}, limits);
        api = std::make_unique<ApiServer>(context);
        port = api->Bind("127.0.0.1", 0);
        serving = std::thread([this] { api->Listen(); });
        while (!api->IsRunning()) {
            std::this_thread::yield();
        }
    }
    ~Backend() {
        api->Stop();
        serving.join();
    }
};

// A deployment: some servers on one store, sharing their keys.
struct Deployment {
    std::string privateKey = citydrive::crypto::RandomAlphanumeric(30);
    std::string tokenKey = citydrive::crypto::ToString(citydrive::crypto::RandomBytes(32));
    std::vector<std::unique_ptr<Backend>> backends;
    std::vector<std::string> tokens;  // a player per client

    Deployment(bool postgres, int servers) {
        const std::string address =
            postgres ? PostgresDatabase() : (BenchFolder() / "server.db").string();
        for (int i = 0; i < servers; ++i) {
            // Each server its own store: its own connection pool, as
            // separate processes have.
            backends.push_back(std::make_unique<Backend>(OpenStore(address), privateKey, tokenKey));
        }
        httplib::Client http("127.0.0.1", backends[0]->port);
        for (int c = 0; c < kClients; ++c) {
            const nlohmann::json body = {{"email", "bench" + std::to_string(c) + "@example.com"},
                                         {"password", "Secret#123"},
                                         {"referred_by", ""}};
            auto reply = http.Post("/user/register", body.dump(), "application/json");
            if (!reply || reply->status != 200) {
                throw std::runtime_error("cannot register a benchmark player");
            }
            tokens.push_back(nlohmann::json::parse(reply->body)["token"]);
        }
    }
};

Deployment& DeploymentFor(int setup) {
    static std::map<int, std::unique_ptr<Deployment>> made;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto& deployment = made[setup];
    if (!deployment) {
        deployment = std::make_unique<Deployment>(setup != 0, setup == 2 ? 3 : 1);
    }
    return *deployment;
}

std::atomic<std::int64_t> nextTimestamp{std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count() -
                                        24LL * 3600 * 1000};

// Arg 0: SQLite, one server; 1: PostgreSQL, one server; 2: PostgreSQL,
// three servers.
void BM_DurableScorePosts(benchmark::State& state) {
    // The first client of a setup makes it; the others wait for it.
    Deployment& deployment = DeploymentFor(static_cast<int>(state.range(0)));
    const int client = state.thread_index();
    const Backend& backend = *deployment.backends[client % deployment.backends.size()];
    httplib::Client http("127.0.0.1", backend.port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    const httplib::Headers headers{{"jwt", deployment.tokens[client]}};
    const MessageSigner signer(deployment.privateKey);
    std::int64_t failed = 0;
    for (auto _ : state) {
        const std::int64_t t = nextTimestamp++;
        const std::string message =
            "score=100&type=lvl1&timestamp=" + std::to_string(t) + "&gameId=5&";
        const nlohmann::ordered_json body = {
            {"score", 100},   {"type", "lvl1"}, {"signature", signer.Sign(message)},
            {"timestamp", t}, {"gameId", 5},    {"message", message}};
        auto reply = http.Post("/user/scores", headers, body.dump(), "application/json");
        if (!reply || reply->status != 200) {
            ++failed;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
    if (client == 0) {
        state.SetLabel(state.range(0) == 0   ? "sqlite, 1 server"
                       : state.range(0) == 1 ? "postgresql, 1 server"
                                             : "postgresql, 3 servers");
    }
}
BENCHMARK(BM_DurableScorePosts)
    ->ArgName("setup")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Threads(kClients)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
