#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/store/StoreTestFiles.h"
#include "support/RawClient.h"
#include "support/ServeProcess.h"

namespace citydrive::server::testing {
namespace {

using citydrive::testing::RawClient;
using citydrive::testing::ServeProcess;

int Status(const std::string& answer) {
    return answer.rfind("HTTP/1.", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

// With every admitted connection asking the store at once, neither the
// store nor accept runs out of descriptors: the connection limit leaves
// room for everything else the server opens.
TEST(DescriptorBudgetTest, EveryAdmittedConnectionIsAnsweredUnderALowDescriptorLimit) {
    citydrive::testing::TempFolder folder;
    const ServeProcess server(CITYDRIVE_SERVER_BINARY, folder.path(), {"--idle-seconds", "3600"},
                              256);
    ASSERT_GT(server.port(), 0) << server.startLine();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(server.startLine(), match, std::regex(R"(connections (\d+) )")));
    const std::size_t connections = std::stoul(match[1]);
    ASSERT_GT(connections, 32U);
    ASSERT_LT(connections, 256U);
    std::vector<std::unique_ptr<RawClient>> clients;
    for (std::size_t i = 0; i < connections; ++i) {
        clients.push_back(std::make_unique<RawClient>(server.port()));
        ASSERT_TRUE(
            clients.back()->Send("GET /currencies/list?gameId=5 HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
    std::size_t answered = 0;
    for (auto& client : clients) {
        answered += Status(client->ReceiveOne()) == 200 ? 1 : 0;
    }
    EXPECT_EQ(answered, connections);
    RawClient beyond(server.port());
    EXPECT_EQ(Status(beyond.ReceiveAll()), 503);
    // Still answering once the crowd has gone.
    clients.clear();
    bool again = false;
    for (int attempt = 0; attempt < 1000 && !again; ++attempt) {
        RawClient late(server.port());
        late.Send("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        again = Status(late.ReceiveAll()) == 200;
    }
    EXPECT_TRUE(again);
}

}  // namespace
}  // namespace citydrive::server::testing
