#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "admin/Admin.h"
#include "front/FrontLimits.h"
#include "limits/ServerLimits.h"
#include "mail/Mailer.h"
#include "service/ServerClock.h"
#include "tokens/PasswordHasher.h"

namespace citydrive::server {

class ApiServer;
class Metrics;
struct ServerContext;

struct EmbeddedServerOptions {
    std::filesystem::path dataDir;  // empty: a fresh temporary folder, removed at Stop
    // Where that fresh folder is made; empty: the system's temporary folder.
    std::filesystem::path scratchParent;
    // Where the data lives: a postgresql:// address, or empty for an SQLite
    // file in the data folder.
    std::string store;
    std::string privateKey;  // empty: a random key (read it back with PrivateKey())
    std::string webClientId = "citydrive-dev-client";
    std::string identityKey;  // empty: a random development identity key (IdentityKey())
    std::string tokenKey;     // empty: a random login-token key
    // Tests choose the minimum so that many registrations stay fast.
    PasswordHasher::Cost passwordCost = PasswordHasher::Cost::Interactive;
    ServerClock clock;  // empty: the system clock
    ServerLimits limits;
    // Connections are closed after each answer unless a test asks otherwise:
    // loopback connections are cheap, and none is left for Stop() to close.
    FrontLimits front = [] {
        FrontLimits limits;
        limits.requestsPerConnection = 1;
        return limits;
    }();
    // Empty folder: reset mails are written into "mail" in the data folder.
    MailSettings mail;
    // Serve GET /metrics on a loopback port of its own (MetricsPort()).
    bool metrics = false;
};

// The reference backend running in this process on a background thread, on a
// free loopback port: for the game's demo and the end-to-end tests.
class EmbeddedServer {
  public:
    static std::unique_ptr<EmbeddedServer> Start(const EmbeddedServerOptions& options = {});
    ~EmbeddedServer();
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    // "http://127.0.0.1:PORT/": the game appends the request paths.
    std::string BaseUrl() const;
    // The currency-list address, ending with "currencies/list?".
    std::string WithdrawUrl() const;
    int Port() const { return port_; }
    int MetricsPort() const { return metricsPort_; }
    const Metrics& metrics() const;
    const std::string& PrivateKey() const { return privateKey_; }
    const std::string& IdentityKey() const { return identityKey_; }
    const std::string& WebClientId() const { return webClientId_; }
    const std::filesystem::path& DataDir() const { return dataDir_; }
    // Where reset mails go when no relay is configured.
    std::filesystem::path MailDir() const;
    Admin& admin() { return *admin_; }

    // Stops serving and joins the thread; safe to call twice.
    void Stop();

  private:
    EmbeddedServer() = default;

    std::filesystem::path dataDir_;
    bool ownsDataDir_ = false;
    std::string privateKey_;
    std::string identityKey_;
    std::string webClientId_;
    int port_ = 0;
    int metricsPort_ = 0;
    std::shared_ptr<ServerContext> context_;
    std::unique_ptr<ApiServer> api_;
    std::unique_ptr<Admin> admin_;
    std::thread thread_;
};

}  // namespace citydrive::server
