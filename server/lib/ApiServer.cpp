/*
 * Maps pairs of method and path to handlers and answers HTTP requests, in JSON except for the
 * password reset page. The constructor fills routes_ and then creates front_, which passes
 * requests to Answer; that looks up the handler and adds the Date header. Handlers run inside
 * Guarded, so the services behind them report failure by throwing. OnAuthenticated builds on
 * OnPublic and puts the check of the jwt header before the handler.
 */
#include "ApiServer.h"

#include <stdexcept>

#include "ApiError.h"
#include "ServerVersion.h"
#include "TimeText.h"
#include "platform/base/Log.h"
#include "storage/StoreError.h"

namespace citydrive::server {

namespace {

HttpResponse JsonAnswer(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// Takes only the body from ApiError, so errors made here have the same JSON shape as those thrown
// by the services.
std::string ErrorBody(int status, const std::string& message) {
    return ApiError::Of(status, message).body();
}

// Runs a handler and turns every way it can end into an answer. The
// database work of a refused request was rolled back before we get here.
HttpResponse Guarded(const HttpRequest& request, const std::function<HttpResponse()>& handler) {
    // Catch clauses are tried in order, so the general one stands last; placed earlier it would
    // take any type derived from std::exception.
    try {
        return handler();
    } catch (const ApiError& error) {
        // A refusal is an expected result: its own status and body go out, and nothing is logged.
        return JsonAnswer(error.status(), error.body());
    } catch (const StoreError& error) {
        // The detail goes to the log, while the client gets a fixed text. Busy is told apart as
        // 503 because the same request may succeed later.
        Log().error("{} {}: {}", request.method, request.path, error.what());
        if (error.busy()) {
            return JsonAnswer(503, ErrorBody(503, "Busy, try again"));
        }
        return JsonAnswer(500, ErrorBody(500, "Internal error"));
    } catch (const std::exception& error) {
        Log().error("{} {}: {}", request.method, request.path, error.what());
        return JsonAnswer(500, ErrorBody(500, "Internal error"));
    }
}

}  // namespace

ApiServer::ApiServer(std::shared_ptr<const ServerContext> context, const TlsFiles& tls,
                     const FrontLimits& limits)
    : context_(std::move(context)),
      accounts_(*context_),
      ledger_(*context_),
      events_(*context_),
      currencies_(*context_),
      inbox_(*context_) {
    // The routes are filled before front_ exists, so no request can reach Answer while the table
    // is still being built.
    Routes();
    front_ = std::make_unique<HttpFront>(
        [this](const HttpRequest& request) { return Answer(request); }, limits, tls);
}

// The callback in front_ uses this object, so front_ is stopped and destroyed here, while the
// routes and services it calls still exist.
ApiServer::~ApiServer() {
    Stop();
    front_.reset();
}

HttpResponse ApiServer::Answer(const HttpRequest& request) {
    // The pair must match exactly; there are no patterns or prefixes, and ids travel as parameters
    // instead of path parts.
    const auto route = routes_.find({request.method, request.path});
    // Also for a known path asked with another method: the game never does that.
    HttpResponse response = route == routes_.end() ? JsonAnswer(404, ErrorBody(404, "Not found"))
                                                   : route->second(request);
    // The game signs its bodies by this clock when its own runs wrong.
    response.headers.emplace_back("Date", TimeText::HttpDate(context_->NowMs()));
    return response;
}

// Success is always 200 with the returned JSON, so a handler has to throw to answer anything else.
// Registering the same pair again replaces the earlier handler.
void ApiServer::OnPublic(const char* method, const char* path,
                         std::function<nlohmann::ordered_json(const HttpRequest&)> handler) {
    routes_[{method, path}] = [handler = std::move(handler)](const HttpRequest& request) {
        // dump() is inside the guard as well, because it throws on text that is not valid UTF-8;
        // that then becomes a 500.
        return Guarded(request, [&] { return JsonAnswer(200, handler(request).dump()); });
    };
}

void ApiServer::OnAuthenticated(
    const char* method, const char* path,
    std::function<nlohmann::ordered_json(std::int64_t, const HttpRequest&)> handler) {
    OnPublic(method, path, [this, handler = std::move(handler)](const HttpRequest& request) {
        // Runs within the guard of OnPublic, so an exception here becomes the answer and the
        // handler is never entered.
        const std::int64_t userId = accounts_.Authenticate(request.Header("jwt"));
        return handler(userId, request);
    });
}

void ApiServer::Routes() {
    OnPublic("POST", "/user/register",
             [this](const HttpRequest& r) { return accounts_.Register(r.body, r.remoteAddress); });
    OnPublic("POST", "/user/login",
             [this](const HttpRequest& r) { return accounts_.Login(r.body, r.remoteAddress); });
    OnPublic("POST", "/user/forget", [this](const HttpRequest& r) {
        return accounts_.ForgetPassword(r.body, r.remoteAddress);
    });
    // The reset page is for a browser: HTML, never cached, never framed, and
    // its address (which holds the token) is not passed on to other sites.
    auto page = [](const ResetPage::Answer& answer) {
        HttpResponse response;
        response.status = answer.status;
        response.headers = {{"Cache-Control", "no-store"},
                            {"Referrer-Policy", "no-referrer"},
                            {"X-Frame-Options", "DENY"},
                            {"Content-Security-Policy",
                             "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'"}};
        response.body = answer.html;
        response.contentType = "text/html; charset=utf-8";
        return response;
    };
    // Entered into routes_ directly because OnPublic would send the result as JSON. page is
    // captured by copy, as the local one ends with Routes. An exception still gives the JSON error
    // of Guarded, not a page.
    routes_[{"GET", "/user/reset"}] = [this, page](const HttpRequest& r) {
        return Guarded(r, [&] { return page(accounts_.ResetForm(r.Param("token"))); });
    };
    routes_[{"POST", "/user/reset"}] = [this, page](const HttpRequest& r) {
        return Guarded(r, [&] {
            return page(
                accounts_.ResetPassword(r.Param("token"), r.Param("password"), r.Param("again")));
        });
    };
    OnPublic("GET", "/currencies/list",
             [this](const HttpRequest& r) { return currencies_.List(r.Param("gameId")); });

    // For the operator and the load balancer, outside the game's calls.
    OnPublic("GET", "/healthz", [this](const HttpRequest&) {
        // Thrown rather than returned, so a failed ping is logged and answered by Guarded like
        // other store errors.
        if (!context_->store->Ping()) {
            throw StoreError("the store does not answer");
        }
        return nlohmann::ordered_json{{"status", "ok"}};
    });
    OnPublic("GET", "/version", [](const HttpRequest&) {
        return nlohmann::ordered_json{{"version", ServerVersion()}};
    });

    // From here on the user id comes from Authenticate, not from a request parameter, so a caller
    // cannot name another user. Bodies and parameters are passed on as raw text for the services
    // to parse.
    OnAuthenticated("GET", "/user/scores", [this](std::int64_t user, const HttpRequest& r) {
        return ledger_.Total(user, r.Param("gameId"));
    });
    OnAuthenticated("POST", "/user/scores", [this](std::int64_t user, const HttpRequest& r) {
        return ledger_.PostScore(user, r.body);
    });
    OnAuthenticated("POST", "/user/withdraw", [this](std::int64_t user, const HttpRequest& r) {
        return ledger_.Withdraw(user, r.body);
    });
    OnAuthenticated("GET", "/user/transactions", [this](std::int64_t user, const HttpRequest&) {
        return ledger_.Transactions(user);
    });
    OnAuthenticated(
        "GET", "/user/transactions/history", [this](std::int64_t user, const HttpRequest& r) {
            return ledger_.ReferralHistory(user, r.Param("pageNumber"), r.Param("pageSize"));
        });
    OnAuthenticated("GET", "/user/invites", [this](std::int64_t user, const HttpRequest&) {
        return accounts_.Invites(user);
    });
    OnAuthenticated("GET", "/user/leaderboard", [this](std::int64_t user, const HttpRequest&) {
        return events_.Leaderboard(user);
    });
    OnAuthenticated("GET", "/user/event/current", [this](std::int64_t user, const HttpRequest&) {
        return events_.LiveEvent(user);
    });
    // The id is left unnamed: a login is required, but the list does not depend on who asks.
    OnAuthenticated("GET", "/user/event/recent", [this](std::int64_t, const HttpRequest& r) {
        return events_.RecentEvents(r.Param("pageSize"), r.Param("pageNumber"));
    });
    OnAuthenticated("PUT", "/user/fcm", [this](std::int64_t user, const HttpRequest& r) {
        return inbox_.RegisterPushToken(user, r.body);
    });
    OnAuthenticated("GET", "/user/notifications",
                    [this](std::int64_t user, const HttpRequest&) { return inbox_.List(user); });
    OnAuthenticated("PUT", "/user/notifications", [this](std::int64_t user, const HttpRequest& r) {
        return inbox_.MarkRead(user, r.Param("notificationId"));
    });
}

// Returns the port reported by front_, which may differ from the one asked for, as with port 0.
// The public address is therefore built after binding, and only when none was configured.
int ApiServer::Bind(const std::string& host, int port) {
    const int bound = front_->Bind(host, port);
    if (context_->publicUrl.empty()) {
        const bool v6 = host.find(':') != std::string::npos;
        accounts_.SetPublicUrl(std::string(IsTls() ? "https" : "http") + "://" +
                               (v6 ? "[" + host + "]" : host) + ":" + std::to_string(bound) + "/");
    }
    return bound;
}

bool ApiServer::Listen() { return front_->Listen(); }

void ApiServer::Stop() {
    // front_ is created last in the constructor and reset in the destructor, so it can be null.
    if (front_) {
        front_->Stop();
    }
}

}  // namespace citydrive::server
