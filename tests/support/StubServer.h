#pragma once
#include <httplib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace citydrive::testing {

// One request as the stub server received it.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;  // as sent, undecoded
    httplib::Headers headers;
    std::string body;

    bool HasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
    std::string Header(const std::string& name) const;
};

// An HTTP or HTTPS server on a free loopback port, run on its own thread.
// Register routes on Routes() before Start(); every request is recorded.
class StubServer {
  public:
    StubServer();
    StubServer(const std::string& certFile, const std::string& keyFile);
    ~StubServer();
    StubServer(const StubServer&) = delete;
    StubServer& operator=(const StubServer&) = delete;

    httplib::Server& Routes() { return *server_; }
    // Keeps connections open for further requests, as a real backend does;
    // call it before Start(). Stop() then waits up to a second for them.
    void KeepConnectionsAlive() { keepAlive_ = true; }
    void Start();
    void Stop();

    int Port() const { return port_; }
    // scheme://127.0.0.1:port + path
    std::string Url(std::string_view path) const;

    std::vector<RecordedRequest> Requests() const;

  private:
    void Record(const httplib::Request& request);

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    bool keepAlive_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

// Answers every login with 503, as a busy backend does, counting them.
void RouteBusyLogins(StubServer& stub, std::atomic<int>& logins);

}  // namespace citydrive::testing
