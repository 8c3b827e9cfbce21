// Latency of established TLS connections while a flood of full handshakes
// arrives: `citydrive-server serve` over TLS, N keep-alive connections
// asking GET /version one request at a time, and F client threads each
// opening connections that make a full handshake (no resumption) and close.
// Three setups take turns, the order rotated each repetition, each in a
// fresh process: the flood with the handshakes on the I/O threads
// (--handshake-threads 0), the flood with a handshake pool, and no flood.
//
//   bench_handshake_flood [--established N] [--flood-threads F] [--flood-rate H]
//                         [--seconds S] [--repetitions R] [--handshake-threads T]
//                         [--key p256|rsa]
//
// --flood-rate paces the flood to H handshakes a second in all, so that
// both setups carry the same flood; without it each flood thread starts its
// next handshake when the last is done.
//
// For each setup and repetition: p50 / p99 of the established requests and
// the handshakes a second; then the medians over the repetitions.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoadClient.h"
#include "support/SelfSignedCert.h"
#include "support/ServeProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using citydrive::bench::Median;
namespace fs = std::filesystem;

using SslPtr = std::unique_ptr<SSL, decltype(&SSL_free)>;

// A TLS connection made with a full handshake, or null.
SslPtr Handshake(SSL_CTX* context, int port, int& fd) {
    fd = citydrive::bench::ConnectLoopback(port);
    SslPtr tls(nullptr, SSL_free);
    if (fd < 0) {
        return tls;
    }
    tls.reset(SSL_new(context));
    SSL_set_fd(tls.get(), fd);
    if (SSL_connect(tls.get()) != 1) {
        ERR_clear_error();
        tls.reset();
        close(fd);
        fd = -1;
    }
    return tls;
}

// One whole answer read from `tls`: false when the connection failed or the
// answer is not a 200.
bool RoundTrip(SSL* tls, const std::string& request) {
    if (SSL_write(tls, request.data(), static_cast<int>(request.size())) <= 0) {
        return false;
    }
    std::string in;
    char buffer[4096];
    for (;;) {
        const int got = SSL_read(tls, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        in.append(buffer, static_cast<std::size_t>(got));
        const auto end = in.find("\r\n\r\n");
        if (end == std::string::npos) {
            continue;
        }
        const auto at = in.find("Content-Length: ");
        const std::size_t body = at < end ? std::stoul(in.substr(at + 16)) : 0;
        if (in.size() >= end + 4 + body) {
            return in.compare(9, 3, "200") == 0;
        }
    }
}

struct Result {
    double p50 = 0, p99 = 0;  // ms
    double handshakes = 0;    // a second
    std::uint64_t failed = 0;
};

struct Flood {
    int threads = 6;
    double rate = 0;  // handshakes a second in all; 0: as fast as the threads can
};

Result Run(SSL_CTX* context, int port, int established, const Flood& flood, double seconds) {
    const std::string request = "GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const auto measureFrom = Clock::now() + std::chrono::milliseconds(500);
    const auto end = measureFrom + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds));
    std::atomic<std::uint64_t> failed{0}, handshakes{0};
    std::vector<std::vector<float>> latencies(static_cast<std::size_t>(established));
    std::vector<std::thread> threads;
    for (int c = 0; c < established; ++c) {
        threads.emplace_back([&, c] {
            int fd = -1;
            SslPtr tls = Handshake(context, port, fd);
            if (!tls) {
                ++failed;
                return;
            }
            auto& mine = latencies[static_cast<std::size_t>(c)];
            for (auto now = Clock::now(); now < end; now = Clock::now()) {
                if (!RoundTrip(tls.get(), request)) {
                    ++failed;
                    break;
                }
                if (now >= measureFrom) {
                    mine.push_back(
                        std::chrono::duration<float, std::milli>(Clock::now() - now).count());
                }
            }
            close(fd);
        });
    }
    for (int f = 0; f < flood.threads; ++f) {
        threads.emplace_back([&] {
            const auto interval = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(flood.rate > 0 ? flood.threads / flood.rate : 0));
            // One falling behind does not catch up in a burst: the rate
            // printed is the one reached.
            for (auto next = Clock::now(); Clock::now() < end;
                 next = std::max(next + interval, Clock::now())) {
                std::this_thread::sleep_until(next);
                int fd = -1;
                SslPtr tls = Handshake(context, port, fd);
                if (!tls) {
                    ++failed;
                    continue;
                }
                if (Clock::now() >= measureFrom) {
                    ++handshakes;
                }
                tls.reset();
                close(fd);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto percentiles = citydrive::bench::PercentilesOf(latencies);
    Result result;
    result.failed = failed.load();
    result.handshakes = static_cast<double>(handshakes.load()) / seconds;
    result.p50 = percentiles.p50;
    result.p99 = percentiles.p99;
    return result;
}

struct Setup {
    std::string name;
    int handshakeThreads;
    bool flood;
    std::vector<double> p50s, p99s, rates;
};

}  // namespace

int main(int argc, char** argv) {
    int established = 32;
    Flood flood;
    double seconds = 3;
    int repetitions = 5;
    int pool = 2;
    auto key = citydrive::testing::SelfSignedCert::Key::P256;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--established") {
            established = std::stoi(value);
        } else if (option == "--flood-threads") {
            flood.threads = std::stoi(value);
        } else if (option == "--flood-rate") {
            flood.rate = std::stod(value);
        } else if (option == "--seconds") {
            seconds = std::stod(value);
        } else if (option == "--repetitions") {
            repetitions = std::stoi(value);
        } else if (option == "--handshake-threads") {
            pool = std::stoi(value);
        } else if (option == "--key" && (value == "p256" || value == "rsa")) {
            key = value == "rsa" ? citydrive::testing::SelfSignedCert::Key::Rsa2048
                                 : citydrive::testing::SelfSignedCert::Key::P256;
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    citydrive::testing::RaiseDescriptorLimit();
    char pattern[] = "/tmp/bench-handshakes-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    const auto cert = citydrive::testing::SelfSignedCert::Create(folder, "flood", key);
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                              SSL_CTX_free);
    // Every flood connection pays a full handshake.
    SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_OFF);
    std::vector<Setup> setups = {
        {"flood, handshakes on the I/O threads", 0, true, {}, {}, {}},
        {"flood, " + std::to_string(pool) + " handshake threads", pool, true, {}, {}, {}},
        {"no flood, " + std::to_string(pool) + " handshake threads", pool, false, {}, {}, {}}};
    std::printf(
        "%d established keep-alive connections (GET /version), %d flood threads (%s), %s key, "
        "%.1f s a run after 0.5 s of warm-up, %d repetitions, nproc %u\n",
        established, flood.threads,
        flood.rate > 0 ? (std::to_string(static_cast<int>(flood.rate)) + " handshakes/s").c_str()
                       : "as fast as they can",
        key == citydrive::testing::SelfSignedCert::Key::Rsa2048 ? "RSA-2048" : "P-256", seconds,
        repetitions, std::thread::hardware_concurrency());
    int status = 0;
    for (int rep = 0; rep < repetitions && status == 0; ++rep) {
        for (std::size_t turn = 0; turn < setups.size(); ++turn) {
            Setup& setup = setups[(turn + static_cast<std::size_t>(rep)) % setups.size()];
            const fs::path data =
                folder / ("run" + std::to_string(rep) + "-" +
                          std::to_string(setup.handshakeThreads) + (setup.flood ? "f" : ""));
            fs::create_directories(data);
            const citydrive::testing::ServeProcess server(
                CITYDRIVE_SERVER_BINARY, data,
                {"--tls-cert", cert.certFile, "--tls-key", cert.keyFile, "--access-log",
                 (data / "access.log").string(), "--max-connections-per-address", "20000",
                 "--idle-seconds", "600", "--handshake-threads",
                 std::to_string(setup.handshakeThreads)});
            if (server.port() == 0) {
                std::fprintf(stderr, "the server did not start: %s\n", server.startLine().c_str());
                status = 1;
                break;
            }
            const Result result = Run(context.get(), server.port(), established,
                                      setup.flood ? flood : Flood{0, 0}, seconds);
            setup.p50s.push_back(result.p50);
            setup.p99s.push_back(result.p99);
            setup.rates.push_back(result.handshakes);
            std::printf("run %d, %-40s p50 %7.2f p99 %7.2f ms, %7.0f handshakes/s (%llu failed)\n",
                        rep + 1, setup.name.c_str(), result.p50, result.p99, result.handshakes,
                        static_cast<unsigned long long>(result.failed));
            std::fflush(stdout);
        }
    }
    for (const Setup& setup : setups) {
        std::printf("median, %-37s p50 %7.2f p99 %7.2f ms, %7.0f handshakes/s\n",
                    setup.name.c_str(), Median(setup.p50s), Median(setup.p99s),
                    Median(setup.rates));
    }
    fs::remove_all(folder);
    return status;
}
