#pragma once
#include <httplib.h>

#include <memory>
#include <string>

#include "Accounts.h"
#include "Currencies.h"
#include "EventBoard.h"
#include "Inbox.h"
#include "Ledger.h"
#include "ServerContext.h"

namespace citydrive::server {

struct TlsFiles {
    std::string certificate;
    std::string privateKey;
};

// The HTTP face of the backend: every call the game makes, answered from a
// thread pool. Every answer, refusals included, is a JSON body, except the
// password-reset page, which a browser opens from the reset mail.
class ApiServer {
public:
    // Request bodies beyond this are refused before they are read whole.
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;

    explicit ApiServer(std::shared_ptr<const ServerContext> context, const TlsFiles& tls = {});
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Binds to `host`:`port` (0: a free port) and returns the bound port,
    // or -1 when the address cannot be bound.
    int Bind(const std::string& host, int port);
    // Serves until Stop(); returns false when serving failed.
    bool Listen();
    void Stop();
    bool IsTls() const { return tls_; }
    // Answers each request on its own connection and closes it, so that no
    // idle connection is left for Stop() to wait out.
    void CloseConnectionsAfterEachAnswer();
    bool IsRunning() const { return http_->is_running(); }

private:
    void Routes();
    void OnAuthenticated(const char* method, const char* path,
                         std::function<nlohmann::ordered_json(std::int64_t userId,
                                                              const httplib::Request&)> handler);
    void OnPublic(const char* method, const char* path,
                  std::function<nlohmann::ordered_json(const httplib::Request&)> handler);

    std::shared_ptr<const ServerContext> context_;
    std::unique_ptr<httplib::Server> http_;
    bool tls_ = false;
    Accounts accounts_;
    Ledger ledger_;
    EventBoard events_;
    Currencies currencies_;
    Inbox inbox_;
};

}  // namespace citydrive::server
