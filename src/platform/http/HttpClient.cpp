#include "platform/http/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <utility>

#include "platform/base/Log.h"
#include "platform/engine/StaticReset.h"
#include "platform/http/BodyHead.h"
#include "platform/http/TransportSettings.h"

namespace citydrive {

namespace {

constexpr long kConnectTimeoutMs = 20'000;
// A transfer that moves less than one byte a second for a minute has stalled.
constexpr long kStallBytesPerSecond = 1;
constexpr long kStallSeconds = 60;
// A trickle of a byte now and then keeps clear of the stall limit, so every
// request also has an end of its own.
constexpr long kRequestDeadlineMs = 120'000;

const StaticReset resetHttpClient{[] { HttpClient::ResetForTests(); }};

CURLM* Multi(void* multi) { return static_cast<CURLM*>(multi); }

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool IsLoopbackHost(std::string host) {
    host = Lower(std::move(host));
    if (host == "localhost") {
        return true;
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr address{};
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1 &&
               IN6_IS_ADDR_LOOPBACK(&address);
    }
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string path;
};

std::optional<UrlParts> ParseUrl(const std::string& url) {
    CURLU* handle = curl_url();
    if (handle == nullptr) {
        return std::nullopt;
    }
    std::optional<UrlParts> parts;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        auto part = [handle](CURLUPart which) {
            char* text = nullptr;
            std::string value;
            if (curl_url_get(handle, which, &text, 0) == CURLUE_OK && text != nullptr) {
                value = text;
            }
            curl_free(text);
            return value;
        };
        parts = UrlParts{Lower(part(CURLUPART_SCHEME)), part(CURLUPART_HOST), part(CURLUPART_PATH)};
    }
    curl_url_cleanup(handle);
    return parts;
}

// The address with the extra query parameters appended, URL-encoded; the
// address itself is sent exactly as the caller wrote it.
std::string WithParams(std::string url, const std::map<std::string, std::string>& params,
                       CURL* easy) {
    for (const auto& [key, value] : params) {
        const char separator = url.find('?') == std::string::npos ? '?' : '&';
        if (url.back() != '?' && url.back() != '&') {
            url += separator;
        }
        char* k = curl_easy_escape(easy, key.data(), static_cast<int>(key.size()));
        char* v = curl_easy_escape(easy, value.data(), static_cast<int>(value.size()));
        url += std::string(k != nullptr ? k : "") + "=" + (v != nullptr ? v : "");
        curl_free(k);
        curl_free(v);
    }
    return url;
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

std::string TooLargeText() {
    return "the answer is larger than " + std::to_string(HttpClient::kMaxAnswerBytes) + " bytes";
}

std::int64_t MillisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// The last answer's value of header `name` (after any 100 Continue), or empty.
std::string HeaderValue(CURL* easy, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        header == nullptr) {
        return {};
    }
    return header->value;
}

AnswerHeaders HeadersOf(CURL* easy) {
    return {HeaderValue(easy, "Date"), HeaderValue(easy, "Retry-After")};
}

}  // namespace

struct HttpClient::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string method;
    std::string path;
    std::string requestBody;  // curl reads it in place: must live as long as the transfer
    std::string responseBody;
    bool answerTooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::shared_ptr<PromiseState> state;  // keeps the promise alive while in flight
    Completion completion;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        curl_slist_free_all(headers);
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
    }
};

std::size_t HttpClient::AppendBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto& transfer = *static_cast<Transfer*>(target);
    const std::size_t length = size * count;
    if (transfer.responseBody.size() + length > HttpClient::kMaxAnswerBytes) {
        // Anything short of the length asked for makes curl end the transfer.
        transfer.answerTooLarge = true;
        return 0;
    }
    transfer.responseBody.append(data, length);
    return length;
}

struct HttpClient::Refusal {
    std::string method;
    std::string path;
    std::string reason;
    Completion completion;
};

HttpClient::HttpClient() {
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
    AbortAll();
    curl_multi_cleanup(Multi(multi_));
}

HttpClient& HttpClient::Shared() {
    static HttpClient client;
    return client;
}

void HttpClient::ResetForTests() {
    HttpClient& client = Shared();
    client.AbortAll();
    client.refused_.clear();
    client.late_->clear();
    client.defaultParams_.clear();
    client.defaultHeaders_.clear();
    client.jwtProvider_ = nullptr;
    client.observer_ = nullptr;
}

void HttpClient::AbortAll() {
    for (auto& [easy, transfer] : transfers_) {
        curl_multi_remove_handle(Multi(multi_), transfer->easy);
    }
    transfers_.clear();
}

Promise<HttpResponse> HttpClient::Get(const RequestOptions& options) {
    Promise<HttpResponse> promise;
    const bool ignoreHttpErrors = options.ignoreHttpErrors;
    Start(options, "GET", promise.StateForClient(),
          [promise, ignoreHttpErrors](const Outcome& outcome) mutable -> std::optional<HttpError> {
              if (auto error = DispatchError(outcome, ignoreHttpErrors)) {
                  promise.Fail(*error);
                  return error;
              }
              promise.Resolve(HttpResponse{outcome.statusCode, outcome.body, outcome.headers});
              return std::nullopt;
          });
    return promise;
}

std::optional<HttpError> HttpClient::DispatchError(const Outcome& outcome, bool ignoreHttpErrors) {
    if (outcome.transportFailed) {
        return HttpError{outcome.errorText, outcome.statusCode, outcome.body, outcome.headers};
    }
    if (outcome.statusCode >= 400 && !ignoreHttpErrors) {
        return HttpError{"HTTP error " + std::to_string(outcome.statusCode), outcome.statusCode,
                         outcome.body, outcome.headers};
    }
    return std::nullopt;
}

std::optional<std::string> HttpClient::AddressRefusal(const std::string& url) {
    const auto parts = ParseUrl(url);
    if (!parts || (parts->scheme != "https" && parts->scheme != "http") || parts->host.empty()) {
        return "unsupported or malformed address: " + url;
    }
    if (parts->scheme == "http" && !IsLoopbackHost(parts->host)) {
        return "plain http is refused for " + parts->host + ": use https";
    }
    return std::nullopt;
}

void HttpClient::SetDefaultParam(const std::string& key, const std::string& value) {
    defaultParams_[key] = value;
}

void HttpClient::ClearDefaultParams() { defaultParams_.clear(); }

void HttpClient::SetDefaultHeader(const std::string& name, const std::string& value) {
    defaultHeaders_[name] = value;
}

void HttpClient::ClearDefaultHeaders() { defaultHeaders_.clear(); }

std::map<std::string, std::string> HttpClient::JwtHeader() const {
    // Read at the moment the request is built, through the protected access,
    // so a login that just stored its token is sent at once.
    return {{"jwt", jwtProvider_ ? jwtProvider_() : std::string()}};
}

void HttpClient::WaitForActivity(int maxMilliseconds) {
    if (transfers_.empty() || !refused_.empty() || !late_->empty()) {
        return;  // nothing to wait for, or the next pump has work already
    }
    int running = 0;
    curl_multi_perform(Multi(multi_), &running);
    // careful: a transfer that this perform finished leaves no socket to
    // wait on; polling would sit out the whole wait before the pump
    // delivers it.
    if (static_cast<std::size_t>(running) < transfers_.size()) {
        return;
    }
    curl_multi_poll(Multi(multi_), nullptr, 0, maxMilliseconds, nullptr);
}

void HttpClient::SetJwtProvider(std::function<std::string()> provider) {
    jwtProvider_ = std::move(provider);
}

void HttpClient::SetObserver(std::function<void(const HttpExchange&)> observer) {
    observer_ = std::move(observer);
}

std::size_t HttpClient::PendingCount() const {
    return transfers_.size() + refused_.size() + late_->size();
}

namespace {
// Adds one curl header line for each header; the reason to refuse the
// request when one is not a single line.
std::optional<std::string> AppendHeaderLines(const std::map<std::string, std::string>& headers,
                                             curl_slist*& lines) {
    for (const auto& [name, value] : headers) {
        if (HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos) {
            return "header " + name + " is not a single line";
        }
        // "Name;" is how curl sends a header whose value is empty.
        std::string line = name;
        line += value.empty() ? ";" : ": " + value;
        lines = curl_slist_append(lines, line.c_str());
    }
    return std::nullopt;
}

// The body's headers and its text; the reason to refuse the request when the
// body cannot be written.
std::optional<std::string> AppendRequestBody(const RequestOptions& options, curl_slist*& lines,
                                             std::string& body) {
    lines = curl_slist_append(lines, ("Content-Type: " + options.contentType).c_str());
    // curl adds the handshake by itself only for large bodies, so say it either way.
    lines = curl_slist_append(lines, options.useHttpContinue ? "Expect: 100-continue" : "Expect:");
    try {
        body = options.body ? options.body->dump() : std::string();
    } catch (const Json::type_error&) {
        // Typed text that is not UTF-8 cannot be sent as JSON; the caller
        // learns it as it learns of any other failed request.
        return "the request body is not valid UTF-8 text";
    }
    return std::nullopt;
}

// Certificates, proxies and the limits of time every transfer runs under.
void SetTransportOptions(CURL* easy, const RequestOptions& options, bool loopback) {
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const TransportSettings& settings = TransportSettings::Get();
    if (!settings.caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caFile.c_str());
    }
    if (!settings.pinnedKeys.empty()) {
        curl_easy_setopt(easy, CURLOPT_PINNEDPUBLICKEY, settings.pinnedKeys.c_str());
    }
    if (loopback) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");  // a proxy has no business with our own machine
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(
        easy, CURLOPT_TIMEOUT_MS,
        options.timeout ? static_cast<long>(options.timeout->count()) : kRequestDeadlineMs);
}

// The method, and the body it carries (kept alive by the transfer).
void SetMethod(CURL* easy, const std::string& method, const std::string& body) {
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        return;
    }
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (method != "POST") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}
}  // namespace

void HttpClient::Start(const RequestOptions& options, const char* method,
                       const std::shared_ptr<PromiseState>& state, Completion completion) {
    state->SetLateQueue(late_);
    const auto parts = ParseUrl(options.uri);
    const std::string path = parts ? parts->path : options.uri;
    if (!options.method.empty() && options.method != method) {
        Refuse(method, path, "the request is a " + options.method + " but was sent as a " + method,
               std::move(completion));
        return;
    }
    if (auto refusal = AddressRefusal(options.uri)) {
        Refuse(method, path, std::move(*refusal), std::move(completion));
        return;
    }
    const bool loopback = IsLoopbackHost(parts->host);

    auto transfer = std::make_unique<Transfer>();
    transfer->method = method;
    transfer->path = path;
    transfer->state = state;
    transfer->completion = std::move(completion);
    transfer->easy = curl_easy_init();
    CURL* easy = transfer->easy;
    if (easy == nullptr) {
        Refuse(method, path, "cannot create a transfer", std::move(transfer->completion));
        return;
    }

    const bool sendsBody = transfer->method != "GET";
    std::map<std::string, std::string> headers = defaultHeaders_;
    for (const auto& [name, value] : options.headers) {
        headers[name] = value;
    }
    std::optional<std::string> refusal = AppendHeaderLines(headers, transfer->headers);
    if (!refusal && sendsBody) {
        refusal = AppendRequestBody(options, transfer->headers, transfer->requestBody);
    }
    if (refusal) {
        Refuse(method, path, std::move(*refusal), std::move(transfer->completion));
        return;
    }

    std::map<std::string, std::string> params = defaultParams_;
    for (const auto& [key, value] : options.params) {
        params[key] = value;
    }
    const std::string url = WithParams(options.uri, params, easy);

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    // Ends a transfer at once when the announced length is already too much.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    SetTransportOptions(easy, options, loopback);
    SetMethod(easy, transfer->method, transfer->requestBody);

    if (curl_multi_add_handle(Multi(multi_), easy) != CURLM_OK) {
        Refuse(method, path, "cannot start the transfer", std::move(transfer->completion));
        return;
    }
    transfers_.emplace(easy, std::move(transfer));
    // The request goes out now, not at the next pump or wait: on a kept-alive
    // connection it is written here, and a frame that waits next already
    // waits for its answer. What this finishes is delivered by the next pump.
    int running = 0;
    curl_multi_perform(Multi(multi_), &running);
}

void HttpClient::Refuse(const std::string& method, const std::string& path, std::string reason,
                        Completion completion) {
    // Delivered by the next pump, like every other outcome.
    refused_.push_back(Refusal{method, path, std::move(reason), std::move(completion)});
}

void HttpClient::Finish(const std::string& method, const std::string& path, std::int64_t latencyMs,
                        const Outcome& outcome, const Completion& completion) {
    const std::optional<HttpError> failure = completion(outcome);
    std::string reason;
    if (outcome.transportFailed) {
        reason = outcome.errorText;
    } else if (outcome.statusCode >= 400) {
        reason =
            "status " + std::to_string(outcome.statusCode) + ", body " + BodyHead(outcome.body);
    } else if (failure) {
        // A parser's message may quote the answer's bytes as they came.
        reason = "unreadable answer: " + Printable(failure->message);
    }
    if (outcome.transportFailed) {
        Log().debug("{} {} failed after {} ms: {}", method, path, latencyMs, reason);
    } else {
        Log().debug("{} {} -> {} in {} ms{}{}", method, path, outcome.statusCode, latencyMs,
                    reason.empty() ? "" : ": ", reason);
    }
    if (observer_) {
        try {
            observer_(
                HttpExchange{method, path, outcome.statusCode, latencyMs, !reason.empty(), reason});
        } catch (const std::exception& e) {
            Log().warn("HTTP observer threw: {}", e.what());
        }
    }
}

void HttpClient::pump() {
    if (pumping_) {
        return;  // a continuation pumping again would deliver out of order
    }
    // Most frames have nothing in flight, refused or waiting to be told.
    if (transfers_.empty() && refused_.empty() && late_->empty()) {
        return;
    }
    pumping_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{pumping_};

    // Snapshots: what continuations add now is delivered by the next pump.
    std::vector<Refusal> refused = std::exchange(refused_, {});
    PromiseQueue late = std::exchange(*late_, {});

    if (!transfers_.empty()) {
        int running = 0;
        curl_multi_poll(Multi(multi_), nullptr, 0, 0, nullptr);
        curl_multi_perform(Multi(multi_), &running);
    }

    std::vector<std::unique_ptr<Transfer>> finished;
    std::vector<CURLcode> results;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi(multi_), &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        auto found = transfers_.find(message->easy_handle);
        if (found == transfers_.end()) {
            continue;
        }
        curl_multi_remove_handle(Multi(multi_), message->easy_handle);
        results.push_back(message->data.result);
        finished.push_back(std::move(found->second));
        transfers_.erase(found);
    }

    for (Refusal& refusal : refused) {
        Outcome outcome{true, refusal.reason, 0, "", {}};
        Finish(refusal.method, refusal.path, 0, outcome, refusal.completion);
    }
    for (std::size_t i = 0; i < finished.size(); ++i) {
        Transfer& transfer = *finished[i];
        Outcome outcome;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &outcome.statusCode);
        outcome.body = std::move(transfer.responseBody);
        outcome.headers = HeadersOf(transfer.easy);
        if (transfer.answerTooLarge || results[i] == CURLE_FILESIZE_EXCEEDED) {
            outcome.transportFailed = true;
            outcome.errorText = TooLargeText();
            outcome.body.clear();
        } else if (results[i] == CURLE_OUT_OF_MEMORY) {
            // curl's word for an answer whose header lines outgrow its limit.
            outcome.transportFailed = true;
            outcome.errorText = "the answer's headers are too large (or no memory is left)";
        } else if (results[i] != CURLE_OK) {
            outcome.transportFailed = true;
            outcome.errorText =
                transfer.errorText[0] != '\0' ? transfer.errorText : curl_easy_strerror(results[i]);
        }
        Finish(transfer.method, transfer.path, MillisSince(transfer.started), outcome,
               transfer.completion);
    }
    for (const auto& state : late) {
        state->Deliver();
    }
}

}  // namespace citydrive
