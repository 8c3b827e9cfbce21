/*
 * Adds the operator console to the server's command line and starts it. The admin subcommands
 * create and revoke operators and list the audit trail, each through a `run` function that
 * supplies the Admin to work on. The serve options fill an Options value, which Start turns into a
 * bound server with its own thread. Start checks the address before it builds anything, and the
 * Running it returns keeps the console alive until it is destroyed.
 */
#include "ConsoleCommands.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>

#include "admin/Admin.h"
#include "admin/ListingText.h"
#include "platform/base/Log.h"
#include "rules/TimeText.h"
#include "service/Metrics.h"

namespace citydrive::server {

namespace {

// The operator an admin command acts as, on the trail.
constexpr const char* kCommandLine = "(admin command)";

// Tells on the trail which system user ran the command, by real user id: user 1000 gives "command
// line, uid 1000".
std::string CommandLineOrigin() { return "command line, uid " + std::to_string(::getuid()); }

bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// HOST:PORT, [IPV6]:PORT, or PORT alone for loopback.
void SplitAddress(const std::string& listen, std::string& host, int& port) {
    // The last colon splits the port off, so the colons inside a bracketed IPv6 address stay with
    // the host: "[::1]:8444" gives "[::1]" and "8444", and the brackets are dropped below. With no
    // colon the whole text is the port and the host stays 127.0.0.1. "::1:8444" is refused,
    // because without brackets it is unclear where the address ends.
    const auto colon = listen.rfind(':');
    std::string portText = listen;
    host = "127.0.0.1";
    if (colon != std::string::npos) {
        host = listen.substr(0, colon);
        portText = listen.substr(colon + 1);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        } else if (host.empty() || host.find(':') != std::string::npos) {
            throw std::invalid_argument(
                "--console-listen wants HOST:PORT, for example "
                "127.0.0.1:8444");
        }
    }
    try {
        std::size_t used = 0;
        // stoi stops at the first character that is no digit, so `used` must cover the whole text:
        // "8444x" uses 4 of 5 characters and is refused. Empty or overflowing text makes it throw,
        // and the catch leads to the same message. Port 0 is accepted and leaves the choice to the
        // system.
        port = std::stoi(portText, &used);
        if (used == portText.size() && port >= 0 && port <= 65535) {
            return;
        }
    } catch (const std::exception&) {
    }
    throw std::invalid_argument("--console-listen wants HOST:PORT, for example 127.0.0.1:8444");
}

}  // namespace

void ConsoleCommands::AddOperatorCommands(
    CLI::App& admin, const std::function<void(std::function<void(Admin&)>)>& run, std::istream& in,
    std::ostream& out) {
    // Parsed values live as long as the command line they belong to.
    auto email = std::make_shared<std::string>();
    // The callbacks run when the command line is parsed, after this function has returned. They
    // share ownership of the parsed values and copy `run`, but hold `in` and `out` by reference,
    // so both streams must outlive the parsing.
    auto create =
        admin.add_subcommand("create-operator",
                             "an operator account of the console; the password is read from "
                             "standard input");
    create->add_option("EMAIL", *email)->required();
    create->callback([email, run, &in, &out] {
        run([&](Admin& admin) {
            std::string password;
            std::getline(in, password);
            // getline removes the line feed but not a carriage return before it. Without this
            // step, input with Windows line ends would make the '\r' part of the password.
            if (!password.empty() && password.back() == '\r') {
                password.pop_back();
            }
            OperatorAccounts(admin.store(), PasswordHasher::Cost::Interactive, ServerClock{})
                .Create(*email, password, kCommandLine, CommandLineOrigin());
            out << "operator " << ListingText::Field(OperatorAccounts::Normalized(*email))
                << " created\n";
        });
    });

    auto revoke = admin.add_subcommand("revoke-operator",
                                       "end an operator's account and every session of it");
    // Shares the string with create-operator, as each of the two commands fills it from its own
    // EMAIL argument.
    revoke->add_option("EMAIL", *email)->required();
    revoke->callback([email, run, &out] {
        run([&](Admin& admin) {
            OperatorAccounts(admin.store(), PasswordHasher::Cost::Interactive, ServerClock{})
                .Revoke(*email, kCommandLine, CommandLineOrigin());
            out << "operator " << ListingText::Field(OperatorAccounts::Normalized(*email))
                << " revoked; their sessions ended\n";
        });
    });

    // The defaults have to be in place before capture_default_str is called, because it copies the
    // current values into the help text.
    auto limit = std::make_shared<std::int64_t>(100);
    auto offset = std::make_shared<std::int64_t>(0);
    auto audit = admin.add_subcommand("list-audit", "the console's audit trail, newest first");
    audit->add_option("--limit", *limit, "rows shown")->capture_default_str();
    audit->add_option("--offset", *offset, "newest rows skipped")->capture_default_str();
    audit->callback([limit, offset, run, &out] {
        run([&](Admin& admin) {
            // The offset counts from the newest row: a limit of 100 with an offset of 100 shows
            // the 101st to the 200th newest.
            const auto trail = admin.store()->Read(
                [&](StoreReads& store) { return store.AuditTrail(*limit, *offset); });
            out << "ID\tTIME\tOPERATOR\tACTION\tDETAIL\tFROM\n";
            for (const AuditRow& row : trail) {
                out << row.id << "\t" << TimeText::Iso(row.createdAtMs) << "\t"
                    << ListingText::Field(row.operatorEmail) << "\t"
                    << ListingText::Field(row.action) << "\t" << ListingText::Field(row.detail)
                    << "\t" << ListingText::Field(row.clientAddress) << "\n";
            }
        });
    });
}

// The options write straight into `options`, which must therefore live until parsing is done. If
// --console-listen is not given, `listen` keeps its initial value; Start throws on an empty one,
// so it is to be called only when a console is wanted.
void ConsoleCommands::AddServeOptions(CLI::App& serve, Options& options) {
    serve.add_option("--console-listen", options.listen,
                     "serve the operator console on HOST:PORT (PORT alone: on loopback); "
                     "beyond loopback only with TLS or --behind-tls-proxy (default: no console)");
    serve
        .add_option("--console-idle-minutes", options.sessions.idleMinutes,
                    "a console session ends after this long without a request")
        ->capture_default_str();
    serve
        .add_option("--console-session-hours", options.sessions.absoluteHours,
                    "a console session ends this long after its login, whatever happens")
        ->capture_default_str();
}

ConsoleCommands::Running::Running(std::unique_ptr<ConsoleServer> server, std::string address)
    : server_(std::move(server)), address_(std::move(address)) {
    // The thread starts in the body, when server_ and address_ are already set. It uses `this`, so
    // the object must stay where it is. If Listen returns false, that is logged and the rest of
    // the process goes on.
    thread_ = std::thread([this] {
        if (!server_->Listen()) {
            Log().error("the console stopped serving");
        }
    });
}

// Stop has to come first, since join waits until Listen returns. Without the join, destroying a
// running std::thread would end the process.
ConsoleCommands::Running::~Running() {
    server_->Stop();
    thread_.join();
}

std::unique_ptr<ConsoleCommands::Running> ConsoleCommands::Start(
    const Options& options, std::shared_ptr<const ServerContext> context, const TlsFiles& tls,
    bool behindTlsProxy) {
    std::string host;
    int port = 0;
    SplitAddress(options.listen, host, port);
    const bool tlsHere = !tls.certificate.empty();
    // An operator's password and session cookie cross this connection.
    if (!IsLoopback(host) && !tlsHere && !behindTlsProxy) {
        throw std::invalid_argument("refusing a plain-http console on " + options.listen +
                                    ": give --tls-cert and --tls-key, or --behind-tls-proxy when "
                                    "a proxy in front terminates TLS");
    }
    ConsoleSettings settings;
    settings.sessions = options.sessions;
    // Browsers return a secure cookie over https, so it is set when TLS ends here or at the proxy.
    // On plain http the flag stays off, or the session could be lost after login.
    settings.secureCookies = tlsHere || behindTlsProxy;
    // The few series an operator looks at first; the scrape has them all.
    settings.metricFigures = [metrics = context->metrics] {
        // The sums are doubles, and std::to_string would show 3 as "3.000000"; rounding first
        // gives "3". They are read each time the function is called, so the figures are current.
        const auto whole = [](double value) { return std::to_string(std::llround(value)); };
        return std::vector<std::pair<std::string, std::string>>{
            {"requests answered", whole(metrics->Sum(Metrics::kRequests))},
            {"connections open", whole(metrics->Sum(Metrics::kConnectionsOpen))},
            {"connections refused", whole(metrics->Sum(Metrics::kConnectionsRefused))},
            {"logins refused", whole(metrics->Sum(Metrics::kLoginsRefused))},
            {"requests rate-limited", whole(metrics->Sum(Metrics::kRateLimited))},
            {"store errors", whole(metrics->Sum(Metrics::kStoreErrors))},
            {"store commits", whole(metrics->Sum(Metrics::kCommits))},
        };
    };
    // `context` is moved away here, which is why the metrics had to be captured before this line.
    auto server = std::make_unique<ConsoleServer>(std::move(context), settings, tls);
    // Returns the port in use, which differs from the one asked for when that was 0. The address
    // shown is built from it.
    const int bound = server->Bind(host, port);
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::make_unique<Running>(std::move(server), std::string(tlsHere ? "https" : "http") +
                                                            "://" + shownHost + ":" +
                                                            std::to_string(bound) + "/");
}

}  // namespace citydrive::server
