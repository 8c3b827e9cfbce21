/*
 * Serves one HTTP exchange from a background thread and keeps the head of the request for a test
 * to read. The constructor opens a loopback socket and starts the thread; Serve() waits up to a
 * minute, takes one connection, stores the head under the mutex and sends a fixed answer. The
 * destructor ends the wait and joins the thread.
 */
#include "support/RawHttpCapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace citydrive::testing {

RawHttpCapture::RawHttpCapture() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The zero sin_port asks the system for a free port, and getsockname() writes the chosen one
    // back into address.
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("raw capture cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

RawHttpCapture::~RawHttpCapture() {
    shutdown(listener_, SHUT_RDWR);  // wakes a pending poll
    thread_.join();
    // Closed after the join, since the thread may use the descriptor until it ends.
    close(listener_);
}

std::string RawHttpCapture::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string RawHttpCapture::Head() const {
    std::lock_guard lock(mutex_);
    return head_;
}

void RawHttpCapture::Serve() {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 60'000) <= 0 || (waiting.revents & POLLIN) == 0) {
        return;
    }
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) {
        return;
    }
    std::string received;
    char buffer[4096];
    while (received.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
    {
        // Stored before the answer goes out, so a client that has its answer finds Head() filled.
        std::lock_guard lock(mutex_);
        head_ = received.substr(0, received.find("\r\n\r\n") + 2);
    }
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    // MSG_NOSIGNAL keeps a client that has hung up from ending the tests with SIGPIPE.
    send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    close(connection);
}

}  // namespace citydrive::testing
