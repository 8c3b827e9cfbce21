#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "BackendClient.h"
#include "support/PgTestDatabase.h"
#include "support/StoreKinds.h"

namespace citydrive::server::testing {

using citydrive::testing::StoreKind;
using citydrive::testing::StoreName;

// A fresh backend per test, on the manual clock, with cheap password hashing,
// on the store of the test's parameter (an SQLite file, or a database of its
// own on the run's PostgreSQL cluster); a test that needs other limits sets
// `limits` before SetUp.
class ServerTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override {
        EmbeddedServerOptions options;
        options.passwordCost = PasswordHasher::Cost::Minimum;
        options.clock = clock.AsServerClock();
        options.limits = limits;
        options.front = front;
        options.metrics = metrics;
        if (GetParam() == StoreKind::Postgres) {
            postgres = std::make_unique<citydrive::testing::PgTestDatabase>();
            options.store = postgres->address();
        }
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

    // For a look past the backend into its tables: a statement in the
    // dialect both stores share, run on the test's store. A number of
    // ours may be written into it; no outside value ever is.
    std::int64_t SqlNumber(const std::string& sql);
    void SqlRun(const std::string& sql);

    ManualClock clock;
    ServerLimits limits;
    FrontLimits front = EmbeddedServerOptions{}.front;
    bool metrics = false;  // a metrics listener beside the API
    std::unique_ptr<citydrive::testing::PgTestDatabase> postgres;
    std::unique_ptr<EmbeddedServer> server;
    std::unique_ptr<BackendClient> client;
};

}  // namespace citydrive::server::testing
