#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "front/FrontLimits.h"
#include "front/HttpFront.h"
#include "front/TlsFiles.h"
#include "rules/Accounts.h"
#include "rules/Currencies.h"
#include "rules/EventBoard.h"
#include "rules/Inbox.h"
#include "rules/Ledger.h"
#include "service/ServerContext.h"

namespace citydrive::server {

// The HTTP face of the backend: every call the game makes, answered by the
// front's workers. Every answer, refusals included, is a JSON body, except
// the password-reset page, which a browser opens from the reset mail.
class ApiServer {
  public:
    // Request bodies beyond this are refused as soon as the excess arrives.
    static constexpr std::size_t kMaxBodyBytes = FrontLimits{}.maxBodyBytes;

    // `accessLog`: where the access lines go; none: the debug log at info.
    explicit ApiServer(std::shared_ptr<const ServerContext> context, const TlsFiles& tls = {},
                       const FrontLimits& limits = {},
                       std::shared_ptr<AccessLog> accessLog = nullptr);
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Binds to `host`:`port` (0: a free port) and returns the bound port;
    // throws, saying why, when the address cannot be bound.
    int Bind(const std::string& host, int port);
    // Binds the metrics listener (GET /metrics in the Prometheus text
    // format) to `host`:`port` and returns its port; before Listen(), which
    // serves it beside the API.
    int BindMetrics(const std::string& host, int port);
    // Serves until Stop(); returns false when serving failed.
    bool Listen();
    // Stops accepting and ends after the answers in flight (within the stop deadline).
    void Stop();
    bool IsTls() const { return front_->IsTls(); }
    bool IsRunning() const { return front_->IsRunning(); }
    const HttpFront& front() const { return *front_; }

    // Answers one request as the front hands it over.
    FrontResponse Answer(const HttpRequest& request);
    // The answers that need no worker; nullopt for the others.
    std::optional<FrontResponse> QuickAnswer(const HttpRequest& request) const;

  private:
    FrontResponse Dated(FrontResponse response) const;
    using Route = std::function<FrontResponse(const HttpRequest&)>;
    // What a route reads from the body: nothing (or a form), or JSON, which
    // it takes only under its own media type.
    enum class Body { Other, Json };
    void Routes();
    void Watch();
    void CountAnswer(const HttpFront::Answered& answer) const;
    void OnAuthenticated(
        const char* method, const char* path,
        std::function<nlohmann::ordered_json(std::int64_t userId, const HttpRequest&)> handler,
        Body body = Body::Other);
    void OnPublic(const char* method, const char* path,
                  std::function<nlohmann::ordered_json(const HttpRequest&)> handler,
                  Body body = Body::Other);

    std::shared_ptr<const ServerContext> context_;
    Accounts accounts_;
    Ledger ledger_;
    EventBoard events_;
    Currencies currencies_;
    Inbox inbox_;
    std::map<std::pair<std::string, std::string>, Route> routes_;
    // Last: its workers call the routes above until it is gone.
    std::unique_ptr<HttpFront> front_;
    std::unique_ptr<HttpFront> metricsFront_;
    std::thread metricsThread_;
};

}  // namespace citydrive::server
