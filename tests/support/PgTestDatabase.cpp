#include "PgTestDatabase.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "PgTestCluster.h"
#include "storage/PgConnection.h"

namespace citydrive::testing {

namespace {

std::string ClusterFromFixture(const std::string& file) {
    std::ifstream in(file);
    std::string address;
    if (!std::getline(in, address) || address.empty()) {
        throw std::runtime_error(
            "the PostgreSQL test cluster is not running: " + file +
            " is missing, so the pg_cluster_start test failed (its output says why)");
    }
    return address;
}

std::string OwnCluster() {
    static std::mutex mutex;
    static std::unique_ptr<PgTestCluster> cluster;
    std::lock_guard lock(mutex);
    if (!cluster) {
        cluster = PgTestCluster::Start();
    }
    return cluster->AdminAddress();
}

}  // namespace

std::string PgTestDatabase::AdminAddress() {
    const char* file = std::getenv("CITYDRIVE_TEST_PG_FILE");
    return file != nullptr && *file != '\0' ? ClusterFromFixture(file) : OwnCluster();
}

PgTestDatabase::PgTestDatabase() {
    static std::atomic<int> counter{0};
    const std::string admin = AdminAddress();
    name_ = "citydrive_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    server::PgConnection db(admin);
    // A name cannot be a bound value; this one is made of digits and
    // letters of our own.
    db.Exec("CREATE DATABASE " + name_);
    address_ = admin.substr(0, admin.rfind('/') + 1) + name_;
}

PgTestDatabase::~PgTestDatabase() {
    try {
        server::PgConnection db(AdminAddress());
        db.Exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The cluster goes at the end of the run, and the database with it.
    }
}

}  // namespace citydrive::testing
