#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "front/FrontLimits.h"
#include "front/FrontResponse.h"
#include "front/HttpRequest.h"
#include "front/TlsFiles.h"

namespace citydrive::server {

struct FrontCore;
class AccessLog;

// The event-driven HTTP/1.1 front: a few threads move the bytes of every
// connection, and a pool of workers runs the handler on whole requests only.
// An idle or slow connection costs a socket and a timer, never a worker.
class HttpFront {
  public:
    using Handler = std::function<FrontResponse(const HttpRequest&)>;
    // Answers what needs no worker (no store, no wait) on the I/O thread
    // itself; nullopt hands the request to a worker. It must never block.
    using QuickHandler = std::function<std::optional<FrontResponse>(const HttpRequest&)>;
    // Told of every answer once it is out, on the I/O thread.
    struct Answered {
        std::string_view method;  // "-" for bytes that were no request
        std::string_view path;
        int status;
        double seconds;  // from the request's first byte
    };
    using AnswerObserver = std::function<void(const Answered&)>;

    HttpFront(Handler handler, const FrontLimits& limits, const TlsFiles& tls = {});
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds `host` (an IPv4 or IPv6 address, or "localhost") and `port` (0: a
    // free one) exclusively, and returns the bound port. Throws, saying why,
    // when the address cannot be bound, a port in use included.
    int Bind(const std::string& host, int port);
    // Serves until Stop(); returns false when serving failed.
    bool Listen();
    // Stops accepting, closes idle and still-arriving requests at once, lets
    // the requests being answered finish within the stop deadline, then
    // closes the rest. Safe from any thread, and twice.
    void Stop();

    // Each before Listen().
    void SetQuickHandler(QuickHandler quick);
    void SetAnswerObserver(AnswerObserver observer);
    // Where the access lines go; by default the debug log at info.
    void SetAccessLog(std::shared_ptr<AccessLog> log);

    // Connections admitted and not yet closed, those refused so far, and the
    // TLS states held (a connection has one from its first byte on).
    std::size_t OpenConnections() const;
    std::uint64_t RefusedConnections() const;
    std::size_t TlsStates() const;

    bool IsTls() const;
    bool IsRunning() const;
    // The backlog given to listen(): the system's maximum.
    int Backlog() const;
    const FrontLimits& limits() const;

  private:
    std::unique_ptr<FrontCore> core_;
};

}  // namespace citydrive::server
