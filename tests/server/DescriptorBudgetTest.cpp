#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/store/StoreTestFiles.h"
#include "support/RawClient.h"

namespace citydrive::server::testing {
namespace {

using citydrive::testing::RawClient;

// `citydrive-server serve` in a process of its own under a low descriptor
// limit, its start line read from a pipe.
class LimitedServer {
  public:
    LimitedServer(const std::filesystem::path& folder, rlim_t descriptors) {
        const auto key = folder / "shared.key";
        std::ofstream(key) << "descriptor-test-shared-signing-key-0\n";
        chmod(key.c_str(), 0600);
        const std::vector<std::string> args = {CITYDRIVE_SERVER_BINARY,
                                               "serve",
                                               "--listen",
                                               "127.0.0.1:0",
                                               "--db",
                                               (folder / "s.db").string(),
                                               "--private-key-file",
                                               key.string(),
                                               "--idle-seconds",
                                               "3600"};
        std::vector<char*> argv;
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        pid_ = fork();
        if (pid_ == 0) {
            // Only calls that are safe between fork and exec.
            const rlimit limit{descriptors, descriptors};
            setrlimit(RLIMIT_NOFILE, &limit);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(out[0]);
        std::smatch match;
        if (std::regex_search(line, match, std::regex(R"(127\.0\.0\.1:(\d+)/)"))) {
            port = std::stoi(match[1]);
        }
        if (std::regex_search(line, match, std::regex(R"(connections (\d+) )"))) {
            connections = std::stoul(match[1]);
        }
        EXPECT_GT(port, 0) << line;
    }
    ~LimitedServer() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    LimitedServer(const LimitedServer&) = delete;
    LimitedServer& operator=(const LimitedServer&) = delete;

    int port = 0;
    std::size_t connections = 0;

  private:
    pid_t pid_ = -1;
};

int Status(const std::string& answer) {
    return answer.rfind("HTTP/1.", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

// With every admitted connection asking the store at once, neither the
// store nor accept runs out of descriptors: the connection limit leaves
// room for everything else the server opens.
TEST(DescriptorBudgetTest, EveryAdmittedConnectionIsAnsweredUnderALowDescriptorLimit) {
    citydrive::testing::TempFolder folder;
    LimitedServer server(folder.path(), 256);
    ASSERT_GT(server.connections, 32U);
    ASSERT_LT(server.connections, 256U);
    std::vector<std::unique_ptr<RawClient>> clients;
    for (std::size_t i = 0; i < server.connections; ++i) {
        clients.push_back(std::make_unique<RawClient>(server.port));
        ASSERT_TRUE(
            clients.back()->Send("GET /currencies/list?gameId=5 HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
    std::size_t answered = 0;
    for (auto& client : clients) {
        answered += Status(client->ReceiveOne()) == 200 ? 1 : 0;
    }
    EXPECT_EQ(answered, server.connections);
    RawClient beyond(server.port);
    EXPECT_EQ(Status(beyond.ReceiveAll()), 503);
    // Still answering once the crowd has gone.
    clients.clear();
    bool again = false;
    for (int attempt = 0; attempt < 1000 && !again; ++attempt) {
        RawClient late(server.port);
        late.Send("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        again = Status(late.ReceiveAll()) == 200;
    }
    EXPECT_TRUE(again);
}

}  // namespace
}  // namespace citydrive::server::testing
