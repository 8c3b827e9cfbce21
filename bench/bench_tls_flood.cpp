// Memory of `citydrive-server serve` over TLS while N connections are open
// that never start a handshake, then while N connections have sent the
// first byte of one (each holds a TLS state), and after each crowd closed.
// It reads the server's resident memory from /proc.
//
//   bench_tls_flood [--connections N]
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/RawClient.h"
#include "support/SelfSignedCert.h"
#include "support/ServeProcess.h"

namespace {

namespace fs = std::filesystem;

// Scans the process's status file for the `VmRSS:` line, which the kernel gives in kB. With no
// such line, as when the process is gone, the result is -1, which main prints as -0.0.
long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The prefix is 6 characters long; stol skips the padding after it and stops at the
            // unit, so `VmRSS:   20480 kB` gives 20480.
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Clients that fail to connect or send are dropped, so the result can hold fewer than `count`;
// main prints its size beside the memory figure. A null `firstBytes` sends nothing.
std::vector<std::unique_ptr<citydrive::testing::RawClient>> Open(int port, int count,
                                                                 const char* firstBytes) {
    std::vector<std::unique_ptr<citydrive::testing::RawClient>> clients;
    for (int i = 0; i < count; ++i) {
        auto client = std::make_unique<citydrive::testing::RawClient>(port);
        if (client->connected() && (firstBytes == nullptr || client->Send(firstBytes))) {
            clients.push_back(std::move(client));
        }
    }
    return clients;
}

// A fixed wait that gives the server time to take in a crowd, or its closing, before memory is
// read.
void Settle() { std::this_thread::sleep_for(std::chrono::seconds(3)); }

}  // namespace

int main(int argc, char** argv) {
    int connections = 10000;
    if (argc == 3 && std::string(argv[1]) == "--connections") {
        connections = std::stoi(argv[2]);
    }
    // Each connection takes a descriptor in this process, so this has to come before the crowds
    // open.
    citydrive::testing::RaiseDescriptorLimit();
    char pattern[] = "/tmp/bench-tls-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so `pattern` must be a writable array.
    const fs::path folder = mkdtemp(pattern);
    const auto cert = citydrive::testing::SelfSignedCert::Create(folder, "flood");
    // The whole crowd comes from one machine, so the per-address limit is raised along with the
    // total: 10000 connections give 10100 for both.
    const citydrive::testing::ServeProcess server(
        CITYDRIVE_SERVER_BINARY, folder,
        {"--tls-cert", cert.certFile, "--tls-key", cert.keyFile, "--max-connections",
         std::to_string(connections + 100), "--max-connections-per-address",
         std::to_string(connections + 100), "--request-seconds", "120"});
    if (server.port() == 0) {
        std::fprintf(stderr, "the server did not start: %s\n", server.startLine().c_str());
        return 1;
    }
    const int port = server.port();
    const pid_t pid = server.pid();
    Settle();
    std::printf("%d connections; server resident memory in MiB\n", connections);
    std::printf("at start                          %7.1f\n", ResidentKiB(pid) / 1024.0);
    // The cast gives both pairs the same type; a bare nullptr would deduce a different one and the
    // list would not compile.
    for (const auto& [what, bytes] :
         {std::pair{"never starting a handshake", static_cast<const char*>(nullptr)},
          std::pair{"each with a handshake's first byte", "\x16"}}) {
        // Both crowds meet the same server process, so memory kept from the first is part of the
        // second's figures.
        auto clients = Open(port, connections, bytes);
        Settle();
        std::printf("%-34s%7.1f (%zu open)\n", what, ResidentKiB(pid) / 1024.0, clients.size());
        clients.clear();
        Settle();
        std::printf("  after they closed                %7.1f\n", ResidentKiB(pid) / 1024.0);
    }
    fs::remove_all(folder);
    return 0;
}
