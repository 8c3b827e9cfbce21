#include "support/StubServer.h"

#include <stdexcept>

namespace citydrive::testing {

std::string RecordedRequest::Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

StubServer::StubServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") {}

StubServer::StubServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())),
      scheme_("https") {
    if (!server_->is_valid()) {
        throw std::runtime_error("stub server cannot load its certificate");
    }
}

StubServer::~StubServer() { Stop(); }

void StubServer::Start() {
    // One request a connection: a kept-alive idle connection would hold
    // Stop() up for the server's keep-alive timeout.
    server_->set_keep_alive_max_count(keepAlive_ ? 1000 : 1);
    server_->set_keep_alive_timeout(1);
    // careful: the logger runs only once the answer is on the wire, so a
    // client could read Requests() before its own request is in it; this
    // hook runs after the handler and before the first byte is written.
    server_->set_post_routing_handler(
        [this](const httplib::Request& request, httplib::Response&) { Record(request); });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("stub server cannot bind a loopback port");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) {
        std::this_thread::yield();
    }
}

void StubServer::Stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string StubServer::Url(std::string_view path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> StubServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void StubServer::Record(const httplib::Request& request) {
    RecordedRequest recorded{request.method, request.path, "", request.headers, request.body};
    const auto question = request.target.find('?');
    if (question != std::string::npos) {
        recorded.query = request.target.substr(question + 1);
    }
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(recorded));
}

void RouteBusyLogins(StubServer& stub, std::atomic<int>& logins) {
    stub.Routes().Post("/user/login", [&logins](const httplib::Request&, httplib::Response& res) {
        ++logins;
        res.status = 503;
        res.set_content(R"({"code":503,"message":"Service busy"})", "application/json");
    });
}

}  // namespace citydrive::testing
