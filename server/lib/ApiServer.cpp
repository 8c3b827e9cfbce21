#include "ApiServer.h"

#include <stdexcept>

#include "ApiError.h"
#include "SqliteError.h"
#include "platform/base/Log.h"

namespace citydrive::server {

namespace {

constexpr const char* kJson = "application/json";

void Answer(httplib::Response& response, int status, const std::string& body) {
    response.status = status;
    response.set_content(body, kJson);
}

std::string ErrorBody(int status, const std::string& message) {
    return ApiError::Of(status, message).body();
}

// Runs a handler and turns every way it can end into a JSON answer. The
// database work of a refused request was rolled back before we get here.
void Guarded(const httplib::Request& request, httplib::Response& response,
             const std::function<nlohmann::ordered_json()>& handler, bool answerJson = true) {
    try {
        const auto answer = handler();
        if (answerJson) {
            Answer(response, 200, answer.dump());
        }
    } catch (const ApiError& error) {
        Answer(response, error.status(), error.body());
    } catch (const SqliteError& error) {
        Log().error("{} {}: {}", request.method, request.path, error.what());
        const int code = error.code() & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            Answer(response, 503, ErrorBody(503, "Busy, try again"));
        } else {
            Answer(response, 500, ErrorBody(500, "Internal error"));
        }
    } catch (const std::exception& error) {
        Log().error("{} {}: {}", request.method, request.path, error.what());
        Answer(response, 500, ErrorBody(500, "Internal error"));
    }
}

const char* StatusText(int status) {
    switch (status) {
        case 400: return "Bad request";
        case 404: return "Not found";
        case 405: return "Method not allowed";
        case 413: return "Request body too large";
        case 414: return "Request address too long";
        default: return status >= 500 ? "Internal error" : "Request refused";
    }
}

}  // namespace

ApiServer::ApiServer(std::shared_ptr<const ServerContext> context, const TlsFiles& tls)
    : context_(std::move(context)),
      accounts_(*context_),
      ledger_(*context_),
      events_(*context_),
      currencies_(*context_),
      inbox_(*context_) {
    if (!tls.certificate.empty() || !tls.privateKey.empty()) {
        auto secure =
            std::make_unique<httplib::SSLServer>(tls.certificate.c_str(), tls.privateKey.c_str());
        if (!secure->is_valid()) {
            throw std::runtime_error("cannot load the TLS certificate or key");
        }
        http_ = std::move(secure);
        tls_ = true;
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    http_->set_payload_max_length(kMaxBodyBytes);
    http_->set_read_timeout(10, 0);
    http_->set_write_timeout(10, 0);
    http_->set_keep_alive_timeout(5);
    // Answers go out in several writes; without this, delayed ACKs stall each one.
    http_->set_tcp_nodelay(true);
    // Fills in a JSON body for refusals the library makes by itself (unknown
    // path, body too large); answers of our handlers keep theirs.
    http_->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        Answer(response, response.status, ErrorBody(response.status, StatusText(response.status)));
        return httplib::Server::HandlerResponse::Handled;
    }));
    http_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            Answer(response, 500, ErrorBody(500, "Internal error"));
        });
    http_->set_logger([](const httplib::Request& request, const httplib::Response& response) {
        // The path only: queries and headers may carry ids, tokens never go to the log.
        Log().debug("{} {} -> {}", request.method, request.path, response.status);
    });
    Routes();
}

ApiServer::~ApiServer() { Stop(); }

// careful: the keep-alive timeout is also how long a new connection may take
// to send its first request; at 0 a request that arrives a few milliseconds
// after the accept (any loaded machine) is dropped without an answer.
void ApiServer::CloseConnectionsAfterEachAnswer() { http_->set_keep_alive_max_count(1); }

void ApiServer::OnPublic(const char* method, const char* path,
                         std::function<nlohmann::ordered_json(const httplib::Request&)> handler) {
    auto route = [handler = std::move(handler)](const httplib::Request& request,
                                                httplib::Response& response) {
        Guarded(request, response, [&] { return handler(request); });
    };
    const std::string m = method;
    if (m == "GET") {
        http_->Get(path, route);
    } else if (m == "POST") {
        http_->Post(path, route);
    } else {
        http_->Put(path, route);
    }
}

void ApiServer::OnAuthenticated(
    const char* method, const char* path,
    std::function<nlohmann::ordered_json(std::int64_t, const httplib::Request&)> handler) {
    OnPublic(method, path, [this, handler = std::move(handler)](const httplib::Request& request) {
        const std::int64_t userId = accounts_.Authenticate(request.get_header_value("jwt"));
        return handler(userId, request);
    });
}

void ApiServer::Routes() {
    OnPublic("POST", "/user/register",
             [this](const httplib::Request& r) { return accounts_.Register(r.body, r.remote_addr); });
    OnPublic("POST", "/user/login",
             [this](const httplib::Request& r) { return accounts_.Login(r.body, r.remote_addr); });
    OnPublic("POST", "/user/forget",
             [this](const httplib::Request& r) { return accounts_.ForgetPassword(r.body, r.remote_addr); });
    // The reset page is for a browser: HTML, never cached, never framed, and
    // its address (which holds the token) is not passed on to other sites.
    auto page = [](httplib::Response& response, const ResetPage::Answer& answer) {
        response.status = answer.status;
        response.set_header("Cache-Control", "no-store");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("X-Frame-Options", "DENY");
        response.set_header("Content-Security-Policy",
                            "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
        response.set_content(answer.html, "text/html; charset=utf-8");
    };
    http_->Get("/user/reset", [this, page](const httplib::Request& r, httplib::Response& response) {
        Guarded(r, response, [&] {
            page(response, accounts_.ResetForm(r.get_param_value("token")));
            return nlohmann::ordered_json();
        }, false);
    });
    http_->Post("/user/reset", [this, page](const httplib::Request& r, httplib::Response& response) {
        Guarded(r, response, [&] {
            page(response, accounts_.ResetPassword(r.get_param_value("token"), r.get_param_value("password"),
                                                   r.get_param_value("again")));
            return nlohmann::ordered_json();
        }, false);
    });
    OnPublic("GET", "/currencies/list", [this](const httplib::Request& r) {
        return currencies_.List(r.get_param_value("gameId"));
    });

    OnAuthenticated("GET", "/user/scores", [this](std::int64_t user, const httplib::Request& r) {
        return ledger_.Total(user, r.get_param_value("gameId"));
    });
    OnAuthenticated("POST", "/user/scores", [this](std::int64_t user, const httplib::Request& r) {
        return ledger_.PostScore(user, r.body);
    });
    OnAuthenticated("POST", "/user/withdraw", [this](std::int64_t user, const httplib::Request& r) {
        return ledger_.Withdraw(user, r.body);
    });
    OnAuthenticated("GET", "/user/transactions",
                    [this](std::int64_t user, const httplib::Request&) {
                        return ledger_.Transactions(user);
                    });
    OnAuthenticated("GET", "/user/transactions/history",
                    [this](std::int64_t user, const httplib::Request& r) {
                        return ledger_.ReferralHistory(user, r.get_param_value("pageNumber"),
                                                       r.get_param_value("pageSize"));
                    });
    OnAuthenticated("GET", "/user/invites", [this](std::int64_t user, const httplib::Request&) {
        return accounts_.Invites(user);
    });
    OnAuthenticated("GET", "/user/leaderboard", [this](std::int64_t user, const httplib::Request&) {
        return events_.Leaderboard(user);
    });
    OnAuthenticated("GET", "/user/event/current",
                    [this](std::int64_t user, const httplib::Request&) {
                        return events_.LiveEvent(user);
                    });
    OnAuthenticated("GET", "/user/event/recent", [this](std::int64_t, const httplib::Request& r) {
        return events_.RecentEvents(r.get_param_value("pageSize"), r.get_param_value("pageNumber"));
    });
    OnAuthenticated("PUT", "/user/fcm", [this](std::int64_t user, const httplib::Request& r) {
        return inbox_.RegisterPushToken(user, r.body);
    });
    OnAuthenticated("GET", "/user/notifications",
                    [this](std::int64_t user, const httplib::Request&) { return inbox_.List(user); });
    OnAuthenticated("PUT", "/user/notifications",
                    [this](std::int64_t user, const httplib::Request& r) {
                        return inbox_.MarkRead(user, r.get_param_value("notificationId"));
                    });
}

int ApiServer::Bind(const std::string& host, int port) {
    const int bound = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
    if (bound > 0 && context_->publicUrl.empty()) {
        accounts_.SetPublicUrl(std::string(tls_ ? "https" : "http") + "://" + host + ":" +
                               std::to_string(bound) + "/");
    }
    return bound;
}

bool ApiServer::Listen() { return http_->listen_after_bind(); }

void ApiServer::Stop() {
    if (http_) {
        http_->stop();
    }
}

}  // namespace citydrive::server
