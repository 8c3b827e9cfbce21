#pragma once
#include <gtest/gtest.h>

#include "BackendClient.h"

namespace citydrive::server::testing {

// A fresh backend per test, on the manual clock, with cheap password hashing;
// a test that needs other limits sets `limits` before SetUp.
class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EmbeddedServerOptions options;
        options.passwordCost = PasswordHasher::Cost::Minimum;
        options.clock = clock.AsServerClock();
        options.limits = limits;
        server = EmbeddedServer::Start(options);
        client = std::make_unique<BackendClient>(*server);
    }
    void TearDown() override { server->Stop(); }

    std::vector<std::string> Keys(const nlohmann::ordered_json& object) {
        std::vector<std::string> keys;
        for (const auto& item : object.items()) {
            keys.push_back(item.key());
        }
        return keys;
    }

    ManualClock clock;
    ServerLimits limits;
    std::unique_ptr<EmbeddedServer> server;
    std::unique_ptr<BackendClient> client;
};

}  // namespace citydrive::server::testing
