// The front on its cheapest answer against nginx serving a small file, side
// by side in one run: `citydrive-server serve` (its defaults, the access log
// written to a file) and nginx (as many workers as the server's I/O threads,
// its access log buffered to a file), each in a process of its own on
// loopback, each asked GET /version over N keep-alive connections that send
// their next request when the answer is in. The two take turns, the order
// swapped each repetition, so that the machine's load falls on both alike.
//
//   bench_front [--connections 1,32,128,1000] [--seconds S] [--repetitions R]
//               [--path /version] [--nginx /usr/sbin/nginx]
//
// For each count: answers a second and p50 / p99 latency of each, the
// ratio of the rates, every repetition and their median.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoadClient.h"
#include "support/ServeProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using citydrive::bench::Median;
namespace fs = std::filesystem;

// Load splits the connections over this many threads, so with fewer connections than threads some
// threads have nothing to do.
constexpr int kClientThreads = 4;
// It sets only nginx's worker_processes. The server's command line in main does not carry it, so a
// change of the server's default has to be repeated here to keep the two sides even.
constexpr int kServerIoThreads = 4;  // serve's default --io-threads

// The port is left at 0, so bind lets the kernel pick a free one and getsockname reads back which.
// The socket is closed again so that nginx can listen on that number.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// The argv entries point into the strings of `args`, which outlive the fork, and the list must end
// in a null pointer for execv. There is no search of PATH, so the program has to be given as a
// path. A negative `stdoutFd` leaves the child on the parent's output.
pid_t Spawn(const std::vector<std::string>& args, int stdoutFd) {
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdoutFd >= 0) {
            dup2(stdoutFd, STDOUT_FILENO);
        }
        execv(argv[0], argv.data());
        // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or print a second time.
        _exit(127);
    }
    return pid;
}

// One side of the comparison. `pid` is above 0 only for a process that main itself has to stop and
// wait for.
struct Target {
    std::string name;
    int port = 0;
    pid_t pid = -1;
};

Target StartNginx(const fs::path& folder, const std::string& nginx, const std::string& path) {
    // relative_path drops the leading slash, since joining an absolute path with / would replace
    // the folder rather than extend it. For /version the file is www/version; for /a/b the folder
    // www/a is made first.
    fs::create_directories(folder / "www" / fs::path(path).parent_path().relative_path());
    std::ofstream(folder / "www" / fs::path(path).relative_path()) << R"({"version":"0.1.0"})";
    // Its workers may run as another user: the folder is theirs to read.
    for (const auto& dir : {folder, folder / "www"}) {
        // mkdtemp creates its folder with mode 0700, which shuts out other users.
        chmod(dir.c_str(), 0755);
    }
    Target target{"nginx", FreePort(), -1};
    const auto conf = folder / "nginx.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before nginx is started on it. "daemon off" keeps nginx's master as our direct child, so the
    // pid from Spawn is the one to signal and wait for. The high keepalive_requests stops nginx
    // from closing connections in the middle of a run.
    std::ofstream(conf) << "worker_processes " << kServerIoThreads << ";\n"
                        << "daemon off;\npid " << (folder / "nginx.pid").string() << ";\n"
                        << "error_log " << (folder / "nginx-error.log").string() << ";\n"
                        << "events { worker_connections 8192; }\n"
                        << "http {\n  access_log " << (folder / "nginx-access.log").string()
                        << " combined buffer=64k;\n  keepalive_requests 100000000;\n"
                        << "  keepalive_timeout 600s;\n  default_type application/json;\n"
                        << "  client_body_temp_path " << (folder / "tmp").string() << ";\n"
                        << "  server {\n    listen 127.0.0.1:" << target.port << ";\n"
                        << "    root " << (folder / "www").string() << ";\n  }\n}\n";
    target.pid = Spawn({nginx, "-q", "-c", conf.string(), "-p", folder.string()}, -1);
    return target;
}

// The connect itself still blocks, so the connection is established on return; only later reads
// and writes are non-blocking, as the epoll loop in Load needs.
int Connect(int port) {
    const int fd = citydrive::bench::ConnectLoopback(port);
    if (fd < 0) {
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Tries 500 times with 10 ms between, so about 5 s, then throws; main catches that and still
// cleans up. A completed connect is enough, no request is sent.
void WaitUntilAnswering(int port) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int fd = Connect(port);
        if (fd >= 0) {
            close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("nothing answers on port " + std::to_string(port));
}

// One client connection with at most one request under way. `in` gathers the bytes of an answer
// that may come in pieces, and `sent` is the start of its latency.
struct Connection {
    int fd = -1;
    std::string in;
    Clock::time_point sent;
};

// A whole answer at the front of `in`: its length, else 0.
std::size_t AnswerLength(const std::string& in) {
    // With the blank line at offset 100 and a body of 19 bytes, the answer is 100 + 4 + 19 = 123
    // bytes long, and the result stays 0 until that many are in.
    const auto end = in.find("\r\n\r\n");
    if (end == std::string::npos) {
        return 0;
    }
    // Two spellings of the header are tried, and a match past the end of the head does not count,
    // as it would be body text. Without the header the result is 0, the same as for an unfinished
    // answer.
    const auto at = in.find("Content-Length: ");
    const auto lengthAt = at != std::string::npos && at < end ? at : in.find("content-length: ");
    if (lengthAt == std::string::npos || lengthAt > end) {
        return 0;
    }
    // The header name, colon and space are 16 characters; stoul stops at the line end after the
    // digits.
    const std::size_t body = std::stoul(in.substr(lengthAt + 16));
    return in.size() >= end + 4 + body ? end + 4 + body : 0;
}

// `rate` is in answers a second and, like the percentiles, covers only the measured time, while
// `failed` also counts the warm-up.
struct Result {
    double rate = 0;
    double p50 = 0, p99 = 0;  // ms
    std::uint64_t failed = 0;
};

// Each client thread keeps its share of the connections busy with epoll.
Result Load(int port, int connections, double seconds, const std::string& path) {
    // HTTP/1.1 keeps the connection open by default, so no header has to ask for it.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::atomic<std::uint64_t> failed{0};
    // One list for each thread, so samples are added without a lock and read only after the join.
    std::vector<std::vector<float>> latencies(kClientThreads);
    std::atomic<bool> measuring{false};
    const auto warmUp = std::chrono::milliseconds(500);
    const auto start = Clock::now();
    const auto measureFrom = start + warmUp;
    const auto end = measureFrom + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int t = 0; t < kClientThreads; ++t) {
        threads.emplace_back([&, t] {
            // The remainder goes to the first threads: 10 connections over 4 threads give 3, 3, 2,
            // 2, and a single connection gives 1, 0, 0, 0.
            const int share = connections / kClientThreads + (t < connections % kClientThreads);
            if (share == 0) {
                return;
            }
            const int poll = epoll_create1(0);
            std::vector<Connection> open(static_cast<std::size_t>(share));
            // The clock is read before the send, so the latency includes the call itself.
            // MSG_NOSIGNAL turns a write to a closed connection into an error to count instead of
            // a SIGPIPE that would end the process.
            auto sendOne = [&](Connection& c) {
                c.sent = Clock::now();
                if (send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(request.size())) {
                    ++failed;
                }
            };
            for (std::size_t i = 0; i < open.size(); ++i) {
                open[i].fd = Connect(port);
                if (open[i].fd < 0) {
                    ++failed;
                    continue;
                }
                // The event carries the index into `open`, which is never resized. Without EPOLLET
                // epoll is level-triggered: bytes left after one recv raise the event again, so a
                // single read for each event is enough.
                epoll_event event{};
                event.events = EPOLLIN;
                event.data.u64 = i;
                epoll_ctl(poll, EPOLL_CTL_ADD, open[i].fd, &event);
                sendOne(open[i]);
            }
            std::vector<epoll_event> events(256);
            char buffer[16384];
            auto& mine = latencies[static_cast<std::size_t>(t)];
            while (Clock::now() < end) {
                // The 100 ms limit lets the loop look at `end` even when no connection has
                // anything to say.
                const int n = epoll_wait(poll, events.data(), static_cast<int>(events.size()), 100);
                for (int e = 0; e < n; ++e) {
                    Connection& c = open[events[e].data.u64];
                    const ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
                    if (got <= 0) {
                        if (got < 0 && errno == EAGAIN) {
                            continue;
                        }
                        // The peer closed or the read failed. The socket has to leave the epoll
                        // set, or it would be reported and counted again on every wait. It is not
                        // reopened, so the run goes on with one connection fewer.
                        ++failed;
                        epoll_ctl(poll, EPOLL_CTL_DEL, c.fd, nullptr);
                        continue;
                    }
                    c.in.append(buffer, static_cast<std::size_t>(got));
                    if (const std::size_t length = AnswerLength(c.in); length > 0) {
                        const auto now = Clock::now();
                        // "HTTP/1.1 " is 9 characters, so the status code stands at offset 9.
                        if (c.in.compare(9, 3, "200") != 0) {
                            ++failed;
                        } else if (now >= measureFrom && c.sent >= measureFrom) {
                            // Both the sending and the answer must fall after the warm-up. Each
                            // sample serves twice: as a latency and as one answer towards the
                            // rate.
                            mine.push_back(
                                std::chrono::duration<float, std::milli>(now - c.sent).count());
                        }
                        c.in.erase(0, length);
                        sendOne(c);
                    }
                }
            }
            for (auto& c : open) {
                if (c.fd >= 0) {
                    close(c.fd);
                }
            }
            close(poll);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto percentiles = citydrive::bench::PercentilesOf(latencies);
    Result result;
    result.failed = failed.load();
    // 300,000 samples in 3 s make a rate of 100,000 a second; failed answers are not among them.
    result.rate = static_cast<double>(percentiles.samples) / seconds;
    result.p50 = percentiles.p50;
    result.p99 = percentiles.p99;
    return result;
}

std::vector<int> ParseList(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        out.push_back(std::stoi(item));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts = {1, 32, 128, 1000};
    double seconds = 3;
    int repetitions = 3;
    std::string path = "/version";
    std::string nginx = "/usr/sbin/nginx";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--connections") {
            counts = ParseList(value);
        } else if (option == "--seconds") {
            seconds = std::stod(value);
        } else if (option == "--repetitions") {
            repetitions = std::stoi(value);
        } else if (option == "--path") {
            path = value;
        } else if (option == "--nginx") {
            nginx = value;
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    // Checked before the temporary folder exists, so this early return has nothing to clean up.
    if (access(nginx.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no nginx at %s (scripts/bootstrap installs it)\n", nginx.c_str());
        return 2;
    }
    citydrive::testing::RaiseDescriptorLimit();

    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/bench-front-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    int status = 0;
    // The order matters: index 0 is nginx and 1 the server, in `results`, `rates` and `p99s` too.
    // It is declared outside the try so that nginx is still stopped when a later step throws.
    std::vector<Target> targets;
    std::unique_ptr<citydrive::testing::ServeProcess> server;
    try {
        targets.push_back(StartNginx(folder, nginx, path));
        // All the load comes from one address, hence the high limit for each address; the idle
        // time matches nginx's keepalive_timeout of 600 s.
        server = std::make_unique<citydrive::testing::ServeProcess>(
            CITYDRIVE_SERVER_BINARY, folder,
            std::vector<std::string>{"--access-log", (folder / "server-access.log").string(),
                                     "--max-connections-per-address", "20000", "--idle-seconds",
                                     "600"});
        if (server->port() == 0) {
            throw std::runtime_error("the server did not start: " + server->startLine());
        }
        // The pid of -1 makes the stopping loop below pass it by; `server` owns this process.
        targets.push_back({"citydrive-server", server->port(), -1});
        for (const Target& target : targets) {
            WaitUntilAnswering(target.port);
        }
        std::printf(
            "GET %s, %d client threads, %.1f s a run after 0.5 s of warm-up, %d "
            "repetitions, nginx with %d workers, nproc %u\n",
            path.c_str(), kClientThreads, seconds, repetitions, kServerIoThreads,
            std::thread::hardware_concurrency());
        for (const int connections : counts) {
            std::vector<double> ratios, p99s[2], rates[2];
            for (int rep = 0; rep < repetitions; ++rep) {
                Result results[2];
                for (int turn = 0; turn < 2; ++turn) {
                    // Even repetitions run nginx first (0, 1), odd ones the server first (1, 0).
                    const int which = (rep % 2 == 0) ? turn : 1 - turn;
                    results[which] = Load(targets[which].port, connections, seconds, path);
                }
                // The server's rate over nginx's: 150,000 against 100,000 gives 1.50. It is 0 when
                // nginx gave no counted answer, which avoids dividing by zero.
                const double ratio = results[0].rate > 0 ? results[1].rate / results[0].rate : 0;
                ratios.push_back(ratio);
                for (int which = 0; which < 2; ++which) {
                    p99s[which].push_back(results[which].p99);
                    rates[which].push_back(results[which].rate);
                }
                std::printf(
                    "%5d connections, run %d: nginx %9.0f /s p50 %6.2f p99 %7.2f ms (%llu failed) "
                    "| server %9.0f /s p50 %6.2f p99 %7.2f ms (%llu failed) | %.2fx\n",
                    connections, rep + 1, results[0].rate, results[0].p50, results[0].p99,
                    static_cast<unsigned long long>(results[0].failed), results[1].rate,
                    results[1].p50, results[1].p99,
                    static_cast<unsigned long long>(results[1].failed), ratio);
                std::fflush(stdout);
            }
            // The last figure is the median of the ratios of each run, not the ratio of the two
            // median rates, so it can differ from what the printed rates suggest.
            std::printf(
                "%5d connections, median: nginx %9.0f /s p99 %7.2f ms | server %9.0f /s p99 %7.2f "
                "ms | %.2fx nginx's rate\n",
                connections, Median(rates[0]), Median(p99s[0]), Median(rates[1]), Median(p99s[1]),
                Median(ratios));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_front: %s\n", error.what());
        status = 1;
    }
    for (const Target& target : targets) {
        // The test matters: kill with a pid of -1 would signal every process this user may signal.
        // The wait lets nginx finish before its folder is removed.
        if (target.pid > 0) {
            kill(target.pid, SIGQUIT);  // nginx's graceful stop
            waitpid(target.pid, nullptr, 0);
        }
    }
    // Released before the folder goes, since the server's access log lies in it.
    server.reset();
    fs::remove_all(folder);
    return status;
}
