#pragma once
#include <functional>
#include <memory>
#include <string>

#include "FrontLimits.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "TlsFiles.h"

namespace citydrive::server {

struct FrontCore;

// The event-driven HTTP/1.1 front: a few threads move the bytes of every
// connection, and a pool of workers runs the handler on whole requests only.
// An idle or slow connection costs a socket and a timer, never a worker.
class HttpFront {
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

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

    bool IsTls() const;
    bool IsRunning() const;
    // The backlog given to listen(): the system's maximum.
    int Backlog() const;
    const FrontLimits& limits() const;

  private:
    std::unique_ptr<FrontCore> core_;
};

}  // namespace citydrive::server
