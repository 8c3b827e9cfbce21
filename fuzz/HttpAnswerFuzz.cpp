// The HTTP client's handling of an answer: a loopback listener answers each
// request with the input's bytes, raw (status line, headers and body as the
// input has them), and closes. Whatever the bytes, exactly one continuation
// runs and nothing crashes. The first byte picks the call.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "account/UserLoginHandler.h"
#include "platform/base/Log.h"
#include "platform/http/HttpClient.h"

namespace {

// The fuzzing thread sets the answer and one background thread serves it, one connection at a
// time. Both touch answer_, hence mutex_; listener_ and port_ are set before the thread starts and
// stay as they are.
class RawAnswerServer {
  public:
    RawAnswerServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The address leaves its port at 0, so bind picks a free one and getsockname writes it
        // back into address. Several fuzzing processes can thus run side by side.
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::abort();
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
        thread_.detach();  // lives as long as the fuzzing process
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/user/login"; }

    // Must come before the request it is meant for: Serve copies the answer once that request has
    // been read, and gives the same one to later connections until the next call.
    void SetAnswer(std::string answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }

  private:
    void Serve() {
        for (;;) {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                continue;
            }
            ReadRequest(connection);
            std::string answer;
            {
                // Copied under the lock but sent outside it, so a client that reads slowly does
                // not hold up SetAnswer.
                std::lock_guard lock(mutex_);
                answer = answer_;
            }
            std::size_t sent = 0;
            while (sent < answer.size()) {
                // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
                // client that hung up early into an error here instead of a SIGPIPE that would end
                // the process.
                const ssize_t wrote =
                    send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(wrote);
            }
            shutdown(connection, SHUT_WR);
            close(connection);
        }
    }

    // The head and its announced body, so that closing does not reset the
    // connection under an answer that is still unread.
    static void ReadRequest(int connection) {
        std::string request;
        char buffer[4096];
        std::size_t wanted = std::string::npos;
        while (wanted == std::string::npos || request.size() < wanted) {
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;
            }
            request.append(buffer, static_cast<std::size_t>(got));
            // The whole request is searched again after each read, because the blank line may be
            // split between two of them.
            const auto headEnd = request.find("\r\n\r\n");
            if (wanted == std::string::npos && headEnd != std::string::npos) {
                std::size_t body = 0;
                const auto length = request.find("Content-Length: ");
                if (length != std::string::npos && length < headEnd) {
                    // 16 is the length of "Content-Length: ". With headEnd at 100 and an announced
                    // length of 25, wanted becomes 100 + 4 + 25 = 129; without that header the
                    // body counts as 0.
                    body = std::strtoul(request.c_str() + length + 16, nullptr, 10);
                }
                wanted = headEnd + 4 + body;
            }
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string answer_;
};

RawAnswerServer* server = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    citydrive::Log().set_level(spdlog::level::off);
    // Not deleted: the detached thread keeps using the object through its captured this.
    server = new RawAnswerServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    using citydrive::HttpClient;
    using Handler = citydrive::UserLoginHandler;
    server->SetAnswer(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

    citydrive::RequestOptions options;
    options.uri = server->Url();
    // The flag and the call come from the same byte, yet all six pairs can be reached: 0x00 is a
    // GET without the flag, 0x12 (18) a GET with it, 0x10 (16) the first POST with it.
    options.ignoreHttpErrors = (data[0] & 0x10) != 0;
    options.timeout = std::chrono::milliseconds(5000);
    // The continuations hold this by reference, so the client has to be drained before the
    // function returns.
    int ran = 0;
    const auto failed = [&ran](const citydrive::HttpError&) { ++ran; };
    HttpClient& client = HttpClient::Shared();
    switch (data[0] % 3) {
        case 0:
            options.method = "GET";
            client.Get(options).Then([&ran](citydrive::HttpResponse&) { ++ran; }).Catch(failed);
            break;
        case 1:
            options.method = "POST";
            options.SetBody(Handler::LoginUser{});
            client.Post<Handler::LoginUser>(options)
                .Then([&ran](Handler::LoginUser&) { ++ran; })
                .Catch(failed);
            break;
        default:
            options.method = "POST";
            options.SetBody(Handler::PostLevelScores{});
            client.PostWithStatus<Handler::PostLevelScores>(options)
                .Then([&ran](citydrive::RecordAnswer<Handler::PostLevelScores>&) { ++ran; })
                .Catch(failed);
            break;
    }
    while (!client.Idle()) {
        client.WaitForActivity(100);
        client.pump();
    }
    // Zero means the call ended without an outcome, two or more that it reported several; abort
    // makes the fuzzer keep the input.
    if (ran != 1) {
        std::abort();
    }
    return 0;
}
