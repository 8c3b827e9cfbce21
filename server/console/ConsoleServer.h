#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HtmlText.h"
#include "OperatorAccounts.h"
#include "front/HttpFront.h"
#include "front/TlsFiles.h"
#include "service/ServerContext.h"

namespace citydrive::server {

class Admin;

struct ConsoleSettings {
    ConsoleSessionLimits sessions;
    PasswordHasher::Cost passwordCost = PasswordHasher::Cost::Interactive;
    // Served over TLS, or behind a proxy that terminates it: the cookies are Secure.
    bool secureCookies = false;
    // Figures of the server's metrics that the overview shows, as name and
    // value; unset while no metrics are connected.
    std::function<std::vector<std::pair<std::string, std::string>>()> metricFigures;
};

// The operator console: server-rendered pages on a listener of their own,
// behind the operators' login. Every page answer carries a strict content
// policy, is never framed or cached; every state change needs the
// session's CSRF token and runs through the admin operations, with a row
// on the audit trail in the same transaction.
class ConsoleServer {
  public:
    ConsoleServer(std::shared_ptr<const ServerContext> context, ConsoleSettings settings,
                  const TlsFiles& tls = {});
    ~ConsoleServer();
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    // As the API's: binds (port 0: a free one) and returns the bound port.
    int Bind(const std::string& host, int port);
    bool Listen();
    void Stop();
    bool IsTls() const { return front_->IsTls(); }

    FrontResponse Answer(const HttpRequest& request);
    OperatorAccounts& operators() { return operators_; }

  private:
    struct Visit {
        const HttpRequest& request;
        FoundOperatorSession session;
    };
    using Page = std::function<FrontResponse(const Visit&)>;

    FrontResponse AnswerSignedIn(const HttpRequest& request);
    FrontResponse LoginPage(const std::string& problem, int status);
    FrontResponse Login(const HttpRequest& request);
    FrontResponse Logout(const Visit& visit);

    // ConsoleServer_Pages.cpp
    FrontResponse Overview(const Visit& visit);
    FrontResponse Players(const Visit& visit);
    FrontResponse Player(const Visit& visit);
    FrontResponse Withdrawals(const Visit& visit);
    FrontResponse Events(const Visit& visit);
    FrontResponse Notifications(const Visit& visit);
    FrontResponse Currencies(const Visit& visit);
    FrontResponse Audit(const Visit& visit);
    // The page in the layout, with a notice of what was just done (from the
    // fixed list of `done` keys) or of what went wrong.
    FrontResponse Framed(const Visit& visit, const std::string& title, const std::string& content,
                         const std::string& problem = "", int status = 200);

    // ConsoleServer_Actions.cpp
    // Runs an action and sends the browser to the address it returns.
    FrontResponse Act(const Visit& visit, const std::string& back,
                      const std::function<std::string()>& run);
    FrontResponse Grant(const Visit& visit);
    FrontResponse RevokeLogins(const Visit& visit);
    FrontResponse CompleteWithdrawal(const Visit& visit);
    FrontResponse CancelWithdrawal(const Visit& visit);
    FrontResponse CreateEvent(const Visit& visit);
    FrontResponse AddWinner(const Visit& visit);
    FrontResponse Notify(const Visit& visit);
    FrontResponse SetRate(const Visit& visit);
    FrontResponse SetOffered(const Visit& visit);
    FrontResponse AddCurrency(const Visit& visit);
    // The admin operations, each unit of work writing this audit row.
    Admin Audited(const Visit& visit, const std::string& action, const std::string& detail);

    std::shared_ptr<const ServerContext> context_;
    ConsoleSettings settings_;
    OperatorAccounts operators_;
    std::vector<std::pair<std::pair<std::string, std::string>, Page>> pages_;
    // Last: its workers call the pages above until it is gone.
    std::unique_ptr<HttpFront> front_;
};

}  // namespace citydrive::server
