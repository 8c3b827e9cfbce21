// The reference backend's storage under load, on loopback: signed score posts
// from concurrent keep-alive clients through the front `serve` runs, each
// answered once its durable commit is done, beside a plain
// one-row-per-transaction SQLite insert loop with the same durability on the
// same disk, run just before each of them and, for the ratio, beside them in
// interleaved rounds (ComparePostsWithPlainLoop); the same posts handed straight
// to the rules; e-mail logins (argon2id dominates); and the leaderboard, a
// balance and the invites list on a small database and on one of 1,000,000
// ledger rows and 100,000 players.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Interleaved.h"
#include "platform/base/Crypto.h"
#include "rules/Accounts.h"
#include "rules/EventBoard.h"
#include "rules/Ledger.h"
#include "rules/MessageSigner.h"
#include "service/ApiServer.h"
#include "service/ServerContext.h"
#include "storage/SqliteStore.h"

using namespace citydrive::server;

namespace {

using Clock = std::chrono::steady_clock;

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

// Every database of this benchmark is opened here, as the server opens its own.
std::shared_ptr<SqliteStore> OpenDatabase(const std::filesystem::path& file) {
    return std::make_shared<SqliteStore>(file);
}

// The default limits of play, the system clock, cheap password hashes.
std::shared_ptr<ServerContext> MakeContext(std::shared_ptr<SqliteStore> database,
                                           const std::string& privateKey) {
    return std::make_shared<ServerContext>(
        std::move(database), privateKey,
        citydrive::crypto::ToString(citydrive::crypto::RandomBytes(32)), "", "citydrive-dev-client",
        PasswordHasher::Cost::Minimum, ServerClock{});
}

// A client plays as one player for a day's worth of levels (the game has
// 50), then as the next: no player's day grows beyond what play makes, so
// the daily points limit stays the default one and is never reached.
constexpr int kPostsPerPlayer = 50;

// Players written straight into the store, each with a login token, handed
// out in turn.
class Players {
  public:
    Players(ServerContext& context, SqliteStore& store, int count) {
        store.WriteSql([&](SqliteConnection& db) {
            for (int id = 1; id <= count; ++id) {
                db.Prepare(
                      "INSERT INTO users (id, email, referral_code, created_at) VALUES (?, ?, ?, "
                      "0)")
                    .Bind(1, std::int64_t{id})
                    .Bind(2, "p" + std::to_string(id) + "@example.com")
                    .Bind(3, "code" + std::to_string(id))
                    .Run();
            }
        });
        tokens_.reserve(static_cast<std::size_t>(count));
        for (int id = 1; id <= count; ++id) {
            tokens_.push_back(context.tokens.Issue(id, 0, context.Now()));
        }
    }
    // A player not yet taken; once all were, they come round again.
    std::int64_t Take() { return static_cast<std::int64_t>(next_++ % tokens_.size()) + 1; }
    const std::string& Token(std::int64_t id) const {
        return tokens_[static_cast<std::size_t>(id - 1)];
    }

  private:
    std::vector<std::string> tokens_;
    std::atomic<std::size_t> next_{0};
};

// More than all runs post together, at 50 a player.
constexpr int kPlayers = 20000;

// Distinct recent timestamps, inside the replay window: no post is a replay.
std::atomic<std::int64_t> nextTimestamp{std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count() -
                                        24LL * 3600 * 1000};

std::string SignedScoreBody(const MessageSigner& signer) {
    const std::int64_t t = nextTimestamp++;
    const std::string message = "score=100&type=lvl1&timestamp=" + std::to_string(t) + "&gameId=5&";
    const nlohmann::ordered_json body = {
        {"score", 100},   {"type", "lvl1"}, {"signature", signer.Sign(message)},
        {"timestamp", t}, {"gameId", 5},    {"message", message}};
    return body.dump();
}

// The posts/s of the plain durable insert loop run just before; every post
// run reports its rate against it.
double plainPerSecond = 0;

// What the clients of one run saw, told once all of them are done: latency
// percentiles, failures, the rate against the plain loop, and how many posts
// one commit carried.
class PostRun {
  public:
    void Start(benchmark::State& state, const Store* database) {
        std::lock_guard lock(mutex_);
        if (state.thread_index() != 0) {
            return;
        }
        ms_.clear();
        finished_ = 0;
        failed_ = 0;
        first_ = Clock::time_point::max();
        last_ = Clock::time_point::min();
        database_ = database;
        commits_ = database != nullptr ? database->Commits() : 0;
    }
    void Finish(benchmark::State& state, const std::vector<double>& mine, std::int64_t failed,
                Clock::time_point first, Clock::time_point last) {
        std::lock_guard lock(mutex_);
        ms_.insert(ms_.end(), mine.begin(), mine.end());
        failed_ += failed;
        first_ = std::min(first_, first);
        last_ = std::max(last_, last);
        if (++finished_ < state.threads() || ms_.empty()) {
            return;
        }
        std::sort(ms_.begin(), ms_.end());
        const auto at = [&](double share) {
            return ms_[std::min(ms_.size() - 1,
                                static_cast<std::size_t>(share * static_cast<double>(ms_.size())))];
        };
        // Counters of all threads are summed: only the last one sets them.
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
        state.counters["failed"] = static_cast<double>(failed_);
        perSecond_ =
            static_cast<double>(ms_.size()) / std::chrono::duration<double>(last_ - first_).count();
        if (database_ != nullptr) {
            state.counters["x_plain"] = perSecond_ / plainPerSecond;
            const auto commits = static_cast<double>(database_->Commits() - commits_);
            state.counters["posts_per_commit"] = static_cast<double>(ms_.size()) / commits;
        }
    }

    // Of the last run all of whose clients are done.
    double PerSecond() {
        std::lock_guard lock(mutex_);
        return perSecond_;
    }

  private:
    std::mutex mutex_;
    std::vector<double> ms_;
    double perSecond_ = 0;
    int finished_ = 0;
    std::int64_t failed_ = 0;
    Clock::time_point first_, last_;
    const Store* database_ = nullptr;
    std::uint64_t commits_ = 0;
};
PostRun postRun;

// One client's timed posts: `post` answers whether the post was recorded.
template <class Post>
void TimedPosts(benchmark::State& state, const Store* database, Post&& post) {
    postRun.Start(state, database);
    std::vector<double> mine;
    std::int64_t failed = 0;
    Clock::time_point first = Clock::time_point::max(), last = first;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!post()) {
            ++failed;
        }
        last = Clock::now();
        first = std::min(first, start);
        mine.push_back(std::chrono::duration<double, std::milli>(last - start).count());
    }
    state.SetItemsProcessed(state.iterations());
    postRun.Finish(state, mine, failed, first, last);
}

// One durable transaction a row, on a file of its own on the server's disk.
class PlainLoop {
  public:
    explicit PlainLoop(std::filesystem::path file) : file_(std::move(file)) {
        std::filesystem::remove(file_);
        db_ = std::make_unique<SqliteConnection>(file_);
        db_->Exec("CREATE TABLE rows (id INTEGER PRIMARY KEY, amount INTEGER, label TEXT)");
    }
    ~PlainLoop() {
        db_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(file_.string() + suffix);
        }
    }
    void Insert() {
        db_->Exec("BEGIN IMMEDIATE");
        db_->Prepare("INSERT INTO rows (amount, label) VALUES (?, ?)")
            .Bind(1, std::int64_t{100})
            .Bind(2, "lvl1")
            .Run();
        db_->Exec("COMMIT");
    }

  private:
    std::filesystem::path file_;
    std::unique_ptr<SqliteConnection> db_;
};

void BM_PlainSqliteInsert(benchmark::State& state) {
    {
        PlainLoop plain(BenchFolder() / "plain.db");
        TimedPosts(state, nullptr, [&] {
            plain.Insert();
            return true;
        });
    }
    plainPerSecond = postRun.PerSecond();
}

// The backend as `serve` runs it: the HTTP front with its default limits,
// the system clock, the default limits of play.
struct SharedServer {
    std::string privateKey = citydrive::crypto::RandomAlphanumeric(30);
    std::shared_ptr<ServerContext> context;
    std::unique_ptr<Players> players;
    std::unique_ptr<ApiServer> api;
    std::thread serving;
    int port = 0;

    SharedServer() {
        auto database = OpenDatabase(BenchFolder() / "server.db");
        context = MakeContext(database, privateKey);
        players = std::make_unique<Players>(*context, *database, kPlayers);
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
};

SharedServer& Shared() {
    static SharedServer shared;
    return shared;
}

// A keep-alive connection of its own for each client; each post waits for
// its answer before the next, as the game does.
class PostClient {
  public:
    explicit PostClient(SharedServer& shared)
        : shared_(shared), http_("127.0.0.1", shared.port), signer_(shared.privateKey) {
        http_.set_keep_alive(true);
        http_.set_tcp_nodelay(true);
    }
    bool Reachable() {
        auto opened = http_.Get("/version");
        return opened && opened->status == 200;
    }
    // Whether the post was answered 200 and recorded.
    bool Post() {
        if (posted_++ == kPostsPerPlayer) {
            headers_ = {{"jwt", shared_.players->Token(shared_.players->Take())}};
            posted_ = 1;
        }
        auto reply =
            http_.Post("/user/scores", headers_, SignedScoreBody(signer_), "application/json");
        return reply && reply->status == 200 &&
               reply->body.find("\"Score recorded\"") != std::string::npos;
    }

  private:
    SharedServer& shared_;
    httplib::Client http_;
    const MessageSigner signer_;
    httplib::Headers headers_;
    int posted_ = kPostsPerPlayer;
};

// Whether BM_SignedScorePost ran, and so the interleaved comparison with the
// plain loop is asked for.
std::atomic<bool> postsRan{false};

// The connection is opened before the timed posts. A post counts as failed
// unless it was answered 200 and recorded.
void BM_SignedScorePost(benchmark::State& state) {
    postsRan = true;
    SharedServer& shared = Shared();
    PostClient client(shared);
    if (!client.Reachable()) {
        state.SkipWithError("cannot reach the server");
        return;
    }
    TimedPosts(state, shared.context->store.get(), [&] { return client.Post(); });
}

// The same posts handed straight to the rules from concurrent threads, with
// no HTTP front between: what the storage itself carries.
struct InProcessLedger {
    std::string privateKey = citydrive::crypto::RandomAlphanumeric(30);
    std::shared_ptr<SqliteStore> database = OpenDatabase(BenchFolder() / "in-process.db");
    std::shared_ptr<ServerContext> context = MakeContext(database, privateKey);
    Players players{*context, *database, kPlayers};
    Ledger ledger{*context};
};

void BM_SignedScorePostInProcess(benchmark::State& state) {
    static InProcessLedger shared;
    const MessageSigner signer(shared.privateKey);
    std::int64_t player = 0;
    int posted = kPostsPerPlayer;
    TimedPosts(state, shared.context->store.get(), [&] {
        if (posted++ == kPostsPerPlayer) {
            player = shared.players.Take();
            posted = 1;
        }
        try {
            // The login is the rules' caller's, as before: no check of it here.
            return shared.ledger.PostScore({player, 0}, SignedScoreBody(signer),
                                           [] {})["message"] == "Score recorded";
        } catch (const std::exception&) {
            return false;
        }
    });
}

// The time a sync takes on a shared disk changes from one minute to the
// next, so each post run follows a plain loop of its own, seconds before.
void RegisterPostRuns() {
    struct PostBench {
        const char* name;
        void (*run)(benchmark::State&);
    };
    for (const PostBench& bench :
         {PostBench{"BM_SignedScorePost", &BM_SignedScorePost},
          PostBench{"BM_SignedScorePostInProcess", &BM_SignedScorePostInProcess}}) {
        for (const int clients : {1, 8, 32, 128}) {
            benchmark::RegisterBenchmark("BM_PlainSqliteInsert", BM_PlainSqliteInsert)
                ->UseRealTime()
                ->MinTime(2.0);
            benchmark::RegisterBenchmark(bench.name, bench.run)
                ->Threads(clients)
                ->UseRealTime()
                ->MinTime(2.0);
        }
    }
}

void BM_EmailLogin(benchmark::State& state) {
    SharedServer& shared = Shared();
    httplib::Client http("127.0.0.1", shared.port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    static const std::string email = [&] {
        const nlohmann::json body = {
            {"email", "login@example.com"}, {"password", "Secret#123"}, {"referred_by", ""}};
        auto reply = http.Post("/user/register", body.dump(), "application/json");
        if (!reply || reply->status != 200) {
            throw std::runtime_error("cannot register the login player");
        }
        return std::string("login@example.com");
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
        database = OpenDatabase(file);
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
        context = MakeContext(database, citydrive::crypto::RandomAlphanumeric(30));
        accounts = std::make_unique<Accounts>(*context);
        ledger = std::make_unique<Ledger>(*context);
        events = std::make_unique<EventBoard>(*context);
    }
};

bool sizedBuilt = false;

SizedStore& Sized(std::int64_t size) {
    static SizedStore small(60, 100);
    static SizedStore large(100000, 1000000);
    sizedBuilt = true;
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

// What `serve` spends opening its database, at both sizes: the check of the
// top pages and the migrations, beside the whole-file check it used to run.
void BM_StoreOpen(benchmark::State& state) {
    const auto file = Sized(state.range(0)).database->file();
    for (auto _ : state) {
        SqliteStore opened(file);
        benchmark::DoNotOptimize(opened.Commits());
    }
    state.SetLabel(SizeLabel(state.range(0)));
}
BENCHMARK(BM_StoreOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WholeFileCheck(benchmark::State& state) {
    const auto file = Sized(state.range(0)).database->file();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SqliteStore::WholeFileProblems(file));
    }
    state.SetLabel(SizeLabel(state.range(0)));
}
BENCHMARK(BM_WholeFileCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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

// The sized queries at both sizes in interleaved rounds, so that a drift of
// the machine's load between the two cannot tilt their ratio; only once the
// benchmarks above have built the databases.
void CompareSizedQueries() {
    if (!sizedBuilt) {
        return;
    }
    struct Query {
        const char* label;
        void (*run)(SizedStore&);
    };
    const Query queries[] = {
        {"leaderboard", [](SizedStore& s) { benchmark::DoNotOptimize(s.events->Leaderboard(1)); }},
        {"balance", [](SizedStore& s) { benchmark::DoNotOptimize(s.ledger->Total(1, "5")); }},
        {"invites", [](SizedStore& s) { benchmark::DoNotOptimize(s.accounts->Invites(1)); }},
    };
    for (const Query& query : queries) {
        const auto times = citydrive::bench::Interleave(
            {{"large", [&] { query.run(Sized(1)); }}, {"small", [&] { query.run(Sized(0)); }}}, 21,
            200);
        citydrive::bench::PrintRatio(
            std::string(query.label) + " at " + SizeLabel(1) + " / at " + SizeLabel(0), times[0],
            times[1]);
    }
}

// The posts over HTTP against the plain loop in interleaved rounds, each
// round running both in an order shuffled afresh, so that a change of the
// disk's sync speed or of the load between them falls on both: a ratio of
// posts a second taken within each round, shown as its median and spread.
void ComparePostsWithPlainLoop() {
    if (!postsRan) {
        return;
    }
    constexpr int kRounds = 7;
    // A round of a side takes a second or two whatever the disk's sync: a
    // player's worth of posts a client, and the inserts of a few seconds of
    // one slow-syncing client.
    constexpr int kPostsPerClient = kPostsPerPlayer;
    constexpr int kInserts = 400;
    SharedServer& shared = Shared();
    PlainLoop plain(BenchFolder() / "plain-interleaved.db");
    for (const int clients : {1, 8, 32, 128}) {
        std::vector<std::unique_ptr<PostClient>> connected;
        for (int i = 0; i < clients; ++i) {
            connected.push_back(std::make_unique<PostClient>(shared));
            connected.back()->Reachable();
        }
        std::atomic<std::int64_t> failed{0};
        const auto posts = [&] {
            std::vector<std::thread> senders;
            for (auto& client : connected) {
                senders.emplace_back([&failed, &client] {
                    for (int i = 0; i < kPostsPerClient; ++i) {
                        failed += client->Post() ? 0 : 1;
                    }
                });
            }
            for (auto& sender : senders) {
                sender.join();
            }
        };
        const auto inserts = [&] {
            for (int i = 0; i < kInserts; ++i) {
                plain.Insert();
            }
        };
        const auto times =
            citydrive::bench::Interleave({{"posts", posts}, {"plain", inserts}}, kRounds, 1);
        const int total = clients * kPostsPerClient;
        std::vector<double> ratios, postRates, insertRates;
        for (int round = 0; round < kRounds; ++round) {
            postRates.push_back(total / times[0][round]);
            insertRates.push_back(kInserts / times[1][round]);
            ratios.push_back(postRates.back() / insertRates.back());
        }
        const auto ratio = citydrive::bench::SpreadOf(ratios);
        const auto postRate = citydrive::bench::SpreadOf(postRates);
        const auto insertRate = citydrive::bench::SpreadOf(insertRates);
        std::printf(
            "signed score posts, %d clients, against the plain loop: %.2fx median (%.2fx to "
            "%.2fx over %d interleaved rounds of %d posts and %d inserts); %.0f posts/s (%.0f to "
            "%.0f) against %.0f/s (%.0f to %.0f); %lld failed\n",
            clients, ratio.median, ratio.low, ratio.high, kRounds, total, kInserts, postRate.median,
            postRate.low, postRate.high, insertRate.median, insertRate.low, insertRate.high,
            static_cast<long long>(failed.load()));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterPostRuns();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    ComparePostsWithPlainLoop();
    CompareSizedQueries();
    benchmark::Shutdown();
    return 0;
}
