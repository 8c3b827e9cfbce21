// A bounded load against the backend's front: N keep-alive clients read
// their total in a loop, first alone, then while I idle connections and M
// slow senders (a header byte a second) are open. It reports what the
// normal clients see: answers, failures and latency percentiles.
//
//   bench_load [--target HOST:PORT] [--clients N] [--idle I] [--slow M] [--seconds S]
//
// Without --target it starts the backend in this process, with its default
// front limits except the per-address one (every connection here comes from
// loopback).
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "service/EmbeddedServer.h"

namespace {

using Clock = std::chrono::steady_clock;

int Connect(const std::string& host, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // A send or receive that stalls for 30 s returns an error, so a silent server shows up as a
    // failure and cannot hang the run.
    timeval guard{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
    // Without this, Nagle's algorithm could hold back small writes and gather the slow senders'
    // single bytes into larger segments.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// AnsweredAndClosed counts as an answer like Answered, but the connection cannot carry another
// request and has to be replaced.
enum class Outcome { Failed, Answered, AnsweredAndClosed };

// One request on a kept-alive connection.
Outcome Exchange(int fd, const std::string& request) {
    // A short send is treated as a failure, not resumed. MSG_NOSIGNAL turns a write to a closed
    // connection into an error, where SIGPIPE would end the whole process.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return Outcome::Failed;
    }
    std::string answer;
    char buffer[4096];
    while (true) {
        // The head may arrive in pieces, so the whole text is searched again after each receive.
        // With the blank line found at 116 and a Content-Length of 11, the answer is complete at
        // 116 + 4 + 11 = 131 bytes; 16 is the length of the header's name, colon and space.
        const auto end = answer.find("\r\n\r\n");
        if (end != std::string::npos) {
            const auto length = answer.find("Content-Length: ");
            if (length != std::string::npos &&
                answer.size() >= end + 4 + std::stoul(answer.substr(length + 16))) {
                if (answer.rfind("HTTP/1.1 200", 0) != 0) {
                    return Outcome::Failed;
                }
                return answer.find("Connection: close") == std::string::npos
                           ? Outcome::Answered
                           : Outcome::AnsweredAndClosed;
            }
        }
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Zero means the server closed before the answer was complete; a negative value is an
        // error or the 30 s timeout.
        if (n <= 0) {
            return Outcome::Failed;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
}

struct Figures {
    std::size_t answers = 0;
    std::size_t failures = 0;
    double p50 = 0, p99 = 0, max = 0;
};

// Runs one thread and one connection per client until a common deadline. Each thread gathers
// latencies in its own vector and takes the mutex once, after its last request, so the clients do
// not contend for a lock while they are being timed.
Figures RunClients(const std::string& host, int port, int clients, double seconds,
                   const std::string& request) {
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<std::size_t> failures{0};
    // The deadline is checked between requests only: one begun before it is still finished and
    // counted.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            std::vector<double> mine;
            int fd = Connect(host, port);
            while (Clock::now() < end) {
                const auto start = Clock::now();
                const Outcome outcome = fd < 0 ? Outcome::Failed : Exchange(fd, request);
                if (outcome != Outcome::Failed) {
                    // Only answered requests give a latency; failures are counted apart, and the
                    // time spent connecting is in neither figure.
                    mine.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                } else {
                    ++failures;
                }
                // Any outcome but a plain answer gets a fresh connection. If that fails too, fd is
                // -1 and the next pass counts a failure without sending anything.
                if (outcome != Outcome::Answered) {
                    // A server may end a kept-alive connection after some answers.
                    if (fd >= 0) {
                        close(fd);
                    }
                    fd = Connect(host, port);
                }
            }
            if (fd >= 0) {
                close(fd);
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    Figures figures;
    figures.answers = latencies.size();
    figures.failures = failures.load();
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // Percentiles are picked by index from the sorted list: of 1000 latencies, p50 is the one
        // at index 500 and p99 the one at 990. With no answers the figures stay zero.
        figures.p50 = latencies[latencies.size() / 2];
        figures.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        figures.max = latencies.back();
    }
    return figures;
}

void Print(const char* what, const Figures& f, double seconds) {
    std::printf(
        "%-34s %8zu answers (%7.0f/s)  %5zu failed  p50 %7.2f ms  p99 %8.2f ms  max %8.1f ms\n",
        what, f.answers, static_cast<double>(f.answers) / seconds, f.failures, f.p50, f.p99, f.max);
}

}  // namespace

int main(int argc, char** argv) {
    std::string target;
    int clients = 16, idle = 1000, slow = 100;
    double seconds = 5;
    // Options are read in pairs; an unknown name is skipped with its value, and a last name
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--target")
            target = value;
        else if (name == "--clients")
            clients = std::stoi(value);
        else if (name == "--idle")
            idle = std::stoi(value);
        else if (name == "--slow")
            slow = std::stoi(value);
        else if (name == "--seconds")
            seconds = std::stod(value);
    }
    // The default crowd needs 16 + 1000 + 100 = 1116 sockets, and twice that when the server runs
    // in this process and holds the other ends, so the soft limit is raised to the hard one.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    std::unique_ptr<citydrive::server::EmbeddedServer> server;
    std::string host = "127.0.0.1";
    int port = 0;
    if (target.empty()) {
        citydrive::server::EmbeddedServerOptions options;
        options.passwordCost = citydrive::server::PasswordHasher::Cost::Minimum;
        options.front = citydrive::server::FrontLimits{};
        options.front.maxConnectionsPerAddress = options.front.maxConnections;
        server = citydrive::server::EmbeddedServer::Start(options);
        port = server->Port();
    } else {
        const auto colon = target.rfind(':');
        host = target.substr(0, colon);
        port = std::stoi(target.substr(colon + 1));
    }

    httplib::Client http(host, port);
    http.set_read_timeout(60, 0);
    // The time in the address lets a later run register a new player on a target that still has
    // the earlier ones.
    const std::string email = "load" + std::to_string(std::time(nullptr)) + "@example.com";
    const nlohmann::json registration = {
        {"email", email}, {"password", "Secret#123"}, {"referred_by", ""}};
    auto registered = http.Post("/user/register", registration.dump(), "application/json");
    if (!registered || registered->status != 200) {
        std::fprintf(stderr, "cannot register a player at %s:%d\n", host.c_str(), port);
        return 1;
    }
    const std::string jwt = nlohmann::json::parse(registered->body)["token"];
    // All clients and the idle crowd send this same text with the one player's token. HTTP/1.1
    // keeps the connection open unless told otherwise, so no header asks for it.
    const std::string request =
        "GET /user/scores?gameId=5 HTTP/1.1\r\nHost: " + host + "\r\njwt: " + jwt + "\r\n\r\n";

    std::printf("%d keep-alive clients, %.0f s each phase, against %s:%d\n", clients, seconds,
                host.c_str(), port);
    Print("alone", RunClients(host, port, clients, seconds, request), seconds);

    // The hostile crowd: idle connections that made one request and stay,
    // and slow senders that trickle a header.
    std::vector<int> idleFds, slowFds;
    std::size_t idleAnswered = 0;
    for (int i = 0; i < idle; ++i) {
        const int fd = Connect(host, port);
        if (fd >= 0) {
            idleFds.push_back(fd);
        }
    }
    for (int fd : idleFds) {
        // Sent by all, then read, so that a server that serves one
        // connection a thread is not waited out one by one here.
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    std::atomic<bool> crowdDone{false};
    std::thread idleReader([&] {
        for (int fd : idleFds) {
            char buffer[4096];
            // Takes only what has already arrived, so a connection still waiting for its answer is
            // passed over.
            if (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
                ++idleAnswered;
            }
        }
    });
    for (int i = 0; i < slow; ++i) {
        const int fd = Connect(host, port);
        if (fd >= 0) {
            slowFds.push_back(fd);
        }
    }
    std::thread trickle([&] {
        // One byte goes to every slow connection each second, starting over after the 45th. The
        // text holds no blank line, not even where its end meets its start, so the request's head
        // is never finished.
        const std::string header = "POST /user/scores HTTP/1.1\r\nHost: x\r\nX-Slow: ";
        std::size_t at = 0;
        while (!crowdDone.load()) {
            for (int fd : slowFds) {
                send(fd, header.data() + (at % header.size()), 1, MSG_NOSIGNAL);
            }
            ++at;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    char label[80];
    // Shows the connections that were really opened, which may be fewer than asked for.
    std::snprintf(label, sizeof label, "with %zu idle and %zu slow open", idleFds.size(),
                  slowFds.size());
    Print(label, RunClients(host, port, clients, seconds, request), seconds);
    // Cleared away only after the measured phase. The trickle thread may take up to a second to
    // notice, and both threads are joined before the descriptors they use are closed.
    crowdDone = true;
    trickle.join();
    idleReader.join();
    for (int fd : idleFds) close(fd);
    for (int fd : slowFds) close(fd);
    // Null when --target named a server, which is left running.
    if (server) {
        server->Stop();
    }
    return 0;
}
