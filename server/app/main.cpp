#include <CLI/CLI.hpp>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "Admin.h"
#include "ApiServer.h"
#include "Database.h"
#include "LoginTokens.h"
#include "ServerContext.h"
#include "TimeText.h"
#include "platform/base/Crypto.h"
#include "platform/base/Log.h"

using namespace citydrive::server;

namespace {

// A key file holds the key as text; a trailing newline from an editor is not part of it.
std::string ReadKeyFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string key = text.str();
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) {
        key.pop_back();
    }
    if (key.empty()) {
        throw std::runtime_error(path + " is empty");
    }
    return key;
}

bool SplitListen(const std::string& listen, std::string& host, int& port) {
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    host = listen.substr(0, colon);
    try {
        std::size_t used = 0;
        port = std::stoi(listen.substr(colon + 1), &used);
        return used == listen.size() - colon - 1 && port >= 0 && port <= 65535;
    } catch (const std::exception&) {
        return false;
    }
}

// "now", "+2h", "-1d", "+30m" or an ISO date.
std::int64_t ParseWhen(const std::string& text) {
    const std::int64_t now = ToMillis(std::chrono::system_clock::now());
    if (text == "now") {
        return now;
    }
    if (text.size() >= 3 && (text[0] == '+' || text[0] == '-')) {
        const std::int64_t count = std::stoll(text.substr(1, text.size() - 2));
        const char unit = text.back();
        const std::int64_t scale = unit == 'd' ? 86400000 : unit == 'h' ? 3600000 : unit == 'm' ? 60000 : 0;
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

int Serve(const std::string& listen, const std::string& dbFile, const std::string& privateKeyFile,
          const std::string& tokenKeyFile, const std::string& identityKeyFile,
          const std::string& webClientId, const std::string& tlsCert, const std::string& tlsKey) {
    std::string host;
    int port = 0;
    if (!SplitListen(listen, host, port)) {
        std::cerr << "--listen wants HOST:PORT, for example 127.0.0.1:8443\n";
        return 2;
    }
    if (tlsCert.empty() != tlsKey.empty()) {
        std::cerr << "--tls-cert and --tls-key go together\n";
        return 2;
    }
    const std::string privateKey = ReadKeyFile(privateKeyFile);
    std::string tokenKey;
    if (tokenKeyFile.empty()) {
        tokenKey = citydrive::crypto::ToString(citydrive::crypto::RandomBytes(32));
        citydrive::Log().warn("no --token-key-file: login tokens end when the server stops");
    } else {
        tokenKey = ReadKeyFile(tokenKeyFile);
        if (tokenKey.size() < LoginTokens::kMinimumKeyBytes) {
            std::cerr << "the token key must hold at least 32 bytes\n";
            return 2;
        }
    }
    const std::string identityKey = identityKeyFile.empty() ? "" : ReadKeyFile(identityKeyFile);
    if (identityKey.empty()) {
        citydrive::Log().warn("no --identity-key-file: Google logins are refused");
    }

    // Signals are taken by sigwait below, never by a handler in a pool thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto database = std::make_shared<Database>(dbFile);
    auto context = std::make_shared<ServerContext>(database, privateKey, tokenKey, identityKey,
                                                   webClientId, PasswordHasher::Cost::Interactive,
                                                   ServerClock{});
    ApiServer api(context, TlsFiles{tlsCert, tlsKey});
    const int bound = api.Bind(host, port);
    if (bound <= 0) {
        std::cerr << "cannot listen on " << listen << "\n";
        return 1;
    }
    bool failed = false;
    std::thread serving([&] { failed = !api.Listen(); });
    std::cout << "citydrive-server listening on " << (api.IsTls() ? "https" : "http") << "://"
              << host << ":" << bound << "/" << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    citydrive::Log().info("stopping on signal {}", signal);
    api.Stop();
    serving.join();
    return failed ? 1 : 0;
}

void AddAdminCommands(CLI::App& admin, std::string& dbFile, std::function<void(std::function<void(Admin&)>)>& run) {
    admin.add_option("--db", dbFile, "database file")->required();
    admin.require_subcommand(1);

    auto* grant = admin.add_subcommand("grant", "add (or, negative, remove) points of a player");
    static std::string email, password, note, name, description, start = "now", end = "+7d",
                       subject, message, symbol, txHash, image, referral;
    static std::int64_t points = 0, id = 0, score = 0;
    static double usd = 0, rate = 0, denominator = 1e8;
    static int winners = 0, decimals = 8;
    static bool inactive = false, all = false;
    grant->add_option("EMAIL", email)->required();
    grant->add_option("POINTS", points)->required();
    grant->add_option("--note", note, "label of the ledger entry");
    grant->callback([&] {
        run([](Admin& a) { std::cout << "balance " << a.Grant(email, points, note) << "\n"; });
    });

    auto* createUser = admin.add_subcommand("create-user", "create an e-mail account");
    createUser->add_option("EMAIL", email)->required();
    createUser->add_option("PASSWORD", password)->required();
    createUser->add_option("--referral", referral, "referral code of the inviting player");
    createUser->callback([&] {
        run([](Admin& a) { std::cout << "user " << a.CreateUser(email, password, referral) << "\n"; });
    });

    auto* balance = admin.add_subcommand("balance", "show a player's points");
    balance->add_option("EMAIL", email)->required();
    balance->callback([&] { run([](Admin& a) { std::cout << a.Balance(email) << "\n"; }); });

    auto* event = admin.add_subcommand("create-event", "create an event (live while now is inside it)");
    event->add_option("NAME", name)->required();
    event->add_option("--description", description);
    event->add_option("--start", start, "now, +2h, -1d or 2026-01-31T12:00:00Z");
    event->add_option("--end", end, "as --start");
    event->add_option("--winners", winners, "number of winners announced");
    event->add_flag("--inactive", inactive, "create it switched off");
    event->callback([&] {
        run([](Admin& a) {
            std::cout << "event "
                      << a.CreateEvent({name, description, ParseWhen(start), ParseWhen(end), winners,
                                        !inactive})
                      << "\n";
        });
    });

    auto* winner = admin.add_subcommand("add-winner", "add a winner to an event");
    winner->add_option("EVENT_ID", id)->required();
    winner->add_option("EMAIL", email)->required();
    winner->add_option("SCORE", score)->required();
    winner->add_option("USD", usd)->required();
    winner->callback([&] { run([](Admin& a) { a.AddWinner(id, email, score, usd); }); });

    auto* notify = admin.add_subcommand("notify", "put a notification in one inbox or all");
    notify->add_option("--to", email, "player's e-mail");
    notify->add_flag("--all", all, "every player");
    notify->add_option("SUBJECT", subject)->required();
    notify->add_option("MESSAGE", message)->required();
    notify->callback([&] {
        run([](Admin& a) {
            if (email.empty() != all) {
                throw std::invalid_argument("give either --to EMAIL or --all");
            }
            std::cout << "sent " << a.Notify(all ? "" : email, subject, message) << "\n";
        });
    });

    auto* setRate = admin.add_subcommand("set-rate", "set a currency's dollar rate");
    setRate->add_option("SYMBOL", symbol)->required();
    setRate->add_option("RATE", rate)->required();
    setRate->callback([&] { run([](Admin& a) { a.SetRate(symbol, rate); }); });

    auto* addCurrency = admin.add_subcommand("add-currency", "offer one more currency");
    addCurrency->add_option("SYMBOL", symbol)->required();
    addCurrency->add_option("NAME", name)->required();
    addCurrency->add_option("RATE", rate)->required();
    addCurrency->add_option("--decimals", decimals);
    addCurrency->add_option("--denominator", denominator);
    addCurrency->add_option("--image", image, "address of its picture");
    addCurrency->callback(
        [&] { run([](Admin& a) { a.AddCurrency(symbol, name, decimals, denominator, image, rate); }); });

    auto* enable = admin.add_subcommand("enable-currency", "offer a currency again");
    enable->add_option("SYMBOL", symbol)->required();
    enable->callback([&] { run([](Admin& a) { a.SetCurrencyActive(symbol, true); }); });
    auto* disable = admin.add_subcommand("disable-currency", "stop offering a currency");
    disable->add_option("SYMBOL", symbol)->required();
    disable->callback([&] { run([](Admin& a) { a.SetCurrencyActive(symbol, false); }); });

    auto* complete = admin.add_subcommand("complete-withdrawal", "mark a withdrawal paid out");
    complete->add_option("ID", id)->required();
    complete->add_option("TX_HASH", txHash)->required();
    complete->callback([&] { run([](Admin& a) { a.CompleteWithdrawal(id, txHash); }); });

    auto* reward = admin.add_subcommand("set-referral-reward", "points a referrer receives");
    reward->add_option("POINTS", points)->required();
    reward->callback([&] { run([](Admin& a) { a.SetReferralReward(points); }); });

    admin.add_subcommand("list-users", "players with balance and referral code")->callback([&] {
        run([](Admin& a) {
            for (const auto& u : a.ListUsers()) {
                std::cout << u.id << "\t" << u.email << "\t" << u.balance << "\t" << u.referralCode
                          << "\n";
            }
        });
    });
    admin.add_subcommand("list-withdrawals", "every withdrawal with its status")->callback([&] {
        run([](Admin& a) {
            for (const auto& w : a.ListWithdrawals()) {
                std::cout << w.id << "\t" << w.email << "\t" << w.amountInOrb << " ORB\t" << w.amount
                          << " " << w.symbol << "\t" << w.address << "\t" << w.status << "\n";
            }
        });
    });
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"citydrive-server: the reference reward backend"};
    app.require_subcommand(1);

    auto* serve = app.add_subcommand("serve", "answer the game's calls");
    std::string listen = "127.0.0.1:8443", dbFile, privateKeyFile, tokenKeyFile, identityKeyFile,
                webClientId = "citydrive-dev-client", tlsCert, tlsKey;
    serve->add_option("--listen", listen, "HOST:PORT; PORT 0 picks a free port")->capture_default_str();
    serve->add_option("--db", dbFile, "database file (created when missing)")->required();
    serve->add_option("--private-key-file", privateKeyFile, "key shared with the game for signed bodies")
        ->required();
    serve->add_option("--token-key-file", tokenKeyFile, "login-token key, at least 32 bytes");
    serve->add_option("--identity-key-file", identityKeyFile, "key of the development sign-in service");
    serve->add_option("--web-client-id", webClientId, "audience of Google ID tokens")->capture_default_str();
    serve->add_option("--tls-cert", tlsCert, "certificate file (PEM)");
    serve->add_option("--tls-key", tlsKey, "private key file of the certificate (PEM)");

    auto* admin = app.add_subcommand("admin", "prepare data on the database");
    std::string adminDb;
    int status = 0;
    std::function<void(std::function<void(Admin&)>)> run = [&](std::function<void(Admin&)> work) {
        try {
            Admin operations(std::make_shared<Database>(adminDb), PasswordHasher::Cost::Interactive,
                             ServerClock{});
            work(operations);
        } catch (const std::exception& error) {
            std::cerr << "error: " << error.what() << "\n";
            status = 1;
        }
    };
    AddAdminCommands(*admin, adminDb, run);

    CLI11_PARSE(app, argc, argv);
    if (serve->parsed()) {
        try {
            return Serve(listen, dbFile, privateKeyFile, tokenKeyFile, identityKeyFile, webClientId,
                         tlsCert, tlsKey);
        } catch (const std::exception& error) {
            std::cerr << "error: " << error.what() << "\n";
            return 1;
        }
    }
    return status;
}
