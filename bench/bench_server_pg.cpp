// Durable score posts from 32 keep-alive clients through `citydrive-server
// serve` processes: one on an SQLite file, and one, two and three on one
// PostgreSQL database, each server a process of its own, the clients spread
// over the servers. Every post is answered once its commit is on disk.
//
// The setups take turns, round after round, each round in another order, so
// that what else loads the machine falls on all of them alike; each ratio is
// taken within one round and the benchmark prints the median of the rounds
// with the lowest and highest beside it.
//
// PostgreSQL is a cluster of the benchmark's own in a temporary folder (as
// the tests start it, with the settings server/README.md gives a
// deployment), or the server named by CITYDRIVE_BENCH_PG (an address whose
// user may create databases).
//
//   bench_server_pg [--rounds N] [--seconds S] [--clients N] [--commit-delays US,US,...]
//                   [--setting NAME=VALUE,...]... [--cluster NAME=VALUE,...]...
//                   [--socket] [--pool N] [--profile] [--former PATH]
//
// --commit-delays adds three-server setups under each commit_delay (µs,
// commit_siblings 5), set for the whole cluster and reloaded between turns.
// Each --setting adds one- and three-server setups under those cluster
// settings (any a reload takes up), on a database of their own. Each
// --cluster adds one- and three-server setups on a second cluster of the
// benchmark's, started with those settings (as shared_buffers needs).
// --socket
// adds one- and three-server setups whose servers reach the cluster over its
// Unix-domain socket instead of TCP loopback. --pool N adds one- and
// three-server setups whose servers keep N database connections each (serve
// --db-connections). --profile samples what the database's sessions wait on
// during each PostgreSQL turn. --former PATH adds one- and three-server
// setups of another build's server, for a side-by-side comparison. Google
// Benchmark's flags (make bench) are accepted and ignored.
//
// After the posts, each PostgreSQL setup's flushes of the log: commits a
// sync (the size of a flush group), the time of a sync and of a write, and
// what a commit puts in the log (bytes, full-page images).
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Crypto.h"
#include "rules/MessageSigner.h"
#include "storage/OpenStore.h"
#include "storage/PgConnection.h"
#include "support/PgTestCluster.h"
#include "tokens/LoginTokens.h"

using namespace citydrive::server;
using Clock = std::chrono::steady_clock;

namespace {

// A client plays as one player for this many posts, then as its next one,
// as players who each play a day's levels; one player posting all day long
// would make the day's points cap read ever more of the ledger.
constexpr int kPostsAPlayer = 50;

// The processor time (user and system) a process has used, in seconds; 0
// for one that is gone.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto name = text.rfind(')');
    if (name == std::string::npos) {
        return 0;
    }
    // After the name: state, then fields 4 to 13, then utime and stime.
    std::stringstream fields(text.substr(name + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The same of a process and all its children (a cluster's postmaster and
// its sessions).
double TreeCpuSeconds(pid_t parent) {
    double total = CpuSeconds(parent);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto end = text.rfind(')');
        std::stringstream fields(end == std::string::npos ? "" : text.substr(end + 2));
        std::string state;
        pid_t ppid = 0;
        if (fields >> state >> ppid && ppid == parent) {
            total += CpuSeconds(std::stoi(name));
        }
    }
    return total;
}

// What server/README.md tells a deployment to set, besides PostgreSQL's
// defaults (which keep every commit on disk before it is answered); the
// benchmark's own cluster starts with it.
const std::vector<std::string> kDeployment = {"shared_buffers=1GB", "max_wal_size=4GB",
                                              "checkpoint_timeout=15min"};

// Cluster settings a setup runs under, name and value.
using Settings = std::vector<std::pair<std::string, std::string>>;

struct Options {
    int rounds = 5;
    double seconds = 2.0;
    int clients = 32;
    std::vector<int> commitDelays;
    std::vector<Settings> settings;
    std::vector<std::vector<std::string>> clusters;
    bool socket = false;
    bool profile = false;
    std::string former;
    int pool = 0;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::runtime_error(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--rounds") {
            o.rounds = std::max(1, std::stoi(value()));
        } else if (arg == "--seconds") {
            o.seconds = std::max(0.2, std::stod(value()));
        } else if (arg == "--clients") {
            o.clients = std::max(1, std::stoi(value()));
        } else if (arg == "--commit-delays") {
            std::stringstream list(value());
            for (std::string us; std::getline(list, us, ',');) {
                o.commitDelays.push_back(std::stoi(us));
            }
        } else if (arg == "--setting") {
            Settings group;
            std::stringstream list(value());
            for (std::string pair; std::getline(list, pair, ',');) {
                const auto equals = pair.find('=');
                if (equals == std::string::npos) {
                    throw std::runtime_error("--setting takes NAME=VALUE,...");
                }
                group.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
            }
            o.settings.push_back(group);
        } else if (arg == "--cluster") {
            std::vector<std::string> startup;
            std::stringstream list(value());
            for (std::string pair; std::getline(list, pair, ',');) {
                startup.push_back(pair);
            }
            o.clusters.push_back(startup);
        } else if (arg == "--socket") {
            o.socket = true;
        } else if (arg == "--pool") {
            o.pool = std::max(1, std::stoi(value()));
        } else if (arg == "--profile") {
            o.profile = true;
        } else if (arg == "--former") {
            o.former = value();
        } else if (arg.rfind("--benchmark_", 0) != 0) {
            throw std::runtime_error("unknown option " + arg);
        }
    }
    return o;
}

std::filesystem::path BenchFolder() {
    static const auto folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("citydrive-bench-pg-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }();
    return folder;
}

void WriteSecret(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0600);
}

class Postgres {
  public:
    // A cluster of the benchmark's own is started with `startup` (NAME=VALUE
    // each); `own` starts one even where CITYDRIVE_BENCH_PG names a server.
    Postgres(const std::vector<std::string>& startup, bool own) {
        if (const char* given = std::getenv("CITYDRIVE_BENCH_PG"); given && *given && !own) {
            admin_ = given;
        } else {
            cluster_ = citydrive::testing::PgTestCluster::Start(startup);
            admin_ = cluster_->AdminAddress();
        }
        // What each flush of the log costs, for the figures of each turn.
        PgConnection db(admin_);
        db.Exec("ALTER SYSTEM SET track_wal_io_timing = on");
        db.Exec("SELECT pg_reload_conf()");
    }
    ~Postgres() {
        try {
            Apply({});
            PgConnection(admin_).Exec("ALTER SYSTEM RESET track_wal_io_timing");
        } catch (const std::exception&) {
            // A server of CITYDRIVE_BENCH_PG that went away keeps them.
        }
    }
    Postgres(const Postgres&) = delete;
    Postgres& operator=(const Postgres&) = delete;
    // A new database, reached over TCP or, with `socket`, over the cluster's
    // Unix-domain socket (the benchmark's own cluster only).
    std::string NewDatabase(bool socket = false) {
        const std::string name =
            "citydrive_bench_" + std::to_string(::getpid()) + "_" + std::to_string(++made_);
        PgConnection(admin_).Exec("CREATE DATABASE " + name);
        if (socket) {
            if (!cluster_) {
                throw std::runtime_error("--socket needs the benchmark's own cluster");
            }
            const std::string address = cluster_->SocketAddress();
            const auto slash = address.rfind('/', address.find('?'));
            return address.substr(0, slash + 1) + name + address.substr(address.find('?'));
        }
        return admin_.substr(0, admin_.rfind('/') + 1) + name;
    }
    // For the whole cluster, as an operator would set it; the sessions
    // already open take it up on the reload. What an earlier setup set and
    // this one does not is put back to the cluster's own value.
    void Apply(const Settings& settings) {
        if (settings == applied_) {
            return;
        }
        PgConnection db(admin_);
        for (const auto& [name, value] : applied_) {
            db.Exec("ALTER SYSTEM RESET " + name);
        }
        for (const auto& [name, value] : settings) {
            db.Exec("ALTER SYSTEM SET " + name + " = '" + value + "'");
        }
        db.Exec("SELECT pg_reload_conf()");
        applied_ = settings;
        // The reload reaches each session at its next command.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const std::string& admin() const { return admin_; }
    // Where its data lives, when it is the benchmark's own.
    std::filesystem::path folder() const { return cluster_ ? cluster_->folder() : ""; }
    // The server's processor time, when it is the benchmark's own (its
    // sessions are the postmaster's children); 0 otherwise.
    double CpuSeconds() const {
        std::ifstream in(folder() / "data" / "postmaster.pid");
        pid_t postmaster = 0;
        return cluster_ && in >> postmaster ? TreeCpuSeconds(postmaster) : 0;
    }

  private:
    std::unique_ptr<citydrive::testing::PgTestCluster> cluster_;
    std::string admin_;
    int made_ = 0;
    Settings applied_;
};

// The flushes the disk under a folder completed, from /proc/diskstats (the
// fields of Linux 5.5 on); -1 where they cannot be read.
double DiskFlushes(const std::filesystem::path& folder) {
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0) {
        return -1;
    }
    std::ifstream in("/proc/diskstats");
    for (std::string line; std::getline(in, line);) {
        std::stringstream fields(line);
        unsigned major = 0, minor = 0;
        std::string name;
        fields >> major >> minor >> name;
        if (major != major(info.st_dev) || minor != minor(info.st_dev)) {
            continue;
        }
        std::vector<double> counts;
        for (double v = 0; fields >> v;) {
            counts.push_back(v);
        }
        return counts.size() >= 17 ? counts[15] : -1;
    }
    return -1;
}

// What the log cost during a turn. The transactions and the log's bytes are
// read from the cluster's positions, and the flushes from the disk's own
// count (the cluster's statistics reach their views up to seconds late);
// the full-page images and the time of a sync and of a write are the
// cluster's statistics, summed over all rounds, which evens that out.
struct WalCounters {
    // In the order of the query below, then the disk's flushes.
    enum Field { Transactions, Bytes, FullPages, Syncs, Writes, SyncMs, WriteMs, DiskFlushes };
    std::array<double, 8> value{};

    double operator[](Field f) const { return value[f]; }
    static WalCounters Read(const Postgres& cluster) {
        const PgResult row =
            PgConnection(cluster.admin())
                .Query(
                    "SELECT pg_snapshot_xmax(pg_current_snapshot())::text::bigint, "
                    "pg_current_wal_lsn() - '0/0', wal_fpi, wal_sync, wal_write, "
                    "wal_sync_time, wal_write_time FROM pg_stat_wal");
        WalCounters c;
        for (std::size_t i = 0; i < DiskFlushes; ++i) {
            c.value[i] = std::stod(row.Text(0, static_cast<int>(i)));
        }
        c.value[DiskFlushes] = ::DiskFlushes(cluster.folder());
        return c;
    }
    void Add(const WalCounters& later, const WalCounters& earlier) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            value[i] += later.value[i] - earlier.value[i];
        }
        if (later.value[DiskFlushes] < 0) {
            value[DiskFlushes] = -1;
        }
    }
};

// One `citydrive-server serve`, stopped with SIGTERM at the end.
class ServeProcess {
  public:
    ServeProcess(const std::string& binary, const std::string& database, int index,
                 int connections) {
        const auto folder = BenchFolder();
        out_ = folder /
               ("serve-" + std::to_string(::getpid()) + "-" + std::to_string(Next()) + ".out");
        std::vector<std::string> args = {
            binary,
            "serve",
            "--listen",
            "127.0.0.1:0",
            "--db",
            database,
            "--private-key-file",
            (folder / "shared.key").string(),
            "--token-key-file",
            (folder / "token.key").string(),
            "--daily-points",
            "1000000000",
        };
        if (connections > 0) {
            args.insert(args.end(), {"--db-connections", std::to_string(connections)});
        }
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        // The access lines of every post would cost the servers more than
        // the posts; warnings and errors still show.
        std::vector<std::string> env = {"CITYDRIVE_LOG_LEVEL=warn"};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("CITYDRIVE_LOG_LEVEL=", 0) != 0) {
                env.emplace_back(*e);
            }
        }
        std::vector<char*> envp;
        for (auto& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        const int spawned =
            posix_spawn(&pid_, binary.c_str(), &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0) {
            throw std::runtime_error("cannot start " + binary);
        }
        const std::regex listening(R"(listening on http://127\.0\.0\.1:([0-9]+)/)");
        for (int i = 0; i < 600 && port_ == 0; ++i) {
            std::ifstream in(out_);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            std::smatch found;
            if (std::regex_search(text, found, listening)) {
                port_ = std::stoi(found[1]);
                break;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                throw std::runtime_error("server " + std::to_string(index) + " did not start:\n" +
                                         text);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (port_ == 0) {
            throw std::runtime_error("server " + std::to_string(index) + " did not start");
        }
    }
    ~ServeProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

  private:
    static int Next() {
        static int next = 0;
        return ++next;
    }
    pid_t pid_ = 0;
    int port_ = 0;
    std::filesystem::path out_;
};

// Servers on one database with their players, and where each client's next
// player is.
struct Fleet {
    std::vector<std::unique_ptr<ServeProcess>> servers;
    std::vector<std::string> tokens;
    std::vector<std::size_t> nextPlayer;  // a client's
};

// Players are written straight into the store, and their login tokens made
// with the servers' key: a registration would run the production password
// hash for each of the thousands needed.
Fleet MakeFleet(const std::string& binary, const std::string& database, int servers, int players,
                int clients, const std::string& tokenKey, int connections = 0) {
    Fleet fleet;
    // The servers first, so that each brings the schema to its own version
    // (another build's may be older), and the sessions of each are told
    // apart by name.
    for (int s = 0; s < servers; ++s) {
        const bool pg = database.rfind("postgresql://", 0) == 0;
        fleet.servers.push_back(std::make_unique<ServeProcess>(
            binary,
            pg ? database + (database.find('?') == std::string::npos ? "?" : "&") +
                     "application_name=bench-server-" + std::to_string(s)
               : database,
            s, connections));
    }
    const auto store = OpenStore(database);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const LoginTokens tokens(tokenKey, std::chrono::hours(24));
    for (int first = 0; first < players; first += 500) {
        store->Write([&](StoreWrites& writes) {
            for (int p = first; p < std::min(players, first + 500); ++p) {
                const std::string n = std::to_string(p);
                const AddedUser added = writes.AddUser(
                    {"bench" + n + "@example.com", "x", "", "BENCH" + n, std::nullopt, now});
                if (added.clash != UserClash::None) {
                    throw std::runtime_error("cannot add a benchmark player");
                }
                fleet.tokens.push_back(tokens.Issue(added.id, 0, std::chrono::system_clock::now()));
            }
        });
    }
    for (int c = 0; c < clients; ++c) {
        fleet.nextPlayer.push_back(static_cast<std::size_t>(c));
    }
    return fleet;
}

struct Setup {
    std::string name;
    Fleet* fleet = nullptr;
    int servers = 1;
    Settings settings;
    std::string database;  // PostgreSQL's address, empty for SQLite
    Postgres* cluster = nullptr;
};

struct Turn {
    double posts = 0;
    double postsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    std::int64_t failed = 0;
};

std::atomic<std::int64_t> nextTimestamp{std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count() -
                                        3LL * 3600 * 1000};

double Quantile(std::vector<double>& values, double q) {
    if (values.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

// What the database's sessions of one setup were doing, by share of samples.
class WaitSampler {
  public:
    WaitSampler(const std::string& database, int servers, bool on) {
        if (!on) {
            return;
        }
        sampling_ = std::thread([this, database, servers] {
            PgConnection db(database);
            while (!stop_) {
                const PgResult rows = db.Query(
                    "SELECT CASE WHEN state = 'idle' THEN 'idle: no request on it' "
                    "WHEN state = 'idle in transaction' THEN 'in a transaction, waiting for the "
                    "server''s next statement' "
                    "WHEN wait_event_type = 'Lock' THEN 'waiting for a lock: ' || wait_event "
                    "WHEN wait_event IN ('WALWrite', 'WALSync', 'WALInsert') OR "
                    "wait_event_type = 'IO' AND wait_event LIKE 'WAL%' THEN 'commit flush: ' "
                    "|| wait_event_type || ' ' || wait_event "
                    "WHEN wait_event = 'CommitDelay' THEN 'commit delay' "
                    "WHEN wait_event IS NULL THEN 'running' "
                    "ELSE wait_event_type || ' ' || wait_event END "
                    "FROM pg_stat_activity WHERE datname = current_database() "
                    "AND backend_type = 'client backend' AND application_name ~ '^bench-server-' "
                    "AND substr(application_name, 14)::int < $1",
                    {servers});
                std::lock_guard lock(mutex_);
                for (int i = 0; i < rows.Rows(); ++i) {
                    ++counts_[rows.Text(i, 0)];
                    ++total_;
                }
                ++samples_;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~WaitSampler() { Stop(); }
    void Stop() {
        stop_ = true;
        if (sampling_.joinable()) {
            sampling_.join();
        }
    }
    void AddTo(std::map<std::string, double>& shares, std::int64_t& samples,
               std::int64_t& sessions) {
        std::lock_guard lock(mutex_);
        for (const auto& [what, count] : counts_) {
            shares[what] += static_cast<double>(count);
        }
        samples += samples_;
        sessions += total_;
    }

  private:
    std::thread sampling_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<std::string, std::int64_t> counts_;
    std::int64_t samples_ = 0;
    std::int64_t total_ = 0;
};

Turn RunTurn(const Setup& setup, const std::string& privateKey, double seconds, int clients) {
    Fleet& fleet = *setup.fleet;
    const MessageSigner signer(privateKey);
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::vector<std::int64_t> failed(static_cast<std::size_t>(clients), 0);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    Clock::time_point end;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            const ServeProcess& server =
                *fleet.servers[static_cast<std::size_t>(c % setup.servers)];
            httplib::Client http("127.0.0.1", server.port());
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            auto& mine = latencies[static_cast<std::size_t>(c)];
            std::size_t& player = fleet.nextPlayer[static_cast<std::size_t>(c)];
            int postsAsPlayer = 0;
            ++ready;
            while (!go) {
                std::this_thread::yield();
            }
            while (Clock::now() < end) {
                if (++postsAsPlayer > kPostsAPlayer) {
                    postsAsPlayer = 1;
                    player = (player + static_cast<std::size_t>(clients)) % fleet.tokens.size();
                }
                const std::int64_t t = nextTimestamp++;
                const std::string message =
                    "score=100&type=lvl1&timestamp=" + std::to_string(t) + "&gameId=5&";
                const nlohmann::ordered_json body = {
                    {"score", 100},   {"type", "lvl1"}, {"signature", signer.Sign(message)},
                    {"timestamp", t}, {"gameId", 5},    {"message", message}};
                const auto start = Clock::now();
                auto reply = http.Post("/user/scores", {{"jwt", fleet.tokens[player]}}, body.dump(),
                                       "application/json");
                if (reply && reply->status == 200 &&
                    reply->body.find("Score recorded") != std::string::npos) {
                    mine.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                } else {
                    ++failed[static_cast<std::size_t>(c)];
                }
            }
        });
    }
    while (ready < clients) {
        std::this_thread::yield();
    }
    const auto start = Clock::now();
    end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    Turn turn;
    for (int c = 0; c < clients; ++c) {
        all.insert(all.end(), latencies[static_cast<std::size_t>(c)].begin(),
                   latencies[static_cast<std::size_t>(c)].end());
        turn.failed += failed[static_cast<std::size_t>(c)];
    }
    turn.posts = static_cast<double>(all.size());
    turn.postsPerSecond = turn.posts / elapsed;
    turn.p50Ms = Quantile(all, 0.50);
    turn.p99Ms = Quantile(all, 0.99);
    return turn;
}

double Median(std::vector<double> values) { return Quantile(values, 0.5); }

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

}  // namespace

int main(int argc, char** argv) try {
    const Options options = Parse(argc, argv);
    const std::string binary = CITYDRIVE_SERVER_BINARY;
    const std::string privateKey = citydrive::crypto::RandomAlphanumeric(30);
    const std::string tokenKey = citydrive::crypto::RandomAlphanumeric(48);
    WriteSecret(BenchFolder() / "shared.key", privateKey);
    WriteSecret(BenchFolder() / "token.key", tokenKey);

    // Enough players for every post of every round at a rate well above
    // what one machine reaches; past that, players are played again.
    const int players =
        std::max(options.clients * 4,
                 static_cast<int>(20000.0 * options.seconds * options.rounds / kPostsAPlayer));
    Postgres postgres(kDeployment, false);
    std::vector<std::unique_ptr<Postgres>> others;  // outlive the servers on them
    Fleet sqlite = MakeFleet(binary, (BenchFolder() / "server.db").string(), 1, players,
                             options.clients, tokenKey);
    // Each fleet on a database of its own, so that its sessions and commits
    // are told apart.
    std::vector<std::unique_ptr<Fleet>> fleets;
    const auto fleet = [&](const std::string& server, const std::string& database,
                           int connections) {
        fleets.push_back(std::make_unique<Fleet>(
            MakeFleet(server, database, 3, players * 3, options.clients, tokenKey, connections)));
        return fleets.back().get();
    };
    std::vector<Setup> setups = {{"sqlite, 1 server", &sqlite, 1, {}, "", nullptr}};
    const auto add = [&](const std::string& name, const std::vector<int>& servers,
                         const Settings& settings, bool socket, const std::string& server,
                         int connections, Postgres& cluster) {
        const std::string database = cluster.NewDatabase(socket);
        Fleet* made = fleet(server, database, connections);
        for (const int n : servers) {
            setups.push_back(
                {"postgresql, " + std::to_string(n) + (n == 1 ? " server" : " servers") + name,
                 made, n, settings, database, &cluster});
        }
    };
    add("", {1, 2, 3}, {}, false, binary, 0, postgres);
    for (const int delay : options.commitDelays) {
        if (delay > 0) {
            // The fleet of the plain setups, under each delay.
            const Setup plain = setups[3];
            setups.push_back({plain.name + ", commit_delay " + std::to_string(delay) + " us",
                              plain.fleet,
                              3,
                              {{"commit_delay", std::to_string(delay)}, {"commit_siblings", "5"}},
                              plain.database,
                              &postgres});
        }
    }
    for (const Settings& settings : options.settings) {
        std::string name;
        for (const auto& [key, value] : settings) {
            name += ", " + key + " " + value;
        }
        add(name, {1, 3}, settings, false, binary, 0, postgres);
    }
    // Clusters of their own, each started with its settings, for what only
    // a start sets (the shared buffers, the log's buffers).
    for (const auto& startup : options.clusters) {
        others.push_back(std::make_unique<Postgres>(startup, true));
        std::string name = ", a cluster with";
        for (const std::string& setting : startup) {
            name += " " + setting;
        }
        add(name, {1, 3}, {}, false, binary, 0, *others.back());
    }
    if (options.socket) {
        add(", unix socket", {1, 3}, {}, true, binary, 0, postgres);
    }
    if (options.pool > 0) {
        add(", " + std::to_string(options.pool) + " connections each", {1, 3}, {}, false, binary,
            options.pool, postgres);
    }
    if (!options.former.empty()) {
        add(", former build", {1, 3}, {}, false, options.former, 0, postgres);
    }

    std::printf("%d clients, %d rounds of %.1f s a setup, each round in another order; load %s\n",
                options.clients, options.rounds, options.seconds,
                [] {
                    std::ifstream in("/proc/loadavg");
                    std::string a, b, c;
                    in >> a >> b >> c;
                    return a + " " + b + " " + c;
                }()
                    .c_str());
    // A short turn each first: connections open, plans and caches warm up.
    for (const Setup& setup : setups) {
        if (setup.cluster != nullptr) {
            setup.cluster->Apply(setup.settings);
        }
        RunTurn(setup, privateKey, 0.5, options.clients);
    }
    std::vector<std::vector<Turn>> turns(setups.size());
    std::vector<std::map<std::string, double>> waits(setups.size());
    std::vector<std::int64_t> samples(setups.size(), 0), sessions(setups.size(), 0);
    std::vector<WalCounters> wal(setups.size());
    // Processor seconds of the database, the servers and the clients.
    std::vector<std::array<double, 3>> cpu(setups.size(), {0, 0, 0});
    std::vector<double> posts(setups.size(), 0);
    const auto cpuNow = [](const Setup& setup) {
        double servers = 0;
        for (int i = 0; i < setup.servers; ++i) {
            servers += CpuSeconds(setup.fleet->servers[static_cast<std::size_t>(i)]->pid());
        }
        return std::array<double, 3>{setup.cluster ? setup.cluster->CpuSeconds() : 0, servers,
                                     CpuSeconds(::getpid())};
    };
    for (int round = 0; round < options.rounds; ++round) {
        std::printf("round %d:", round + 1);
        for (std::size_t k = 0; k < setups.size(); ++k) {
            const std::size_t s = (k + static_cast<std::size_t>(round)) % setups.size();
            const Setup& setup = setups[s];
            const bool pg = setup.cluster != nullptr;
            if (pg) {
                setup.cluster->Apply(setup.settings);
            }
            WaitSampler sampler(setup.database, setup.servers, options.profile && pg);
            const WalCounters before = pg ? WalCounters::Read(*setup.cluster) : WalCounters{};
            const auto cpuBefore = cpuNow(setup);
            turns[s].push_back(RunTurn(setup, privateKey, options.seconds, options.clients));
            const auto cpuAfter = cpuNow(setup);
            for (std::size_t k = 0; k < 3; ++k) {
                cpu[s][k] += cpuAfter[k] - cpuBefore[k];
            }
            posts[s] += turns[s].back().posts;
            sampler.Stop();
            if (pg) {
                wal[s].Add(WalCounters::Read(*setup.cluster), before);
            }
            sampler.AddTo(waits[s], samples[s], sessions[s]);
            std::printf(" [%s %.0f/s]", setup.name.c_str(), turns[s].back().postsPerSecond);
            std::fflush(stdout);
        }
        std::printf("\n");
    }

    std::printf("\n%-44s %10s %8s %8s %7s   %s\n", "setup", "posts/s", "p50 ms", "p99 ms", "failed",
                "against sqlite, 1 server: median [lowest, highest] of the rounds");
    for (std::size_t s = 0; s < setups.size(); ++s) {
        std::vector<double> rate, p50, p99, ratio;
        std::int64_t failed = 0;
        for (std::size_t r = 0; r < turns[s].size(); ++r) {
            rate.push_back(turns[s][r].postsPerSecond);
            p50.push_back(turns[s][r].p50Ms);
            p99.push_back(turns[s][r].p99Ms);
            ratio.push_back(turns[s][r].postsPerSecond / turns[0][r].postsPerSecond);
            failed += turns[s][r].failed;
        }
        std::printf("%-44s %10.0f %8.2f %8.2f %7lld   %sx [%s, %s]\n", setups[s].name.c_str(),
                    Median(rate), Median(p50), Median(p99), static_cast<long long>(failed),
                    Fixed(Median(ratio), 2).c_str(),
                    Fixed(*std::min_element(ratio.begin(), ratio.end()), 2).c_str(),
                    Fixed(*std::max_element(ratio.begin(), ratio.end()), 2).c_str());
    }
    std::printf("\n%-44s %9s %9s %9s %9s\n", "processor time a post, all rounds", "database",
                "servers", "clients", "in all");
    for (std::size_t s = 0; s < setups.size(); ++s) {
        const double per = 1e6 / std::max(1.0, posts[s]);
        std::printf("%-44s %6.0f µs %6.0f µs %6.0f µs %6.0f µs\n", setups[s].name.c_str(),
                    cpu[s][0] * per, cpu[s][1] * per, cpu[s][2] * per,
                    (cpu[s][0] + cpu[s][1] + cpu[s][2]) * per);
    }
    std::printf("\n%-44s %9s %9s %9s %9s %9s\n", "the log, all rounds", "commits a", "µs a", "µs a",
                "log bytes", "full pages");
    std::printf("%-44s %9s %9s %9s %9s %9s\n", "", "flush", "sync", "write", "a commit",
                "a commit");
    for (std::size_t s = 0; s < setups.size(); ++s) {
        const WalCounters& w = wal[s];
        if (setups[s].cluster == nullptr) {
            continue;
        }
        const double commits = std::max(1.0, w[WalCounters::Transactions]);
        const auto per = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("%-44s %9s %9.0f %9.1f %9.0f %9.3f\n", setups[s].name.c_str(),
                    w[WalCounters::DiskFlushes] > 0
                        ? Fixed(commits / w[WalCounters::DiskFlushes], 2).c_str()
                        : "?",
                    1000.0 * per(w[WalCounters::SyncMs], w[WalCounters::Syncs]),
                    1000.0 * per(w[WalCounters::WriteMs], w[WalCounters::Writes]),
                    w[WalCounters::Bytes] / commits, w[WalCounters::FullPages] / commits);
    }
    if (options.profile) {
        for (std::size_t s = 0; s < setups.size(); ++s) {
            if (setups[s].database.empty() || samples[s] == 0) {
                continue;
            }
            std::printf("\n%s: %.1f sessions open on average; their time:\n",
                        setups[s].name.c_str(),
                        static_cast<double>(sessions[s]) / static_cast<double>(samples[s]));
            std::vector<std::pair<double, std::string>> sorted;
            for (const auto& [what, count] : waits[s]) {
                sorted.emplace_back(count, what);
            }
            std::sort(sorted.rbegin(), sorted.rend());
            for (const auto& [count, what] : sorted) {
                std::printf("  %5.1f%%  %s\n", 100.0 * count / static_cast<double>(sessions[s]),
                            what.c_str());
            }
        }
    }
    std::filesystem::remove_all(BenchFolder());
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench_server_pg: %s\n", error.what());
    std::filesystem::remove_all(BenchFolder());
    return 1;
}
