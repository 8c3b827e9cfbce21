#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace citydrive::testing {

// A client socket that sends raw bytes and reads until the server closes.
class RawClient {
  public:
    explicit RawClient(int port, bool v6 = false)
        : fd_(socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0)) {
        timeval guard{30, 0};  // only so that a broken server fails the test instead of hanging it
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
        if (v6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(static_cast<std::uint16_t>(port));
            address.sin6_addr = in6addr_loopback;
            connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
    }
    ~RawClient() { close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    // False once the server has stopped reading (it answered and closed).
    bool Send(const std::string& text) {
        return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    std::string ReceiveAll() {
        std::string all;
        char buffer[4096];
        for (ssize_t n = recv(fd_, buffer, sizeof buffer, 0); n > 0;
             n = recv(fd_, buffer, sizeof buffer, 0)) {
            all.append(buffer, static_cast<std::size_t>(n));
        }
        return all;
    }
    // One answer on a kept-alive connection: reads until its whole body is in.
    std::string ReceiveOne() {
        std::string all;
        char buffer[4096];
        while (true) {
            const auto end = all.find("\r\n\r\n");
            if (end != std::string::npos) {
                const auto length = all.find("Content-Length: ");
                if (length != std::string::npos &&
                    all.size() >= end + 4 + std::stoul(all.substr(length + 16))) {
                    return all;
                }
            }
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return all;
            }
            all.append(buffer, static_cast<std::size_t>(n));
        }
    }

  private:
    int fd_;
    bool connected_ = false;
};

}  // namespace citydrive::testing
