/*
 * Connects the HTTP front to the accounts, ledger, events, currencies and inbox code through a
 * table keyed by method and path. QuickAnswer settles the version and unknown routes; Answer runs
 * the table's entry for the others, and Guarded turns what a handler throws into an answer. Both
 * stamp a Date header, and CountAnswer records the outcome in the metrics that a second, optional
 * front serves. The order of use is construction, Bind, BindMetrics if wanted, Listen, then Stop,
 * which the destructor also calls.
 */
#include "service/ApiServer.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "front/AccessLog.h"
#include "platform/base/Log.h"
#include "rules/ApiError.h"
#include "rules/TimeText.h"
#include "service/ServerVersion.h"
#include "storage/StorageError.h"

namespace citydrive::server {

namespace {

FrontResponse JsonAnswer(int status, std::string body) {
    FrontResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

std::string ErrorBody(int status, const std::string& message) {
    return ApiError::Of(status, message).body();
}

// Runs a handler and turns every way it can end into an answer. The
// database work of a refused request was rolled back before we get here.
FrontResponse Guarded(Metrics& metrics, const HttpRequest& request,
                      const std::function<FrontResponse()>& handler) {
    try {
        return handler();
    } catch (const ApiError& error) {
        // A refusal the handler chose itself: its status and body go out as they are, with no log
        // line and no store error counted.
        return JsonAnswer(error.status(), error.body());
    } catch (const StorageError& error) {
        // Busy stores are counted and logged too, though the caller then gets a 503 that invites a
        // retry. The error's own text goes to the log only.
        metrics.Count(Metrics::kStoreErrors);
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

// A page of another site can make a browser send a form, text/plain or
// multipart anywhere without asking first, but never application/json; so
// a body is read as JSON only under that type, and the game sends no other.
bool IsJsonBody(const HttpRequest& request) {
    // "Application/JSON; charset=utf-8" is cut at the semicolon, trimmed and lowered to
    // "application/json".
    std::string type = request.Header("Content-Type");
    type = type.substr(0, type.find(';'));
    const auto first = type.find_first_not_of(" \t");
    const auto last = type.find_last_not_of(" \t");
    // A missing or blank type has no first character; substr would throw on npos, so it becomes
    // empty and is refused.
    type = first == std::string::npos ? "" : type.substr(first, last - first + 1);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type == "application/json";
}

}  // namespace

// The members below are built from *context_, so context_ has to be declared before them: C++
// initialises in the order of declaration, not of this list.
ApiServer::ApiServer(std::shared_ptr<const ServerContext> context, const TlsFiles& tls,
                     const FrontLimits& limits, std::shared_ptr<AccessLog> accessLog)
    : context_(std::move(context)),
      accounts_(*context_),
      ledger_(*context_),
      events_(*context_),
      currencies_(*context_),
      inbox_(*context_) {
    // The table is filled before the front that reads it exists. Requests look it up without a
    // lock, so routes must not be added once the server listens.
    Routes();
    front_ = std::make_unique<HttpFront>(
        [this](const HttpRequest& request) { return Answer(request); }, limits, tls);
    front_->SetQuickHandler([this](const HttpRequest& request) { return QuickAnswer(request); });
    front_->SetAnswerObserver([this](const HttpFront::Answered& answer) { CountAnswer(answer); });
    if (accessLog) {
        // The raw pointer is taken before the move below empties accessLog. It does not keep the
        // log alive, so the log must have another owner for as long as metrics are read.
        context_->metrics->Watch(Metrics::kAccessLinesDropped, [log = accessLog.get()] {
            return static_cast<double>(log->Dropped());
        });
        front_->SetAccessLog(std::move(accessLog));
    }
    // Comes after front_ is made, because the callbacks registered here dereference it.
    Watch();
}

// Values that live with their owners, read at each scrape.
void ApiServer::Watch() {
    Metrics& metrics = *context_->metrics;
    metrics.Watch(Metrics::kConnectionsOpen,
                  [this] { return static_cast<double>(front_->OpenConnections()); });
    metrics.Watch(Metrics::kConnectionsRefused,
                  [this] { return static_cast<double>(front_->RefusedConnections()); });
    metrics.Watch(Metrics::kTlsStates, [this] { return static_cast<double>(front_->TlsStates()); });
    metrics.Watch(Metrics::kHashesWaiting,
                  [this] { return static_cast<double>(accounts_.HashesWaiting()); });
    // Unlike the counters around it, this one costs a store read each time it is asked for.
    metrics.Watch(Metrics::kWithdrawalsPending, [this] {
        return static_cast<double>(context_->store->Read(
            [](StoreReads& store) { return store.CountPendingWithdrawals(); }));
    });
    metrics.Watch(Metrics::kCommits,
                  [this] { return static_cast<double>(context_->store->Commits()); });
    // Pushed at each commit rather than read at a scrape, since a histogram needs every single
    // value.
    context_->store->ObserveCommits([&metrics](std::size_t units, double seconds) {
        metrics.Observe(Metrics::kWritesPerCommit, static_cast<double>(units));
        metrics.Observe(Metrics::kCommitSeconds, seconds);
    });
}

// Routes are labelled by their paths; what matches none is "other", so that
// made-up paths cannot grow the series without bound.
void ApiServer::CountAnswer(const HttpFront::Answered& answer) const {
    Metrics& metrics = *context_->metrics;
    // Method and path must match together, so a GET on /user/login is counted as "other" for both
    // labels.
    const bool known = routes_.contains({std::string(answer.method), std::string(answer.path)});
    const std::string route = known ? std::string(answer.path) : "other";
    metrics.Count(Metrics::kRequests, {{"method", known ? std::string(answer.method) : "other"},
                                       {"route", route},
                                       {"status", std::to_string(answer.status)}});
    metrics.Observe(Metrics::kRequestSeconds, answer.seconds, {{"route", route}});
    // A login turned away with 429 counts as rate limited and not as a refused login; the other
    // 4xx answers to a known login, a 415 included, count as refused.
    if (answer.status == 429) {
        metrics.Count(Metrics::kRateLimited, {{"route", route}});
    } else if (known && answer.path == "/user/login" && answer.status >= 400 &&
               answer.status < 500) {
        metrics.Count(Metrics::kLoginsRefused);
    }
}

ApiServer::~ApiServer() {
    // Stop joins the metrics thread first, as a scrape may still read front_. The front then goes
    // before the other members, because its handlers use the routes and services through this.
    Stop();
    front_.reset();
}

// What touches no store is answered where the request was read: the hop to
// a worker and back costs more than these answers themselves.
std::optional<FrontResponse> ApiServer::QuickAnswer(const HttpRequest& request) const {
    if (request.path == "/version" && request.method == "GET") {
        return Dated(JsonAnswer(200, nlohmann::ordered_json{{"version", ServerVersion()}}.dump()));
    }
    // A known path with the wrong method is not in the table either, so it gets the same 404.
    if (!routes_.contains({request.method, request.path})) {
        return Dated(JsonAnswer(404, ErrorBody(404, "Not found")));
    }
    // Nothing means that the request has a route and needs Answer.
    return std::nullopt;
}

FrontResponse ApiServer::Answer(const HttpRequest& request) {
    const auto route = routes_.find({request.method, request.path});
    // Also for a known path asked with another method: the game never does that.
    return Dated(route == routes_.end() ? JsonAnswer(404, ErrorBody(404, "Not found"))
                                        : route->second(request));
}

// The game signs its bodies by this clock when its own runs wrong.
FrontResponse ApiServer::Dated(FrontResponse response) const {
    // The date comes from the context's clock, the same for quick answers, handled ones and
    // errors.
    response.headers.emplace_back("Date", TimeText::HttpDate(context_->NowMs()));
    return response;
}

void ApiServer::OnPublic(const char* method, const char* path,
                         std::function<nlohmann::ordered_json(const HttpRequest&)> handler,
                         Body body) {
    // Registering the same method and path again replaces the earlier handler without notice.
    routes_[{method, path}] = [this, handler = std::move(handler),
                               body](const HttpRequest& request) {
        // Checked before the handler runs, so a wrong type gets 415 even when the login would also
        // have failed.
        if (body == Body::Json && !IsJsonBody(request)) {
            return JsonAnswer(415, ErrorBody(415, "The body must be application/json"));
        }
        // The dump happens inside the guard too: it throws on text that is not valid UTF-8, and
        // that becomes a 500 instead of escaping.
        return Guarded(*context_->metrics, request,
                       [&] { return JsonAnswer(200, handler(request).dump()); });
    };
}

void ApiServer::OnAuthenticated(
    const char* method, const char* path,
    std::function<nlohmann::ordered_json(std::int64_t, const HttpRequest&)> handler, Body body) {
    // Wrapping OnPublic puts the login check inside Guarded, so a refused token becomes an answer
    // like any other ApiError. The handler runs only after Authenticate has returned a user id.
    OnPublic(
        method, path,
        [this, handler = std::move(handler)](const HttpRequest& request) {
            const std::int64_t userId = accounts_.Authenticate(request.Header("jwt"));
            return handler(userId, request);
        },
        body);
}

void ApiServer::Routes() {
    OnPublic(
        "POST", "/user/register",
        [this](const HttpRequest& r) { return accounts_.Register(r.body, r.remoteAddress); },
        Body::Json);
    OnPublic(
        "POST", "/user/login",
        [this](const HttpRequest& r) { return accounts_.Login(r.body, r.remoteAddress); },
        Body::Json);
    OnPublic(
        "POST", "/user/forget",
        [this](const HttpRequest& r) { return accounts_.ForgetPassword(r.body, r.remoteAddress); },
        Body::Json);
    // The reset page is for a browser: HTML, never cached, never framed, and
    // its address (which holds the token) is not passed on to other sites.
    auto page = [](const ResetPage::Answer& answer) {
        FrontResponse response;
        response.status = answer.status;
        // The policy blocks scripts and outside resources, and lets through inline styles and a
        // form sent to this same origin. form-action has to be named because default-src does not
        // cover it.
        response.headers = {{"Cache-Control", "no-store"},
                            {"Referrer-Policy", "no-referrer"},
                            {"X-Frame-Options", "DENY"},
                            {"Content-Security-Policy",
                             "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'"}};
        response.body = answer.html;
        response.contentType = "text/html; charset=utf-8";
        return response;
    };
    // Set directly in the table because OnPublic would wrap the answer as JSON. Guarded still
    // applies, so an exception here is answered in JSON and not as a page.
    routes_[{"GET", "/user/reset"}] = [this, page](const HttpRequest& r) {
        return Guarded(*context_->metrics, r,
                       [&] { return page(accounts_.ResetForm(r.Param("token"))); });
    };
    // A browser's form is not application/json, so this POST goes without the body type check that
    // the other POST routes ask for.
    routes_[{"POST", "/user/reset"}] = [this, page](const HttpRequest& r) {
        return Guarded(*context_->metrics, r, [&] {
            return page(accounts_.ResetPassword(r.Param("token"), r.Param("password"),
                                                r.Param("again"), r.remoteAddress));
        });
    };
    OnPublic("GET", "/currencies/list",
             [this](const HttpRequest& r) { return currencies_.List(r.Param("gameId")); });

    // For the operator and the load balancer, outside the game's calls.
    OnPublic("GET", "/healthz", [this](const HttpRequest&) {
        // Both failures are thrown as StorageError, so Guarded logs and counts them and the check
        // answers with an error status. The write is tried only once the store has answered.
        if (!context_->store->Ping()) {
            throw StorageError("the store does not answer");
        }
        // A full disk (or a file turned read-only) fails every write while
        // reads still answer: a healthy store takes one.
        try {
            context_->store->Write([](StoreWrites& store) { store.CountHealthCheck(); });
        } catch (const StorageError& error) {
            throw StorageError(std::string("the store takes no writes: ") + error.what());
        }
        return nlohmann::ordered_json{{"status", "ok"}};
    });
    // QuickAnswer gives this same reply; the entry also makes the path known to CountAnswer, which
    // would otherwise label it "other".
    OnPublic("GET", "/version", [](const HttpRequest&) {
        return nlohmann::ordered_json{{"version", ServerVersion()}};
    });

    OnAuthenticated("GET", "/user/scores", [this](std::int64_t user, const HttpRequest& r) {
        return ledger_.Total(user, r.Param("gameId"));
    });
    // The post checks its login in its own round trip where the store can.
    OnPublic(
        "POST", "/user/scores",
        [this](const HttpRequest& r) {
            // Registered as public because only the token is verified here; whether the login is
            // still current is left to PostScore. The callback borrows login by reference, so it
            // must not be kept after the call returns.
            const LoginTokens::Claims login = accounts_.VerifyToken(r.Header("jwt"));
            return ledger_.PostScore(login, r.body, [&] { accounts_.RequireCurrentLogin(login); });
        },
        Body::Json);
    OnAuthenticated(
        "POST", "/user/withdraw",
        [this](std::int64_t user, const HttpRequest& r) { return ledger_.Withdraw(user, r.body); },
        Body::Json);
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
    // The user id is not used, but the route still needs a valid login. Here the page size goes
    // first, while ReferralHistory takes the page number first.
    OnAuthenticated("GET", "/user/event/recent", [this](std::int64_t, const HttpRequest& r) {
        return events_.RecentEvents(r.Param("pageSize"), r.Param("pageNumber"));
    });
    OnAuthenticated(
        "PUT", "/user/fcm",
        [this](std::int64_t user, const HttpRequest& r) {
            return inbox_.RegisterPushToken(user, r.body);
        },
        Body::Json);
    OnAuthenticated("GET", "/user/notifications",
                    [this](std::int64_t user, const HttpRequest&) { return inbox_.List(user); });
    OnAuthenticated("PUT", "/user/notifications", [this](std::int64_t user, const HttpRequest& r) {
        return inbox_.MarkRead(user, r.Param("notificationId"));
    });
}

int ApiServer::Bind(const std::string& host, int port) {
    const int bound = front_->Bind(host, port);
    if (context_->publicUrl.empty()) {
        const bool v6 = host.find(':') != std::string::npos;
        accounts_.SetPublicUrl(std::string(IsTls() ? "https" : "http") + "://" +
                               (v6 ? "[" + host + "]" : host) + ":" + std::to_string(bound) + "/");
    }
    return bound;
}

int ApiServer::BindMetrics(const std::string& host, int port) {
    // A small front is enough for scrapes. It gets no TLS files, and its answers bypass the route
    // table, the Date header and the request counts.
    FrontLimits limits;
    limits.workers = 2;
    limits.ioThreads = 1;
    limits.maxConnections = 64;
    metricsFront_ = std::make_unique<HttpFront>(
        [this](const HttpRequest& request) {
            FrontResponse response;
            if (request.method != "GET" || request.path != "/metrics") {
                response.status = 404;
                response.body = ErrorBody(404, "Not found");
                return response;
            }
            response.contentType = Metrics::kContentType;
            response.body = context_->metrics->Text();
            return response;
        },
        limits);
    return metricsFront_->Bind(host, port);
}

bool ApiServer::Listen() {
    // Starts the metrics only if BindMetrics was called before, and only once: assigning over a
    // thread that is still joinable would end the process.
    if (metricsFront_ && !metricsThread_.joinable()) {
        metricsThread_ = std::thread([this] { metricsFront_->Listen(); });
    }
    // The main front listens on the caller's own thread.
    return front_->Listen();
}

void ApiServer::Stop() {
    // Both fronts are told to stop before the join, which would otherwise wait for a metrics
    // Listen that nothing had ended. The checks let Stop run without a metrics front and again
    // from the destructor, when the thread is already joined.
    if (front_) {
        front_->Stop();
    }
    if (metricsFront_) {
        metricsFront_->Stop();
    }
    if (metricsThread_.joinable()) {
        metricsThread_.join();
    }
}

}  // namespace citydrive::server
