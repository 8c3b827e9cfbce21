#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/http/HttpError.h"
#include "platform/http/HttpExchange.h"
#include "platform/http/HttpResponse.h"
#include "platform/http/JsonRecord.h"
#include "platform/http/Promise.h"
#include "platform/http/RecordAnswer.h"
#include "platform/http/RequestOptions.h"

namespace citydrive {

// The engine's HTTP client. Requests run on a curl multi handle that the
// frame loop advances with pump(); every continuation runs inside pump(), on
// the caller's thread, in the order the answers arrive. One attempt each.
//
// Dispatch: a transport failure goes to the failure continuation; an error
// status (400 and up) too, unless ignoreHttpErrors; a POST or PUT answer that
// cannot be read into its record goes there as well. So does a request whose
// body cannot be sent (text that is not UTF-8), an answer over
// kMaxAnswerBytes and one that outlasts the request's deadline.
class HttpClient {
  public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    static HttpClient& Shared();

    // An answer longer than this fails its call; the largest the backend
    // gives is a few KiB.
    static constexpr std::size_t kMaxAnswerBytes = std::size_t{1024} * 1024;

    // Aborts every transfer without running its continuations and drops
    // defaults, the token provider and the observer.
    static void ResetForTests();

    // Yields the raw answer.
    Promise<HttpResponse> Get(const RequestOptions& options);

    // Sends options.body as JSON and yields the answer read into a fresh T.
    template <class T>
    Promise<T> Post(const RequestOptions& options) {
        return SendRecord<T>(options, "POST");
    }

    template <class T>
    Promise<T> Put(const RequestOptions& options) {
        return SendRecord<T>(options, "PUT");
    }

    // As Post, yielding the status beside the record.
    template <class T>
    Promise<RecordAnswer<T>> PostWithStatus(const RequestOptions& options) {
        return SendRecord<T, true>(options, "POST");
    }

    // Why a request to `url` would be refused unsent: an address that is not
    // http(s), or plain http beyond loopback. nullopt when it may be sent.
    static std::optional<std::string> AddressRefusal(const std::string& url);

    // Query parameters and headers added to every request.
    void SetDefaultParam(const std::string& key, const std::string& value);
    void ClearDefaultParams();
    void SetDefaultHeader(const std::string& name, const std::string& value);
    void ClearDefaultHeaders();

    // The login-token header of authenticated calls: "jwt" with the provider's
    // value read now (empty when there is none).
    std::map<std::string, std::string> JwtHeader() const;
    void SetJwtProvider(std::function<std::string()> provider);

    // Told of every finished request, inside pump().
    void SetObserver(std::function<void(const HttpExchange&)> observer);

    // Advances the transfers and runs the continuations that are due.
    void pump();

    // Blocks up to `maxMilliseconds` of wall time until a transfer has
    // something to do. A runner on the simulated clock calls it before each
    // frame while requests are in flight, so that game time does not race
    // ahead of real network answers.
    void WaitForActivity(int maxMilliseconds);

    bool Idle() const { return PendingCount() == 0; }
    std::size_t PendingCount() const;

  private:
    struct Outcome {
        bool transportFailed = false;
        std::string errorText;
        long statusCode = 0;
        std::string body;
        AnswerHeaders headers;
    };
    // Settles the promise; yields the error the answer itself was failed
    // with, if any (not one thrown by a continuation).
    using Completion = std::function<std::optional<HttpError>(const Outcome&)>;
    struct Transfer;
    struct Refusal;

    // curl's write callback: keeps an answer up to kMaxAnswerBytes.
    static std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* transfer);

    template <class T, bool withStatus = false>
    auto SendRecord(const RequestOptions& options, const char* method) {
        Promise<std::conditional_t<withStatus, RecordAnswer<T>, T>> promise;
        const bool ignoreHttpErrors = options.ignoreHttpErrors;
        Start(options, method, promise.StateForClient(),
              [promise,
               ignoreHttpErrors](const Outcome& outcome) mutable -> std::optional<HttpError> {
                  if (auto error = DispatchError(outcome, ignoreHttpErrors)) {
                      promise.Fail(*error);
                      return error;
                  }
                  std::optional<T> record;
                  try {
                      record = FromJsonText<T>(outcome.body);
                  } catch (const std::exception& e) {
                      HttpError error{e.what(), 0, "", outcome.headers};
                      promise.Fail(error);
                      return error;
                  }
                  if constexpr (withStatus) {
                      promise.Resolve(
                          RecordAnswer<T>{outcome.statusCode, std::move(*record), outcome.headers});
                  } else {
                      promise.Resolve(std::move(*record));
                  }
                  return std::nullopt;
              });
        return promise;
    }

    // The error an outcome goes to the failure continuation with, if any.
    static std::optional<HttpError> DispatchError(const Outcome& outcome, bool ignoreHttpErrors);

    void Start(const RequestOptions& options, const char* method,
               const std::shared_ptr<PromiseState>& state, Completion completion);
    void Refuse(const std::string& method, const std::string& path, std::string reason,
                Completion completion);
    void Finish(const std::string& method, const std::string& path, std::int64_t latencyMs,
                const Outcome& outcome, const Completion& completion);
    void AbortAll();

    void* multi_ = nullptr;  // CURLM*, kept out of the header
    std::map<void*, std::unique_ptr<Transfer>> transfers_;
    std::vector<Refusal> refused_;
    std::shared_ptr<PromiseQueue> late_ = std::make_shared<PromiseQueue>();
    std::map<std::string, std::string> defaultParams_;
    std::map<std::string, std::string> defaultHeaders_;
    std::function<std::string()> jwtProvider_;
    std::function<void(const HttpExchange&)> observer_;
    bool pumping_ = false;
};

}  // namespace citydrive
