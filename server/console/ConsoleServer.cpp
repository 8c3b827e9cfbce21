/*
 * Takes a request from the HTTP front to a finished reply. Answer is the single entry: it serves
 * the style sheet and the login itself and passes other paths to AnswerSignedIn, which looks up
 * the page, then the session, then the CSRF token of a POST, and runs the page last. The login
 * form and its cookie carry the same token, which ties the two login steps together. State changes
 * reach the store through Audited, which binds an audit row to the admin operation. The front's
 * workers share the page table and the operator accounts, so the table is complete before the
 * front exists.
 */
#include "ConsoleServer.h"

#include <algorithm>
#include <stdexcept>

#include "AuditingStore.h"
#include "ConsoleForm.h"
#include "ConsoleReply.h"
#include "admin/Admin.h"
#include "platform/base/Crypto.h"
#include "platform/base/Log.h"
#include "storage/StorageError.h"

namespace citydrive::server {

namespace {

constexpr const char* kSessionCookie = "console_session";
// Before a login there is no session to hold a CSRF token: the login form
// carries one that must match this cookie (a site elsewhere can read neither).
constexpr const char* kLoginCookie = "console_login";

// A console of a handful of operators needs few threads.
FrontLimits ConsoleFrontLimits() {
    FrontLimits limits;
    limits.workers = 8;
    limits.ioThreads = 1;
    limits.maxConnections = 256;
    // A quarter of the 256 connections at most, so one client address cannot take up the whole
    // console.
    limits.maxConnectionsPerAddress = 64;
    return limits;
}

// No script runs, no other site's content loads, forms post only here and
// no page is framed: an escaped value that slipped through still runs nothing.
void AddSecurityHeaders(FrontResponse& response) {
    response.headers.insert(
        response.headers.begin(),
        {{"Content-Security-Policy",
          "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
          "frame-ancestors 'none'; base-uri 'none'"},
         {"X-Frame-Options", "DENY"},
         {"X-Content-Type-Options", "nosniff"},
         {"Referrer-Policy", "no-referrer"},
         {"Cache-Control", "no-store"}});
}

// Walks the header pair by pair; the first match wins. For "a=1; console_login=xyz" the first
// round rejects "a=1", the second drops the leading space and returns "xyz". A missing cookie and
// one with an empty value both give "".
std::string CookieValue(const HttpRequest& request, std::string_view name) {
    const std::string header = request.Header("Cookie");
    // The views below point into this string, so it has to be a named local that outlives the
    // loop.
    std::string_view cookies = header;
    while (!cookies.empty()) {
        const auto end = cookies.find(';');
        std::string_view pair = cookies.substr(0, end);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        // The first '=' splits the pair; a value that contains '=' itself comes back whole.
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
            return std::string(pair.substr(eq + 1));
        }
        if (end == std::string_view::npos) {
            break;
        }
        cookies.remove_prefix(end + 1);
    }
    return "";
}

}  // namespace

// Members are built in the order the class declares them, so context_ and settings_ are ready when
// operators_ reads them. The settings argument has been moved from by then: use settings_ here.
ConsoleServer::ConsoleServer(std::shared_ptr<const ServerContext> context, ConsoleSettings settings,
                             const TlsFiles& tls)
    : context_(std::move(context)),
      settings_(std::move(settings)),
      operators_(context_->store, settings_.passwordCost, context_->clock, context_->limits,
                 settings_.sessions) {
    // The stored function keeps copies of `this` and the member pointer, so it outlives this
    // helper but ties the table to the object's address; the class is not copyable.
    auto page = [this](const char* method, const char* path,
                       FrontResponse (ConsoleServer::*run)(const Visit&)) {
        pages_.push_back(
            {{method, path}, [this, run](const Visit& visit) { return (this->*run)(visit); }});
    };
    // The method is part of the key and decides the checks: AnswerSignedIn asks for a CSRF token
    // on POST alone, so whatever changes state has to be registered as POST.
    page("GET", "/", &ConsoleServer::Overview);
    page("GET", "/players", &ConsoleServer::Players);
    page("GET", "/player", &ConsoleServer::Player);
    page("GET", "/withdrawals", &ConsoleServer::Withdrawals);
    page("GET", "/events", &ConsoleServer::Events);
    page("GET", "/notifications", &ConsoleServer::Notifications);
    page("GET", "/currencies", &ConsoleServer::Currencies);
    page("GET", "/audit", &ConsoleServer::Audit);
    page("POST", "/logout", &ConsoleServer::Logout);
    page("POST", "/players/grant", &ConsoleServer::Grant);
    page("POST", "/players/revoke-logins", &ConsoleServer::RevokeLogins);
    page("POST", "/withdrawals/complete", &ConsoleServer::CompleteWithdrawal);
    page("POST", "/withdrawals/cancel", &ConsoleServer::CancelWithdrawal);
    page("POST", "/events/create", &ConsoleServer::CreateEvent);
    page("POST", "/events/winner", &ConsoleServer::AddWinner);
    page("POST", "/notifications/send", &ConsoleServer::Notify);
    page("POST", "/currencies/rate", &ConsoleServer::SetRate);
    page("POST", "/currencies/offered", &ConsoleServer::SetOffered);
    page("POST", "/currencies/add", &ConsoleServer::AddCurrency);
    front_ = std::make_unique<HttpFront>(
        [this](const HttpRequest& request) { return Answer(request); }, ConsoleFrontLimits(), tls);
}

// The front goes first, by hand, so its end does not depend on where the member is declared.
ConsoleServer::~ConsoleServer() {
    Stop();
    front_.reset();
}

int ConsoleServer::Bind(const std::string& host, int port) { return front_->Bind(host, port); }

bool ConsoleServer::Listen() { return front_->Listen(); }

void ConsoleServer::Stop() {
    if (front_) {
        front_->Stop();
    }
}

// A std::exception ends here: its text goes to the log and the browser gets a general sentence.
// Handlers are tried in order, so the one for StorageError stays first, where a busy store becomes
// 503 instead of 500.
FrontResponse ConsoleServer::Answer(const HttpRequest& request) {
    FrontResponse response;
    try {
        // Served ahead of the session check, so someone not yet signed in gets the styles too.
        if (request.method == "GET" && request.path == "/console.css") {
            response = ConsoleReply::Html(200, std::string(HtmlText::File("console.css")));
            response.contentType = "text/css; charset=utf-8";
        } else if (request.path == "/login") {
            response = request.method == "POST" ? Login(request) : LoginPage("", 200);
        } else {
            response = AnswerSignedIn(request);
        }
    } catch (const StorageError& error) {
        Log().error("console {} {}: {}", request.method, request.path, error.what());
        response = ConsoleReply::Plain(error.busy() ? 503 : 500,
                                       error.busy() ? "Busy, try again" : "Internal error");
    } catch (const std::exception& error) {
        Log().error("console {} {}: {}", request.method, request.path, error.what());
        response = ConsoleReply::Plain(500, "Internal error");
    }
    // Placed after the try block so that error replies and redirects carry the headers as well.
    AddSecurityHeaders(response);
    return response;
}

FrontResponse ConsoleServer::AnswerSignedIn(const HttpRequest& request) {
    const auto page = std::find_if(pages_.begin(), pages_.end(), [&](const auto& entry) {
        return entry.first.first == request.method && entry.first.second == request.path;
    });
    // A known path with the wrong method ends here too: POST /players is a 404, whether or not a
    // session exists.
    if (page == pages_.end()) {
        return ConsoleReply::Plain(404, "Not found");
    }
    auto session = operators_.Session(CookieValue(request, kSessionCookie));
    if (!session) {
        // A browser is sent to the login; a state change is refused outright.
        return request.method == "GET" ? ConsoleReply::Redirect("/login")
                                       : ConsoleReply::Plain(403, "Log in first");
    }
    // The comparison takes the same time wherever the texts differ, so timing tells nothing about
    // the token.
    if (request.method == "POST" && !crypto::ConstantTimeEquals(ConsoleForm::Field(request, "csrf"),
                                                                session->session.csrfToken)) {
        Log().warn("console {} refused: no valid CSRF token", request.path);
        return ConsoleReply::Plain(403, "This form has expired; open the page again");
    }
    // The Visit refers to the request and owns the session; it lasts for this call, so a page must
    // not keep it.
    return page->second(Visit{request, std::move(*session)});
}

FrontResponse ConsoleServer::LoginPage(const std::string& problem, int status) {
    // Each showing makes a new token. Opening the login in a second tab replaces the cookie, and
    // the form in the first tab is then answered with 403 and a fresh form.
    const std::string token = crypto::Base64UrlEncode(crypto::RandomBytes(32));
    FrontResponse response = ConsoleReply::Html(
        status,
        HtmlText::Fill(HtmlText::File("login.html"),
                       {{"csrf", token},
                        {"notice", problem.empty() ? ""
                                                   : "<p class=\"problem\">" +
                                                         HtmlText::Escape(problem) + "</p>"}}));
    response.headers.emplace_back("Set-Cookie",
                                  std::string(kLoginCookie) + "=" + token +
                                      "; Path=/login; HttpOnly; SameSite=Strict; Max-Age=3600" +
                                      (settings_.secureCookies ? "; Secure" : ""));
    return response;
}

FrontResponse ConsoleServer::Login(const HttpRequest& request) {
    const std::string expected = CookieValue(request, kLoginCookie);
    // The empty check is needed: without a cookie and without the field, both sides would be ""
    // and compare equal.
    if (expected.empty() ||
        !crypto::ConstantTimeEquals(ConsoleForm::Field(request, "csrf"), expected)) {
        return LoginPage("The form had expired; log in again.", 403);
    }
    try {
        const auto signedIn =
            operators_.SignIn(ConsoleForm::Field(request, "email"),
                              ConsoleForm::Field(request, "password"), request.remoteAddress);
        FrontResponse response = ConsoleReply::Redirect("/");
        // No Max-Age, so the browser drops this cookie when its own session ends.
        response.headers.emplace_back("Set-Cookie",
                                      std::string(kSessionCookie) + "=" + signedIn.cookie +
                                          "; Path=/; HttpOnly; SameSite=Strict" +
                                          (settings_.secureCookies ? "; Secure" : ""));
        // Clearing works only with the Path the cookie was set with; with another path the browser
        // would keep the old one.
        response.headers.emplace_back("Set-Cookie", std::string(kLoginCookie) +
                                                        "=; Path=/login; HttpOnly; "
                                                        "SameSite=Strict; Max-Age=0");
        return response;
    } catch (const OperatorAccounts::Refused& refused) {
        return LoginPage(refused.what(), refused.status);
    }
}

FrontResponse ConsoleServer::Logout(const Visit& visit) {
    // The session is ended on the server first; the expired cookie below merely tells the browser
    // to forget its copy.
    operators_.SignOut(CookieValue(visit.request, kSessionCookie));
    FrontResponse response = ConsoleReply::Redirect("/login");
    response.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) +
                                                    "=; Path=/; HttpOnly; SameSite=Strict; "
                                                    "Max-Age=0");
    return response;
}

// The operator comes from the session and the address from the connection, so no form field can
// put another name on the trail. Callers finish the detail text first and use the returned Admin
// for one operation.
Admin ConsoleServer::Audited(const Visit& visit, const std::string& action,
                             const std::string& detail) {
    AuditRow row{0,      visit.session.operatorEmail, action,
                 detail, visit.request.remoteAddress, context_->NowMs()};
    return Admin(std::make_shared<AuditingStore>(context_->store, std::move(row)),
                 settings_.passwordCost, context_->clock);
}

}  // namespace citydrive::server
