/*
 * Turns a command line into a running server, a new database or one operation on an existing one,
 * and returns an exit status. RunServerCommand registers the subcommands, whose options write into
 * plain structs, looks for a mistyped command, then parses. Admin callbacks run inside the parse;
 * apart from copy they go through a runner that opens the store, does the work and turns
 * exceptions into a shared status. Init and serve run after the parse. Serve checks options, keys,
 * limits and port before it opens the store, then blocks until a stop signal. Whatever the options
 * write into must outlive the parse.
 */
#include "admin/ServerCommand.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <spdlog/fmt/fmt.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "ConsoleCommands.h"
#include "admin/Admin.h"
#include "admin/ListingText.h"
#include "front/AccessLog.h"
#include "platform/base/CommandWords.h"
#include "platform/base/Crypto.h"
#include "platform/base/Log.h"
#include "rules/TimeText.h"
#include "service/ApiServer.h"
#include "service/ServerContext.h"
#include "service/ServerVersion.h"
#include "storage/OpenStore.h"
#include "storage/PgConnection.h"
#include "storage/PgCopyFromSqlite.h"
#include "storage/PgStore.h"
#include "storage/SqliteStore.h"
#include "tokens/LoginTokens.h"

namespace citydrive::server {

namespace {

// 0 done. 2: the command line is wrong (options, a mistyped command), and
// every error of an admin command. 1: serve found it cannot serve (a key
// file it cannot use, a port in use, a damaged database) or failed while
// serving, and `admin verify` found totals that differ.
constexpr int kUsageOrFailure = 2;
constexpr int kTotalsDiffer = 1;
constexpr int kServeFailed = 1;
// The game's signing key has this length; a shorter one is easier to guess.
constexpr std::size_t kMinimumSigningKeyLength = 30;

// `admin verify` found totals that are not the ledger's sums.
struct TotalsDiffer : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A key file holds the key as text; a trailing newline from an editor is not part of it.
// A key that other accounts of the machine can read is no secret, so such a file is refused.
std::string ReadKeyFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw std::runtime_error("cannot read " + path);
    }
    // Looks at the two read bits: modes 0600 and 0400 pass, 0640 and 0604 throw. The message
    // carries the chmod to run, and reaches the operator through the catch in RunServerCommand
    // with exit status 1.
    if ((status.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        throw std::runtime_error(path + " is readable by group or others (chmod 600 " + path + ")");
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string key = text.str();
    // Strips a whole run of line ends, so "secret\r\n" and "secret" are the same key, while spaces
    // and tabs stay part of it. A key of raw bytes must not end in 0x0a or 0x0d, as those bytes
    // would be cut off here.
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) {
        key.pop_back();
    }
    // Asked after the stripping, so a file holding just a newline counts as empty too. Callers can
    // rely on getting at least one byte.
    if (key.empty()) {
        throw std::runtime_error(path + " is empty");
    }
    return key;
}

// HOST:PORT, or [IPV6]:PORT.
bool SplitListen(const std::string& listen, std::string& host, int& port) {
    // The last colon splits host and port, because an IPv6 host has colons of its own:
    // "[::1]:8443" gives "[::1]" and 8443. ":8443" is refused, since a host must be named.
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    host = listen.substr(0, colon);
    if (host.front() == '[') {
        // Fewer than three characters would be "[]" or a lone bracket. "[::1]" becomes "::1", the
        // form that inet_pton and IsLoopback expect; Serve puts the brackets back when it shows
        // the address.
        if (host.size() < 3 || host.back() != ']') {
            return false;
        }
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return false;  // an IPv6 address needs its brackets
    }
    try {
        std::size_t used = 0;
        // stoi stops at the first character that is no digit, and throws when there is no number
        // or it overflows. Comparing the characters used with those after the colon refuses "80x",
        // where 2 of 3 were used. The range lets 0 through, which asks for a free port.
        port = std::stoi(listen.substr(colon + 1), &used);
        return used == listen.size() - colon - 1 && port >= 0 && port <= 65535;
    } catch (const std::exception&) {
        return false;
    }
}

// Whether another socket listens on HOST:PORT already. Asked before the
// database is opened, so that a server that cannot listen leaves no new file.
bool PortInUse(const std::string& host, int port) {
    if (port == 0) {
        return false;
    }
    sockaddr_storage address{};
    socklen_t length = 0;
    const std::string ip = host == "localhost" ? "127.0.0.1" : host;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in6);
    } else {
        return false;  // the front names what is wrong with the address
    }
    const int probe = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    // With SO_REUSEADDR, connections left in TIME_WAIT by a server that just stopped do not make
    // the port look taken on Linux, while a socket that listens there still does.
    const int on = 1;
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // errno is read right after the failed bind, before close can change it. Other failures, such
    // as a port that needs privileges or an address this machine does not have, count as not in
    // use and are left to the real Bind in Serve.
    const bool inUse =
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), length) != 0 && errno == EADDRINUSE;
    ::close(probe);
    return inUse;
}

bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Every connection takes a descriptor; the soft limit is often far below what
// the connection limit allows.
std::size_t RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        // Read again, because setrlimit may be refused: the result is the limit in force, not the
        // one asked for.
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

// Descriptors the server holds besides its connections: the store's, the
// standard streams, the listeners and the access log, the metrics
// listener's connections, and a few for mail and the system's files.
std::size_t DescriptorsBesideConnections(const std::string& db, std::size_t dbConnections,
                                         bool metrics) {
    // An SQLite store has a fixed bound, whatever dbConnections says. For PostgreSQL with 10
    // connections and metrics on, the sum is 11 + 6 + 64 + 16 = 97; without metrics it is 33.
    const std::size_t store =
        IsPostgresAddress(db) ? dbConnections + 1 : SqliteStore::kMostDescriptors;
    constexpr std::size_t kStreamsListenersLogs = 3 + 2 + 1;
    constexpr std::size_t kMetricsConnections = 64;
    constexpr std::size_t kSpare = 16;
    return store + kStreamsListenersLogs + (metrics ? kMetricsConnections : 0) + kSpare;
}

// Every connection takes a descriptor, and so does a refused one while its
// 503 goes out: both limits are lowered until what the store may open still
// fits, so that neither accept nor the store ever runs out.
void FitToDescriptors(FrontLimits& front, std::size_t descriptors, std::size_t beside) {
    // Refusals get a sixteenth of the descriptors, at least 16, but never more than configured:
    // 1024 descriptors allow up to 64. This is set first, because the room for connections is what
    // remains after it.
    front.maxRefusedInFlight =
        std::min(front.maxRefusedInFlight, std::max<std::size_t>(16, descriptors / 16));
    // The comparison keeps the unsigned subtraction from wrapping round, and its extra 16 makes
    // the branches meet: room is either above 16 or exactly 16. With 1024 descriptors, 97 beside
    // and 64 for refusals, room is 863.
    const std::size_t room = descriptors > beside + front.maxRefusedInFlight + 16
                                 ? descriptors - beside - front.maxRefusedInFlight
                                 : 16;
    if (front.maxConnections > room) {
        front.maxConnections = room;
        citydrive::Log().warn(
            "at most {} descriptors: connections limited to {} ({} for the store and the "
            "rest, {} for refusals)",
            descriptors, room, beside, front.maxRefusedInFlight);
    }
}

// Blocks the stop signals and SIGHUP in this thread (and so in every thread
// started from it) for its life, then gives the old mask back.
class StopSignals {
  public:
    // Has to run before other threads are started, as a thread inherits the mask of the one that
    // creates it. A thread with these signals unblocked could be handed a SIGTERM, and the default
    // action would end the process.
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    // pthread_sigmask acts on the calling thread, so the object must be destroyed in the thread
    // that made it. A copy would put the old mask back twice, hence none is allowed.
    ~StopSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // Takes one pending signal of the set, or sleeps until one comes. A signal sent before the
    // call is not lost, since blocking keeps it pending.
    int Wait() {
        int signal = 0;
        sigwait(&set_, &signal);
        return signal;
    }

  private:
    sigset_t set_{};
    sigset_t old_{};
};

// "now", "+2h", "-1d", "+30m" or an ISO date.
std::int64_t ParseWhen(const std::string& text) {
    const std::int64_t now = ToMillis(std::chrono::system_clock::now());
    if (text == "now") {
        return now;
    }
    if (text.size() >= 3 && (text[0] == '+' || text[0] == '-')) {
        // The sign and the unit are cut off and the number between them is read: "+2h" gives 2 and
        // 3600000, so now plus 7200000 ms, and "-1d" gives now minus 86400000 ms. Without a number
        // stoll throws, which reaches the operator as an error line.
        const std::int64_t count = std::stoll(text.substr(1, text.size() - 2));
        const char unit = text.back();
        const std::int64_t scale = unit == 'd'   ? 86400000
                                   : unit == 'h' ? 3600000
                                   : unit == 'm' ? 60000
                                                 : 0;
        if (scale == 0) {
            throw std::invalid_argument("unknown time unit in " + text);
        }
        return now + (text[0] == '-' ? -1 : 1) * count * scale;
    }
    if (const auto parsed = TimeText::Parse(text)) {
        return *parsed;
    }
    throw std::invalid_argument("not a time: " + text);
}

// One line, whatever the message holds.
std::string OneLine(std::string text) {
    // Each line end becomes one space, so the length stays the same: "a\r\nb" turns into a and b
    // with two spaces between. Error lines go through here so that one failure stays one line.
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// What the serve options write into; the initial values are the defaults, and the help shows many
// of them through capture_default_str. AddServeCommand keeps references into it, so the object
// must live from there to the end of the parse. Serve then takes it as const.
struct ServeOptions {
    std::string listen = "127.0.0.1:8443";
    std::string dbFile, privateKeyFile, tokenKeyFile, identityKeyFile;
    std::string webClientId = "citydrive-dev-client";
    std::string tlsCert, tlsKey;
    bool behindTlsProxy = false;
    ServerLimits limits;
    FrontLimits front;
    std::string publicUrl;
    MailSettings mail;
    std::size_t dbConnections = PgStore::kDefaultConnections;
    ConsoleCommands::Options console;
    std::string metricsListen;
    std::string accessLog;
    bool checkAtStart = false;
};

// Returns 2 for options it cannot work with, 1 for a key, database or port it cannot use, and 0
// after a stop signal when Listen ended well. Exceptions from the key files or the store are not
// caught here but in RunServerCommand, which makes them 1. The checks that need no store come
// first, so that their refusals leave no new database behind.
int Serve(const ServeOptions& o, std::ostream& out, std::ostream& err) {
    const std::string& listen = o.listen;
    const std::string& tlsCert = o.tlsCert;
    const std::string& tlsKey = o.tlsKey;
    std::string host;
    int port = 0;
    if (!SplitListen(listen, host, port)) {
        err << "error: --listen wants HOST:PORT, for example 127.0.0.1:8443\n";
        return 2;
    }
    if (tlsCert.empty() != tlsKey.empty()) {
        err << "error: --tls-cert and --tls-key go together\n";
        return 2;
    }
    // The game sends its passwords and tokens in plain http only to loopback.
    if (!IsLoopback(host) && tlsCert.empty() && !o.behindTlsProxy) {
        err << "error: refusing plain http on " << listen
            << ": give --tls-cert and --tls-key, or --behind-tls-proxy when a proxy in front "
               "terminates TLS\n";
        return 2;
    }
    const std::string privateKey = ReadKeyFile(o.privateKeyFile);
    if (privateKey.size() < kMinimumSigningKeyLength) {
        err << "error: the signing key must hold at least " << kMinimumSigningKeyLength
            << " characters, as the game's does\n";
        return kServeFailed;
    }
    std::string tokenKey;
    if (o.tokenKeyFile.empty()) {
        tokenKey = citydrive::crypto::ToString(citydrive::crypto::RandomBytes(32));
        citydrive::Log().warn(
            "no --token-key-file: login tokens end when the server stops, and other servers "
            "on the same database refuse them");
    } else {
        tokenKey = ReadKeyFile(o.tokenKeyFile);
        if (tokenKey.size() < LoginTokens::kMinimumKeyBytes) {
            err << "error: the token key must hold at least 32 bytes\n";
            return kServeFailed;
        }
    }
    const std::string identityKey = o.identityKeyFile.empty() ? "" : ReadKeyFile(o.identityKeyFile);
    // ReadKeyFile throws on an empty file, so an empty key here means that the option was not
    // given.
    if (identityKey.empty()) {
        citydrive::Log().warn("no --identity-key-file: Google logins are refused");
    }

    std::string metricsHost;
    int metricsPort = 0;
    if (!o.metricsListen.empty()) {
        // A port alone listens on loopback.
        const std::string metricsListen = o.metricsListen.find(':') == std::string::npos
                                              ? "127.0.0.1:" + o.metricsListen
                                              : o.metricsListen;
        if (!SplitListen(metricsListen, metricsHost, metricsPort)) {
            err << "error: --metrics-listen wants PORT or HOST:PORT, for example 127.0.0.1:9464\n";
            return 2;
        }
    }
    // A copy, since the options are const and the limits may be lowered. The server and the start
    // line below both use it, so the line shows the limits handed to the server rather than those
    // asked for.
    FrontLimits front = o.front;
    FitToDescriptors(
        front, RaiseDescriptorLimit(),
        DescriptorsBesideConnections(o.dbFile, o.dbConnections, !o.metricsListen.empty()));
    // Skipped for a file that does not exist yet, which OpenStore creates further down, and for
    // PostgreSQL, which has no file to read here.
    if (o.checkAtStart && !IsPostgresAddress(o.dbFile) &&
        std::filesystem::is_regular_file(o.dbFile)) {
        if (const std::string problems = SqliteStore::WholeFileProblems(o.dbFile);
            !problems.empty()) {
            err << "error: " << o.dbFile << " is damaged: " << OneLine(problems).substr(0, 500)
                << "\n";
            return kServeFailed;
        }
    }
    if (PortInUse(host, port)) {
        err << "error: " << listen << " is in use: is another server running?\n";
        return kServeFailed;
    }
    // Shared with the server, so that Reopen in the signal loop acts on the very log the server
    // was given.
    auto accessLog = o.accessLog.empty() ? std::make_shared<AccessLog>()
                                         : std::make_shared<AccessLog>(o.accessLog);

    // Signals are taken by Wait below, never by a handler in a pool thread;
    // the mask is set before the front starts its threads.
    StopSignals stopSignals;
    // From here on a missing database file is created, so whatever can be refused without the
    // store is checked above.
    auto store = OpenStore(o.dbFile, o.dbConnections);
    auto context =
        std::make_shared<ServerContext>(store, privateKey, tokenKey, identityKey, o.webClientId,
                                        PasswordHasher::Cost::Interactive, ServerClock{}, o.limits);
    context->publicUrl = o.publicUrl;
    context->mail = o.mail;
    // Decided here because the default depends on --db: data/city.db puts the mails in data/mail,
    // and a bare city.db, whose parent path is empty, in mail under the working folder.
    if (context->mail.folder.empty()) {
        // A database address has no folder: mails go beside the server then.
        context->mail.folder = IsPostgresAddress(o.dbFile)
                                   ? std::filesystem::path("mail")
                                   : std::filesystem::path(o.dbFile).parent_path() / "mail";
    }
    if (!context->publicUrl.empty() && context->publicUrl.back() != '/') {
        context->publicUrl += '/';
    }
    ApiServer api(context, TlsFiles{tlsCert, tlsKey}, front, accessLog);
    // Bound in this thread before Listen runs, so that the start line can name the port: when a
    // free one was asked for, port stays 0 while bound holds the one picked.
    const int bound = api.Bind(host, port);
    const int metricsBound =
        o.metricsListen.empty() ? 0 : api.BindMetrics(metricsHost, metricsPort);
    // A level set through the environment is left alone; otherwise info is needed for the access
    // lines to show.
    if (std::getenv("CITYDRIVE_LOG_LEVEL") == nullptr) {
        citydrive::Log().set_level(spdlog::level::info);  // the access log
    }
    std::unique_ptr<ConsoleCommands::Running> console;
    if (!o.console.listen.empty()) {
        // Started before the serving thread exists, so returning here is possible: a std::thread
        // destroyed while joinable would end the process. Other exceptions go on to
        // RunServerCommand and give 1.
        try {
            console = ConsoleCommands::Start(o.console, context, TlsFiles{tlsCert, tlsKey},
                                             o.behindTlsProxy);
        } catch (const std::invalid_argument& refused) {
            err << "error: " << OneLine(refused.what()) << "\n";
            return 2;
        }
    }
    // Written in the serving thread and read here after join, which orders the two, so no atomic
    // is needed. Listen gets its own thread because this one waits for signals.
    bool failed = false;
    std::thread serving([&] { failed = !api.Listen(); });
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    const std::string start = fmt::format(
        "citydrive-server {} listening on {}://{}:{}/ database {}; body {} B, header {} B in {} "
        "fields, "
        "request {} s, idle {} s, connections {} ({} a client address), backlog {}, {} workers",
        ServerVersion(), api.IsTls() ? "https" : "http", shownHost, bound, store->Describe(),
        front.maxBodyBytes, front.maxHeaderBytes, front.maxHeaderFields, front.requestSeconds,
        front.idleSeconds, front.maxConnections, front.maxConnectionsPerAddress,
        api.front().Backlog(), front.workers);
    out << start;
    if (metricsBound != 0) {
        out << "; metrics on http://"
            << (metricsHost.find(':') != std::string::npos ? "[" + metricsHost + "]" : metricsHost)
            << ":" << metricsBound << "/metrics";
    }
    // Flushed, because the thread is about to block for as long as the server runs: a line left in
    // a buffer could reach a waiting script only at the end.
    out << std::endl;
    if (console) {
        out << "operator console on " << console->address() << std::endl;
    }
    int signal = stopSignals.Wait();
    // SIGHUP keeps the loop going, SIGINT or SIGTERM leaves it, so signal afterwards holds the one
    // that stops the server.
    for (; signal == SIGHUP; signal = stopSignals.Wait()) {
        // After a rotation moved the access log away.
        accessLog->Reopen();
        citydrive::Log().info("SIGHUP: access log reopened");
    }
    citydrive::Log().info("stopping on signal {}: answering what is in flight for up to {} s",
                          signal, front.stopSeconds);
    // The console goes first, while the server it was started beside still runs. Stop then lets
    // Listen return, and only after that can join come back; joining before Stop would block. The
    // signals stay blocked through all this, so a second SIGTERM does not cut the answers short.
    console.reset();
    api.Stop();
    serving.join();
    return failed ? kServeFailed : 0;
}

// What the admin subcommands parse into; one per run, so nothing outlives it.
struct AdminArguments {
    // Subcommands share these fields, email and id for example. They do not clash, because
    // require_subcommand(1) lets one admin command through in a run. The start and end stay text
    // until create-event runs, and ParseWhen counts them from that moment.
    std::string dbFile, email, password, note, name, description,
        start = "now", end = "+7d", subject, message, symbol, txHash, image, referral, target;
    std::int64_t points = 0, id = 0, score = 0;
    double usd = 0, rate = 0, denominator = 1e8;
    int winners = 0, decimals = 8;
    bool inactive = false, all = false;
};

using AdminWork = std::function<void(Admin&)>;
using AdminRun = std::function<void(AdminWork)>;

// careful: the callbacks run at parse time and hold these by reference, so
// each must outlive the parse.
void AddPlayerCommands(CLI::App& admin, AdminArguments& a, const AdminRun& run, std::istream& in,
                       std::ostream& out) {
    auto* grant = admin.add_subcommand("grant", "add (or, negative, remove) points of a player");
    grant->add_option("EMAIL", a.email)->required();
    grant->add_option("POINTS", a.points)->required();
    grant->add_option("--note", a.note, "label of the ledger entry");
    // The pattern of the commands below: the callback copies run, and takes the arguments and
    // streams by reference, which still means the caller's objects after this function has
    // returned. The values are read when the callback runs, after the parser has filled them in.
    // The inner lambda can capture by reference too, as the runner calls it at once.
    grant->callback([&, run] {
        run([&](Admin& admin) {
            const std::int64_t balance = admin.Grant(a.email, a.points, a.note);
            out << "balance " << balance << "\n";
        });
    });

    auto* createUser = admin.add_subcommand("create-user", "create an e-mail account");
    createUser->add_option("EMAIL", a.email)->required();
    createUser->add_option("PASSWORD", a.password)->required();
    createUser->add_option("--referral", a.referral, "referral code of the inviting player");
    createUser->callback([&, run] {
        run([&](Admin& admin) {
            const std::int64_t id = admin.CreateUser(a.email, a.password, a.referral);
            out << "user " << id << "\n";
        });
    });

    auto* setPassword = admin.add_subcommand(
        "set-password", "set a player's password, read from standard input; ends their logins");
    setPassword->add_option("EMAIL", a.email)->required();
    setPassword->callback([&, run] {
        run([&](Admin& admin) {
            // Read inside the work, so standard input is not touched until the store has been
            // found and opened. getline takes one line without its newline, and the '\r' of a
            // Windows line end is dropped; further lines are ignored. With no input the password
            // is empty, and SetPassword judges it like another.
            std::string password;
            std::getline(in, password);
            if (!password.empty() && password.back() == '\r') {
                password.pop_back();
            }
            admin.SetPassword(a.email, password);
            out << "password set; logins of " << ListingText::Field(a.email) << " ended\n";
        });
    });

    auto* revoke = admin.add_subcommand("revoke-logins", "end every login of a player");
    revoke->add_option("EMAIL", a.email)->required();
    revoke->callback([&, run] {
        run([&](Admin& admin) {
            admin.RevokeLogins(a.email);
            out << "logins of " << ListingText::Field(a.email) << " ended\n";
        });
    });

    auto* balance = admin.add_subcommand("balance", "show a player's points");
    balance->add_option("EMAIL", a.email)->required();
    balance->callback([&, run] {
        run([&](Admin& admin) {
            const std::int64_t points = admin.Balance(a.email);
            out << points << "\n";
        });
    });
}

void AddEventCommands(CLI::App& admin, AdminArguments& a, const AdminRun& run, std::ostream& out) {
    auto* event =
        admin.add_subcommand("create-event", "create an event (live while now is inside it)");
    event->add_option("NAME", a.name)->required();
    event->add_option("--description", a.description);
    event->add_option("--start", a.start, "now, +2h, -1d or 2026-01-31T12:00:00Z");
    event->add_option("--end", a.end, "as --start");
    event->add_option("--winners", a.winners, "number of winners announced");
    event->add_flag("--inactive", a.inactive, "create it switched off");
    event->callback([&, run] {
        run([&](Admin& admin) {
            // Positional, so the order must follow the fields of EventDefinition. Braces evaluate
            // from left to right, so the start reads the clock first: the defaults "now" and "+7d"
            // lie 604800000 ms apart, or slightly more. A time that cannot be read throws before
            // CreateEvent is called. The last field is whether the event is active, the opposite
            // of the flag.
            const std::int64_t id = admin.CreateEvent({a.name, a.description, ParseWhen(a.start),
                                                       ParseWhen(a.end), a.winners, !a.inactive});
            out << "event " << id << "\n";
        });
    });

    auto* winner = admin.add_subcommand("add-winner", "add a winner to an event");
    winner->add_option("EVENT_ID", a.id)->required();
    winner->add_option("EMAIL", a.email)->required();
    winner->add_option("SCORE", a.score)->required();
    winner->add_option("USD", a.usd)->required();
    winner->callback([&, run] {
        run([&](Admin& admin) {
            admin.AddWinner(a.id, a.email, a.score, a.usd);
            out << "winner " << ListingText::Field(a.email) << " added to event " << a.id << "\n";
        });
    });

    auto* notify = admin.add_subcommand("notify", "put a notification in one inbox or all");
    notify->add_option("--to", a.email, "player's e-mail");
    notify->add_flag("--all", a.all, "every player");
    notify->add_option("SUBJECT", a.subject)->required();
    notify->add_option("MESSAGE", a.message)->required();
    notify->callback([&, run] {
        run([&](Admin& admin) {
            // True when both or neither are given: --to alone compares false with false and --all
            // alone true with true, so these pass. The check matters because Notify takes an empty
            // e-mail for every player: without it, forgetting --to would write to them all.
            if (a.email.empty() != a.all) {
                throw std::invalid_argument("give either --to EMAIL or --all");
            }
            const int sent = admin.Notify(a.all ? "" : a.email, a.subject, a.message);
            out << "sent " << sent << "\n";
        });
    });
}

void AddMoneyCommands(CLI::App& admin, AdminArguments& a, const AdminRun& run, std::ostream& out) {
    auto* setRate = admin.add_subcommand("set-rate", "set a currency's dollar rate");
    setRate->add_option("SYMBOL", a.symbol)->required();
    setRate->add_option("RATE", a.rate)->required();
    setRate->callback([&, run] {
        run([&](Admin& admin) {
            admin.SetRate(a.symbol, a.rate);
            out << "rate of " << ListingText::Field(a.symbol) << " set to "
                << ListingText::Amount(a.rate, 2) << " USD\n";
        });
    });

    auto* addCurrency = admin.add_subcommand("add-currency", "offer one more currency");
    addCurrency->add_option("SYMBOL", a.symbol)->required();
    addCurrency->add_option("NAME", a.name)->required();
    addCurrency->add_option("RATE", a.rate)->required();
    addCurrency->add_option("--decimals", a.decimals);
    addCurrency->add_option("--denominator", a.denominator);
    addCurrency->add_option("--image", a.image, "address of its picture");
    addCurrency->callback([&, run] {
        run([&](Admin& admin) {
            // The order differs from the command line, where the rate comes third; here it is
            // last. The denominator and the rate are both doubles, so swapping them would compile
            // without an error.
            admin.AddCurrency(a.symbol, a.name, a.decimals, a.denominator, a.image, a.rate);
            out << "currency " << ListingText::Field(a.symbol) << " added\n";
        });
    });

    auto* enable = admin.add_subcommand("enable-currency", "offer a currency again");
    enable->add_option("SYMBOL", a.symbol)->required();
    enable->callback([&, run] {
        run([&](Admin& admin) {
            admin.SetCurrencyActive(a.symbol, true);
            out << "currency " << ListingText::Field(a.symbol) << " offered\n";
        });
    });
    auto* disable = admin.add_subcommand("disable-currency", "stop offering a currency");
    disable->add_option("SYMBOL", a.symbol)->required();
    disable->callback([&, run] {
        run([&](Admin& admin) {
            admin.SetCurrencyActive(a.symbol, false);
            out << "currency " << ListingText::Field(a.symbol) << " no longer offered\n";
        });
    });

    auto* complete = admin.add_subcommand("complete-withdrawal", "mark a withdrawal paid out");
    complete->add_option("ID", a.id)->required();
    complete->add_option("TX_HASH", a.txHash)->required();
    complete->callback([&, run] {
        run([&](Admin& admin) {
            admin.CompleteWithdrawal(a.id, a.txHash);
            out << "withdrawal " << a.id << " completed\n";
        });
    });

    auto* cancel = admin.add_subcommand("cancel-withdrawal",
                                        "cancel a pending withdrawal and refund its points");
    cancel->add_option("ID", a.id)->required();
    cancel->callback([&, run] {
        run([&](Admin& admin) {
            const std::int64_t balance = admin.CancelWithdrawal(a.id);
            out << "balance " << balance << "\n";
        });
    });

    auto* reward = admin.add_subcommand("set-referral-reward", "points a referrer receives");
    reward->add_option("POINTS", a.points)->required();
    reward->callback([&, run] {
        run([&](Admin& admin) {
            admin.SetReferralReward(a.points);
            out << "referral reward set to " << a.points << " points\n";
        });
    });
}

void AddStoreCommands(CLI::App& admin, AdminArguments& a, const AdminRun& run, std::ostream& out) {
    auto* verify = admin.add_subcommand("verify",
                                        "check every page of a database file, and recompute every "
                                        "player's balance and earned points from the ledger; "
                                        "status 1 on a difference, 2 on damage");
    verify->callback([&, run] {
        run([&](Admin& admin) {
            // Every page of the file, which the server's start leaves out.
            if (!IsPostgresAddress(a.dbFile)) {
                // Runs before the sums, as figures read from a damaged file would prove nothing.
                // It throws a plain runtime_error, so the status is 2 and not the 1 of differing
                // totals. The runner has already found and opened the store by now.
                if (const std::string problems = SqliteStore::WholeFileProblems(a.dbFile);
                    !problems.empty()) {
                    throw std::runtime_error(a.dbFile + " is damaged: " + problems.substr(0, 500));
                }
            }
            const std::int64_t players = admin.CountUsers();
            const auto differences = admin.VerifyTotals();
            if (differences.empty()) {
                out << "totals of " << players << " players match the ledger\n";
                return;
            }
            out << "ID\tEMAIL\tTOTAL\tKEPT\tLEDGER\n";
            for (const auto& d : differences) {
                out << d.userId << "\t" << ListingText::Field(d.email) << "\t" << d.total << "\t"
                    << d.kept << "\t" << d.fromLedger << "\n";
            }
            // Thrown rather than returned, since the work cannot reach the status: AdminRunner
            // catches this type and sets 1. The table has gone to out by then, and this message
            // goes to err.
            throw TotalsDiffer(std::to_string(differences.size()) +
                               " totals differ from the ledger");
        });
    });

    auto* backup =
        admin.add_subcommand("backup", "copy the database while it is served (online, consistent)");
    backup->add_option("--to", a.target, "the copy, a file that does not exist yet (created 0600)")
        ->required();
    backup->callback([&, run] {
        run([&](Admin& admin) {
            admin.Backup(a.target);
            out << "backup written: " << a.target << "\n";
        });
    });
}

// Each listing fetches its rows before it prints the header, so a failed fetch leaves out empty.
// Header and rows must keep the same number of tabs, and stored text goes through Field, since a
// raw tab in a name would shift the columns of its row.
void AddListingCommands(CLI::App& admin, const AdminRun& run, std::ostream& out) {
    using F = ListingText;
    admin.add_subcommand("list-users", "players with balance and referral code")
        ->callback([&, run] {
            run([&](Admin& admin) {
                const auto users = admin.ListUsers();
                out << "ID\tEMAIL\tBALANCE\tREFERRAL_CODE\n";
                for (const auto& u : users) {
                    out << u.id << "\t" << F::Field(u.email) << "\t" << u.balance << "\t"
                        << F::Field(u.referralCode) << "\n";
                }
            });
        });
    admin.add_subcommand("list-withdrawals", "every withdrawal with its status")
        ->callback([&, run] {
            run([&](Admin& admin) {
                const auto list = admin.ListWithdrawals();
                out << "ID\tEMAIL\tPOINTS\tAMOUNT\tADDRESS\tSTATUS\n";
                for (const auto& w : list) {
                    // Amount and symbol share one cell, parted by a space, as do the points and
                    // ORB. An amount of 0.00000023 with 8 decimals is shown just so, where the
                    // stream's own format would give 2.3e-07.
                    out << w.id << "\t" << F::Field(w.email) << "\t" << w.amountInOrb << " ORB\t"
                        << F::Amount(w.amount, w.decimals) << " " << F::Field(w.symbol) << "\t"
                        << F::Field(w.address) << "\t" << F::Field(w.status) << "\n";
                }
            });
        });
    admin.add_subcommand("list-events", "every event, newest start first")->callback([&, run] {
        run([&](Admin& admin) {
            const auto list = admin.ListEvents();
            out << "ID\tNAME\tSTART\tEND\tACTIVE\tWINNERS\n";
            for (const auto& e : list) {
                out << e.id << "\t" << F::Field(e.name) << "\t" << TimeText::Iso(e.startMs) << "\t"
                    << TimeText::Iso(e.endMs) << "\t" << (e.active ? "yes" : "no") << "\t"
                    << e.winnersAdded << " of " << e.totalWinners << "\n";
            }
        });
    });
    admin.add_subcommand("list-currencies", "every currency, offered or not")->callback([&, run] {
        run([&](Admin& admin) {
            const auto list = admin.ListCurrencies();
            out << "SYMBOL\tNAME\tUSD_RATE\tDECIMALS\tDENOMINATOR\tACTIVE\n";
            for (const auto& c : list) {
                // With 0 decimals the denominator 1e8 prints as 100000000, where the stream's own
                // format would give 1e+08.
                out << F::Field(c.symbol) << "\t" << F::Field(c.name) << "\t"
                    << F::Amount(c.rate, 2) << "\t" << c.decimals << "\t"
                    << F::Amount(c.denominator, 0) << "\t" << (c.active ? "yes" : "no") << "\n";
            }
        });
    });
}

void AddAdminCommands(CLI::App& admin, AdminArguments& a, const AdminRun& run, std::istream& in,
                      std::ostream& out) {
    // Not marked as required, because the copy command takes --from and --to instead; AdminRunner
    // checks for a missing --db itself.
    admin.add_option("--db", a.dbFile,
                     "the store: an existing database file (init creates one) or a "
                     "postgresql://USER@HOST:PORT/DB address");
    admin.require_subcommand(1);
    AddPlayerCommands(admin, a, run, in, out);
    AddEventCommands(admin, a, run, out);
    AddMoneyCommands(admin, a, run, out);
    AddStoreCommands(admin, a, run, out);
    AddListingCommands(admin, run, out);
}

// Each option writes straight into a field of l, and capture_default_str copies the field's
// present value into the help. So the defaults live in ServerLimits alone: changing one there
// changes the help too, and l must hold its defaults before this is called.
void AddLimitOptions(CLI::App& serve, ServerLimits& l) {
    serve
        .add_option("--daily-points", l.dailyPoints,
                    "level points credited to a player in any 24 hours")
        ->capture_default_str();
    serve
        .add_option(
            "--replay-window-days", l.replayWindowDays,
            "signed bodies older than this are refused; signatures are kept 12 hours longer")
        ->capture_default_str();
    serve
        .add_option("--referral-rewards-per-day", l.referralRewardsPerDay,
                    "referral rewards paid to one referrer per UTC day")
        ->capture_default_str();
    serve
        .add_option("--referral-rewards-per-referrer", l.referralRewardsPerReferrer,
                    "referral rewards paid to one referrer in all")
        ->capture_default_str();
    serve
        .add_option("--follow-ups-per-withdrawal", l.followUpsPerWithdrawal,
                    "score posts of 0 points credited for each withdrawal, and as many again once")
        ->capture_default_str();
    serve
        .add_option("--taken-email-answers-per-address", l.takenEmailAnswersPerAddressPerHour,
                    "registrations of a taken e-mail answered as such to one address per hour")
        ->capture_default_str();
    serve
        .add_option("--registrations-per-address", l.registrationsPerAddressPerHour,
                    "registrations from one client address per hour")
        ->capture_default_str();
    serve
        .add_option("--login-failures-per-account", l.loginFailuresPerAccount,
                    "failed logins of an account before each further one makes it wait")
        ->capture_default_str();
    serve
        .add_option("--login-failures-per-address", l.loginFailuresPerAddress,
                    "failed logins from a client address before each further one makes it wait")
        ->capture_default_str();
    serve
        .add_option("--login-backoff-seconds", l.loginBackoffSeconds,
                    "first wait after too many failures; doubles with each further one")
        ->capture_default_str();
    serve.add_option("--login-backoff-max-seconds", l.loginBackoffMaxSeconds, "longest wait")
        ->capture_default_str();
    serve
        .add_option("--password-hashes", l.concurrentPasswordHashes,
                    "password hashes running at once (64 MiB each)")
        ->capture_default_str();
    serve
        .add_option("--password-hashes-per-address", l.concurrentPasswordHashesPerAddress,
                    "of those, the most one client address holds at once")
        ->capture_default_str();
    serve
        .add_option("--password-hash-wait-seconds", l.passwordHashWaitSeconds,
                    "how long a login waits for a hash before it is answered busy")
        ->capture_default_str();
    serve
        .add_option("--resets-per-email", l.resetsPerEmailPerHour,
                    "password resets per e-mail per hour")
        ->capture_default_str();
    serve
        .add_option("--resets-per-address", l.resetsPerAddressPerHour,
                    "password resets from one client address per hour")
        ->capture_default_str();
}

// Works as AddLimitOptions does. These are the limits asked for: Serve may lower maxConnections
// and maxRefusedInFlight afterwards to fit the descriptors, and the second has no option here.
void AddFrontOptions(CLI::App& serve, FrontLimits& f) {
    serve.add_option("--max-body-bytes", f.maxBodyBytes, "request body, chunked or not")
        ->capture_default_str();
    serve.add_option("--max-header-bytes", f.maxHeaderBytes, "request line and header fields")
        ->capture_default_str();
    serve.add_option("--max-header-fields", f.maxHeaderFields, "header fields of a request")
        ->capture_default_str();
    serve
        .add_option("--request-seconds", f.requestSeconds,
                    "time to receive a request from its first byte (and the TLS handshake)")
        ->capture_default_str();
    serve
        .add_option("--idle-seconds", f.idleSeconds,
                    "a kept-alive connection waiting for its next request")
        ->capture_default_str();
    serve.add_option("--max-connections", f.maxConnections, "open connections in all")
        ->capture_default_str();
    serve
        .add_option("--max-connections-per-address", f.maxConnectionsPerAddress,
                    "open connections from one client address")
        ->capture_default_str();
    serve.add_option("--stop-seconds", f.stopSeconds, "on SIGTERM, time for the answers in flight")
        ->capture_default_str();
    serve.add_option("--workers", f.workers, "threads running the handlers")->capture_default_str();
    serve.add_option("--io-threads", f.ioThreads, "threads moving the bytes")
        ->capture_default_str();
    serve
        .add_option("--handshake-threads", f.handshakeThreads,
                    "threads running TLS handshakes beside the I/O threads (0: on them)")
        ->capture_default_str();
}

// The filter that accepts everything makes CLI11 return the registered subcommands; without a
// filter it returns those parsed, and this is called before the parse.
std::vector<std::string> NamesOf(CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        names.push_back(command->get_name());
    }
    return names;
}

// A first word, or the word after `admin` and its --db, that names no
// command: the line that names it and the nearest command, rather than "a
// subcommand is required".
std::optional<std::string> MistypedCommand(CLI::App& app, CLI::App& admin, int argc,
                                           const char* const* argv) {
    if (argc < 2 || argv[1][0] == '-') {
        return std::nullopt;
    }
    const std::string word = argv[1];
    const auto commands = NamesOf(app);
    if (std::find(commands.begin(), commands.end(), word) == commands.end()) {
        return UnknownCommandLine("error", word, commands);
    }
    if (word != admin.get_name()) {
        return std::nullopt;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Jumps over the value, which would otherwise be taken for the command: in "admin --db
        // city.db grnat" the word looked up is grnat. The form --db=city.db starts with a dash and
        // is passed over as one word.
        if (arg == "--db") {
            ++i;  // its value
        } else if (!arg.starts_with('-')) {
            const auto adminCommands = NamesOf(admin);
            if (std::find(adminCommands.begin(), adminCommands.end(), arg) == adminCommands.end()) {
                return UnknownCommandLine("error: admin", arg, adminCommands);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Registers options and sets no callback itself: the caller asks the returned command whether it
// was parsed and then calls Serve, so the server does not run inside the parser. The pointer
// belongs to app.
CLI::App* AddServeCommand(CLI::App& app, ServeOptions& o) {
    auto* serve = app.add_subcommand("serve", "answer the game's calls");
    serve->add_option("--listen", o.listen, "HOST:PORT; PORT 0 picks a free port")
        ->capture_default_str();
    serve
        ->add_option("--db", o.dbFile,
                     "database file (created when missing), or postgresql://USER@HOST:PORT/DB, "
                     "which several servers may share")
        ->required();
    serve
        ->add_option("--private-key-file", o.privateKeyFile,
                     "key shared with the game for signed bodies")
        ->required();
    serve
        ->add_option("--db-connections", o.dbConnections,
                     "PostgreSQL connections this server keeps open at most")
        ->check(CLI::Range(1, 10000))
        ->capture_default_str();
    // Optional, unlike the signing key: Serve makes a random key when none is named. The length is
    // checked there too, since the parser sees just the file name.
    serve->add_option("--token-key-file", o.tokenKeyFile, "login-token key, at least 32 bytes");
    serve->add_option("--identity-key-file", o.identityKeyFile,
                      "key of the development sign-in service");
    serve->add_option("--web-client-id", o.webClientId, "audience of Google ID tokens")
        ->capture_default_str();
    serve->add_option("--tls-cert", o.tlsCert, "certificate file (PEM)");
    serve->add_option("--tls-key", o.tlsKey, "private key file of the certificate (PEM)");
    serve->add_flag("--behind-tls-proxy", o.behindTlsProxy,
                    "allow plain http beyond loopback: a proxy in front terminates TLS");
    serve->add_option("--public-url", o.publicUrl,
                      "address players reach this server at, for the links in reset mails "
                      "(default: the listening address)");
    serve->add_option("--smtp-url", o.mail.smtpUrl,
                      "mail relay for reset mails, smtp://HOST:PORT or smtps://HOST:PORT "
                      "(default: none, mails are written into --mail-dir)");
    serve->add_option("--mail-from", o.mail.from, "sender of the reset mails")
        ->capture_default_str();
    serve->add_option("--mail-dir", o.mail.folder,
                      "folder for reset mails when no relay is set (default: mail/ beside --db; "
                      "for a postgresql:// --db, mail/ in the working folder)");
    serve->add_option("--metrics-listen", o.metricsListen,
                      "serve GET /metrics (Prometheus text) on PORT (loopback) or HOST:PORT; "
                      "default: no metrics listener");
    serve->add_option("--access-log", o.accessLog,
                      "append the access lines to this file (reopened on SIGHUP); default: "
                      "the log on stderr at level info");
    serve->add_flag("--check-at-start", o.checkAtStart,
                    "read the whole database file for damage before serving (about 3 s a GB; "
                    "admin verify does the same)");
    AddLimitOptions(*serve, o.limits);
    AddFrontOptions(*serve, o.front);
    ConsoleCommands::AddServeOptions(*serve, o.console);
    return serve;
}

// Runs an admin command's work on the store named by --db; a failure is
// written to `err` and sets `status`.
AdminRun AdminRunner(const std::string& dbFile, int& status, std::ostream& err) {
    // dbFile is still empty when this is made, so holding the reference is what matters: it is
    // read when a command runs, after --db has been parsed. Exceptions from the work end here,
    // because RunServerCommand catches just the parser's own errors around the parse. The status
    // keeps its 0 when the work returns.
    return [&dbFile, &status, &err](const AdminWork& work) {
        try {
            if (dbFile.empty()) {
                throw std::invalid_argument("--db is required");
            }
            // careful: opening a missing file would create an empty database
            // and every command on it would seem to work.
            if (!StoreExists(dbFile)) {
                throw std::invalid_argument("no database at " + PgConnection::Redacted(dbFile) +
                                            " (citydrive-server init --db FILE creates one)");
            }
            // One store and one Admin for each command. The runner sets no push sender, and Admin
            // has none by default, so notify and complete-withdrawal push nothing from here.
            Admin operations(OpenStore(dbFile), PasswordHasher::Cost::Interactive, ServerClock{});
            work(operations);
        } catch (const TotalsDiffer& error) {
            // This handler must stay ahead of the one for std::exception, from which TotalsDiffer
            // derives; behind it, differing totals would give 2 in place of 1.
            err << "error: " << error.what() << "\n";
            status = kTotalsDiffer;
        } catch (const std::exception& error) {
            err << "error: " << OneLine(error.what()) << "\n";
            status = kUsageOrFailure;
        }
    };
}

// `from`, `to` and `status` must outlive the parse.
void AddCopyCommand(CLI::App& admin, std::string& from, std::string& to, int& status,
                    std::ostream& out, std::ostream& err) {
    // Registered without the runner, as it works on two databases and needs no --db. So it has a
    // try of its own and sets the shared status itself.
    auto* copy = admin.add_subcommand(
        "copy",
        "move an SQLite database into an empty PostgreSQL database, ids kept, totals checked");
    copy->add_option("--from", from, "the SQLite database file")->required();
    copy->add_option("--to", to, "postgresql://USER@HOST:PORT/DB")->required();
    copy->callback([&from, &to, &status, &out, &err] {
        try {
            if (!std::filesystem::is_regular_file(from)) {
                throw std::invalid_argument("no database at " + from);
            }
            if (!IsPostgresAddress(to)) {
                throw std::invalid_argument("--to wants a postgresql:// address");
            }
            const auto report = PgCopyFromSqlite::Run(from, to);
            for (const auto& [table, rows] : report.rows) {
                out << table << "\t" << rows << "\n";
            }
            out << "copied into " << PgConnection::Redacted(to) << "; totals of " << report.players
                << " players match the ledger\n";
        } catch (const std::exception& error) {
            err << "error: " << OneLine(error.what()) << "\n";
            status = kUsageOrFailure;
        }
    });
}

// 0 when `db` was created.
int InitStore(const std::string& db, std::ostream& out, std::ostream& err) {
    try {
        // Two questions: the first finds whatever lies at that path, a folder too, and the second
        // also covers a PostgreSQL address, which names no file. What exists is refused with
        // status 2 and not opened.
        if (std::filesystem::exists(db) || StoreExists(db)) {
            throw std::invalid_argument(PgConnection::Redacted(db) + " exists already");
        }
        // Opening is what creates the database. The returned store is not kept, as nothing more is
        // to be done with it here.
        OpenStore(db);
        out << "database created: " << PgConnection::Redacted(db) << "\n";
        return 0;
    } catch (const std::exception& error) {
        err << "error: " << OneLine(error.what()) << "\n";
        return kUsageOrFailure;
    }
}

}  // namespace

// The order matters: register, look for a slip, parse, then act. An admin command has already run
// when parse returns, while init and serve are started from here. The objects that the options
// write into are locals of this function, so they outlive the parse.
int RunServerCommand(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                     std::ostream& err) {
    CLI::App app{"citydrive-server: the reference reward backend"};
    app.set_version_flag("--version", std::string("citydrive-server ") + ServerVersion());
    app.require_subcommand(1);

    ServeOptions serveOptions;
    auto* serve = AddServeCommand(app, serveOptions);

    std::string initDb;
    auto* init =
        app.add_subcommand("init", "create an empty database for the admin commands and serve");
    init->add_option("--db", initDb,
                     "database file to create, or the postgresql:// address of an empty database "
                     "to set up")
        ->required();

    auto* admin = app.add_subcommand("admin", "prepare data on an existing database");
    AdminArguments adminArguments;
    int status = 0;
    const AdminRun run = AdminRunner(adminArguments.dbFile, status, err);
    AddAdminCommands(*admin, adminArguments, run, in, out);
    ConsoleCommands::AddOperatorCommands(*admin, run, in, out);
    std::string copyFrom, copyTo;
    AddCopyCommand(*admin, copyFrom, copyTo, status, out, err);

    // The commands must be registered by now, or a correct word would be reported as unknown.
    if (const auto slip = MistypedCommand(app, *admin, argc, argv)) {
        err << *slip << "\n";
        return kUsageOrFailure;
    }
    try {
        // Runs the admin callback too; a failure of its work arrives in status, not as an
        // exception.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version by throwing as well. Their exit code is 0, and exit
        // prints the text to out.
        if (error.get_exit_code() == 0) {
            return app.exit(error, out, err);  // --help, --version
        }
        err << "error: " << OneLine(error.what()) << "\n";
        return kUsageOrFailure;
    }
    if (init->parsed()) {
        if (const int failed = InitStore(initDb, out, err); failed != 0) {
            return failed;
        }
    }
    if (serve->parsed()) {
        // Catches what Serve lets through, such as an unreadable key file: status 1, where the
        // parser's errors give 2.
        try {
            return Serve(serveOptions, out, err);
        } catch (const std::exception& error) {
            err << "error: " << OneLine(error.what()) << "\n";
            return kServeFailed;
        }
    }
    // 0 unless an admin command set it: 1 for differing totals, 2 for another failure.
    return status;
}

}  // namespace citydrive::server
