#include "front/HttpFront.h"

#include <malloc.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "front/AccessLog.h"
#include "front/RequestParser.h"
#include "platform/base/Log.h"
#include "rules/ApiError.h"
#include "rules/TimeText.h"
#include "service/ServerClock.h"

namespace citydrive::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// After an answer that refuses a request before its end, the rest the client
// is still sending is read and dropped for a moment, so that closing does not
// reset the connection before the client has read the refusal.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kLingerBytes = std::size_t{256} * 1024;
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
// Empty lines ignored before a request line; more are a bad request.
constexpr int kMaxEmptyLines = 4;
// Freed TLS states stay in the allocator's arenas until trimmed: after this
// many connections closed, the next check gives the memory back.
constexpr int kClosesBeforeTrim = 256;
constexpr auto kTrimCheck = std::chrono::seconds(2);
// TLS 1.2 suites with forward secrecy and authenticated encryption only;
// TLS 1.3 offers nothing else.
constexpr const char* kTls12Ciphers = "ECDHE+AESGCM:ECDHE+CHACHA20";

std::string ErrorBody(int status, const std::string& message) {
    return ApiError::Of(status, message).body();
}

int SystemBacklog() {
    std::ifstream in("/proc/sys/net/core/somaxconn");
    int value = 0;
    if (in >> value && value > 0) {
        return value;
    }
    return SOMAXCONN;
}

// IPv4 clients of a dual-stack socket show up as ::ffff:a.b.c.d; they are
// counted and logged by their IPv4 address.
std::string AddressText(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

bool IsExpectContinue(const std::string& value) {
    return strcasecmp(value.c_str(), "100-continue") == 0;
}

}  // namespace

class SessionBase;

struct FrontCore {
    FrontCore(HttpFront::Handler h, const FrontLimits& l, const TlsFiles& tls)
        : handler(std::move(h)),
          limits(l),
          workers(static_cast<std::size_t>(std::max(1, l.workers))) {
        if (!tls.empty()) {
            ssl.emplace(asio::ssl::context::tls_server);
            ssl->set_options(asio::ssl::context::default_workarounds |
                             asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                             asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                             asio::ssl::context::single_dh_use);
            SSL_CTX* native = ssl->native_handle();
            SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
            if (SSL_CTX_set_cipher_list(native, kTls12Ciphers) != 1) {
                throw std::runtime_error("the TLS library offers none of the accepted suites");
            }
            // A kept-alive connection waiting for its next request holds no
            // read and write buffers (about 34 KiB).
            SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS);
            beast::error_code certError, keyError;
            ssl->use_certificate_chain_file(tls.certificate, certError);
            ssl->use_private_key_file(tls.privateKey, asio::ssl::context::pem, keyError);
            if (certError || keyError) {
                throw std::runtime_error("cannot load the TLS certificate or key");
            }
            if (l.handshakeThreads > 0) {
                handshakes.emplace(static_cast<std::size_t>(l.handshakeThreads));
            }
        }
    }

    void Accept();
    void TrimNowAndThen();
    void Answered(const HttpFront::Answered& answer, const std::string& address, std::size_t bytes,
                  const std::string& target);
    void OnAccepted(tcp::socket socket);
    void Refuse(tcp::socket socket);
    bool Admit(const std::string& address);
    void Release(SessionBase* session, const std::string& address);
    void Register(const std::shared_ptr<SessionBase>& session);
    void HandshakeAside(int change);
    template <class Work>
    void ForEachSession(Work work);
    void StopNow();

    HttpFront::Handler handler;
    HttpFront::QuickHandler quick;
    HttpFront::AnswerObserver observer;
    std::shared_ptr<AccessLog> accessLog;
    FrontLimits limits;
    // careful: declared before the io context, because the connections its
    // pending handlers still hold release their slots here when it is destroyed.
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions;
    std::unordered_map<std::string, std::size_t> perAddress;
    std::size_t open = 0;  // admitted connections, counted from accept to close
    bool stopRequested = false;
    bool running = false;
    std::atomic<int> refusedInFlight{0};
    std::atomic<std::uint64_t> refused{0};
    std::atomic<std::size_t> openNow{0};
    std::atomic<std::size_t> tlsStates{0};
    std::atomic<int> closesSinceTrim{0};

    asio::io_context io;
    // careful: without it the io context ends as soon as nothing is pending
    // (after the acceptor is closed), and what Stop() posts would never run.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    std::optional<asio::ssl::context> ssl;
    tcp::acceptor acceptor{asio::make_strand(io)};
    asio::steady_timer acceptRetry{acceptor.get_executor()};
    asio::steady_timer trimCheck{acceptor.get_executor()};
    asio::thread_pool workers;
    // Runs the engine of each handshake while its socket stays with the io
    // context. careful: a handshake in flight holds work of both, so Stop()
    // waits until none is; the pool then goes before the io context.
    std::optional<asio::thread_pool> handshakes;
    int handshakesAside = 0;  // under `mutex`
    int backlog = 0;
};

// One connection from accept to close. Everything it does runs on its own
// strand; only the handler runs on a worker, with the request as a value.
class SessionBase : public std::enable_shared_from_this<SessionBase> {
  public:
    SessionBase(FrontCore& core, std::string address) : core_(core), address_(std::move(address)) {}
    virtual ~SessionBase() { core_.Release(this, address_); }
    virtual void Start() = 0;
    // Both are called through the session's strand.
    virtual void StopGracefully() = 0;
    virtual void Close() = 0;
    virtual asio::any_io_executor executor() = 0;

  protected:
    FrontCore& core_;
    std::string address_;
};

// The stream of a connection: the socket itself, or TLS over it. A TLS
// connection holds no TLS state (tens of KiB) before its first byte arrives,
// so connections that never start a handshake cost a socket and a timer.
template <bool kTls>
class Session final : public SessionBase {
  public:
    using TlsStream = asio::ssl::stream<tcp::socket>;

    Session(FrontCore& core, std::string address, tcp::socket socket)
        : SessionBase(core, std::move(address)),
          socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          buffer_(core.limits.maxHeaderBytes + 4096) {}
    ~Session() override {
        if (tls_) {
            --core_.tlsStates;
        }
    }

    asio::any_io_executor executor() override { return timer_.get_executor(); }

    void Start() override {
        if constexpr (kTls) {
            phase_ = Phase::Handshake;
            Arm(core_.limits.requestSeconds);
            socket_.async_wait(tcp::socket::wait_read, [self = Self()](beast::error_code ec) {
                if (ec || self->phase_ == Phase::Closed) {
                    self->Close();
                    return;
                }
                self->BeginHandshake();
            });
        } else {
            WaitForRequest();
        }
    }

    void StopGracefully() override {
        stopping_ = true;
        if (phase_ != Phase::Handling && phase_ != Phase::Writing) {
            Close();
        }
    }

    void Close() override {
        if (phase_ == Phase::Closed) {
            return;
        }
        phase_ = Phase::Closed;
        timer_.cancel();
        if (aside_) {
            // The engine may be between two steps of the handshake: the
            // socket is closed on the handshake's strand, never beside it.
            asio::post(*handshakeStrand_, [self = Self()] { self->AbortHandshake(); });
            return;
        }
        CloseSocket();
    }

  private:
    enum class Phase { Handshake, Idle, Receiving, Handling, Writing, Lingering, Closed };

    std::shared_ptr<Session> Self() {
        return std::static_pointer_cast<Session>(shared_from_this());
    }
    tcp::socket& Socket() { return tls_ ? tls_->next_layer() : socket_; }
    void CloseSocket() {
        beast::error_code ignored;
        Socket().shutdown(tcp::socket::shutdown_both, ignored);
        Socket().close(ignored);
    }

    // Every read and write of the connection goes through this.
    template <class Operation>
    void WithStream(Operation&& operation) {
        if constexpr (kTls) {
            operation(*tls_);
        } else {
            operation(socket_);
        }
    }

    // With a handshake pool, the handshake's processor work runs there: the
    // TLS stream runs its engine in the completion of each read and write of
    // the socket, and those completions go through the handler's executor.
    // The socket stays with its io context, and the deadline timer on this
    // strand; what the handshake strand touches (the stream) this one leaves
    // alone until AfterHandshake.
    void BeginHandshake() {
        if (!core_.handshakes) {
            Handshake(asio::bind_executor(
                executor(), [self = Self()](beast::error_code ec) { self->AfterHandshake(ec); }));
            return;
        }
        aside_ = true;
        core_.HandshakeAside(+1);
        handshakeStrand_.emplace(asio::make_strand(*core_.handshakes));
        asio::post(*handshakeStrand_, [self = Self()] {
            self->Handshake(
                asio::bind_executor(*self->handshakeStrand_, [self](beast::error_code ec) {
                    self->handshaking_ = false;
                    asio::post(self->executor(), [self, ec] {
                        self->aside_ = false;
                        self->handshakeStrand_.reset();
                        self->core_.HandshakeAside(-1);
                        self->AfterHandshake(ec);
                    });
                }));
        });
    }

    template <class Done>
    void Handshake(Done done) {
        tls_.emplace(std::move(socket_), *core_.ssl);
        ++core_.tlsStates;
        handshaking_ = true;
        tls_->async_handshake(asio::ssl::stream_base::server, std::move(done));
    }

    // On the handshake strand: the pending handshake ends with an error.
    void AbortHandshake() {
        if (handshaking_) {
            CloseSocket();
        }
    }

    void AfterHandshake(beast::error_code ec) {
        if (phase_ == Phase::Closed) {
            CloseSocket();  // closed while the handshake was away, which may have ended first
            return;
        }
        if (ec) {
            Close();
            return;
        }
        WaitForRequest();
    }

    // One timer a connection; a newer phase's deadline replaces the older
    // one. A later deadline leaves the timer as it is (when it fires, it
    // waits again for the rest): moving a timer takes the event loop's lock
    // and wakes a handler, which every request would pay three times.
    void Arm(std::chrono::steady_clock::duration after) {
        deadline_ = Clock::now() + after;
        if (timerWaiting_ && timer_.expiry() <= deadline_) {
            return;
        }
        timer_.expires_at(deadline_);
        WaitForDeadline();
    }
    void WaitForDeadline() {
        timerWaiting_ = true;
        timer_.async_wait([self = Self(), generation = ++timerGeneration_](beast::error_code ec) {
            if (generation != self->timerGeneration_) {
                return;  // a nearer deadline replaced this wait
            }
            self->timerWaiting_ = false;
            if (ec || self->phase_ == Phase::Closed) {
                return;
            }
            if (Clock::now() < self->deadline_) {
                self->timer_.expires_at(self->deadline_);
                self->WaitForDeadline();
                return;
            }
            self->OnTimeout();
        });
    }
    void Arm(int seconds) { Arm(std::chrono::seconds(seconds)); }

    void OnTimeout() {
        if (phase_ == Phase::Receiving) {
            // The pending read ends as aborted and answers 408.
            timedOut_ = true;
            beast::error_code ignored;
            Socket().cancel(ignored);
        } else if (phase_ != Phase::Handling) {
            Close();
        }
    }

    // An idle connection waits for the first byte of its next request with
    // no deadline but the idle time; from that byte on the request deadline runs.
    void WaitForRequest() {
        if (stopping_ || phase_ == Phase::Closed ||
            (core_.limits.requestsPerConnection > 0 &&
             served_ >= core_.limits.requestsPerConnection)) {
            Close();
            return;
        }
        phase_ = Phase::Idle;
        emptyLines_ = 0;
        AwaitFirstBytes();
    }

    void AwaitFirstBytes() {
        if (SkipEmptyLines()) {
            ReadHeader();
            return;
        }
        Arm(core_.limits.idleSeconds);
        WithStream([&](auto& stream) {
            stream.async_read_some(buffer_.prepare(std::min<std::size_t>(4096, buffer_.max_size())),
                                   [self = Self()](beast::error_code ec, std::size_t n) {
                                       if (ec || self->phase_ == Phase::Closed) {
                                           self->Close();
                                           return;
                                       }
                                       self->buffer_.commit(n);
                                       self->AwaitFirstBytes();
                                   });
        });
    }

    // A client may send an empty line before a request line (after the body
    // of the one before, say): a few are ignored. True when the buffer holds
    // the start of a request.
    bool SkipEmptyLines() {
        const auto* data = static_cast<const char*>(buffer_.data().data());
        const std::size_t size = buffer_.size();
        std::size_t skip = 0;
        while (emptyLines_ < kMaxEmptyLines) {
            if (size - skip >= 2 && data[skip] == '\r' && data[skip + 1] == '\n') {
                skip += 2;
            } else if (size - skip >= 1 && data[skip] == '\n') {
                skip += 1;
            } else {
                break;
            }
            ++emptyLines_;
        }
        buffer_.consume(skip);
        // A lone CR may be the start of one more empty line.
        const bool partial = buffer_.size() == 1 && emptyLines_ < kMaxEmptyLines &&
                             *static_cast<const char*>(buffer_.data().data()) == '\r';
        return buffer_.size() > 0 && !partial;
    }

    void ReadHeader() {
        phase_ = Phase::Receiving;
        started_ = Clock::now();
        Arm(core_.limits.requestSeconds);
        method_.clear();
        target_.clear();
        path_.clear();
        parser_.emplace(core_.limits.maxHeaderBytes, core_.limits.maxHeaderFields,
                        core_.limits.maxBodyBytes);
        WithStream([&](auto& stream) {
            http::async_read_header(
                stream, buffer_, *parser_,
                [self = Self()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
        });
    }

    void OnHeader(beast::error_code ec) {
        if (ec) {
            RefuseRead(ec);
            return;
        }
        HttpRequest& request = parser_->request();
        // A compressed body would be expanded beyond what its bytes on the wire say.
        if (!request.Header("Content-Encoding").empty()) {
            Refuse(415, "Content-Encoding is not accepted");
            return;
        }
        if (!parser_->is_done() && parser_->version() >= 11 &&
            IsExpectContinue(request.Header("Expect"))) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            WithStream([&](auto& stream) {
                asio::async_write(stream, asio::buffer(kContinue),
                                  [self = Self()](beast::error_code ec, std::size_t) {
                                      if (ec || self->phase_ == Phase::Closed) {
                                          self->Close();
                                          return;
                                      }
                                      self->ReadBody();
                                  });
            });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        if (parser_->is_done()) {
            OnRequest();
            return;
        }
        WithStream([&](auto& stream) {
            http::async_read(stream, buffer_, *parser_,
                             [self = Self()](beast::error_code ec, std::size_t) {
                                 if (ec) {
                                     self->RefuseRead(ec);
                                     return;
                                 }
                                 self->OnRequest();
                             });
        });
    }

    void RefuseRead(beast::error_code ec) {
        if (timedOut_) {
            Refuse(408, "Request timeout");
        } else if (phase_ == Phase::Closed || ec == asio::error::operation_aborted ||
                   ec == http::error::end_of_stream || ec == asio::error::eof ||
                   ec == asio::error::connection_reset || ec == http::error::partial_message) {
            Close();  // the client went, or we are stopping
        } else if (parser_->refusal() != 0) {
            Refuse(parser_->refusal(), parser_->refusalText());
        } else if (ec == http::error::header_limit || ec == http::error::buffer_overflow ||
                   parser_->tooManyFields()) {
            Refuse(431, "Request header too large");
        } else if (ec == http::error::body_limit) {
            Refuse(413, "Request body too large");
        } else {
            Refuse(400, "Bad request");
        }
    }

    void Refuse(int status, const std::string& message) {
        if (parser_ && method_.empty()) {
            method_ = parser_->request().method;
            target_ = parser_->request().target;
            path_ = parser_->request().path;
        }
        FrontResponse response;
        response.status = status;
        response.body = ErrorBody(status, message);
        keepAlive_ = false;
        linger_ = true;
        Write(std::move(response));
    }

    void OnRequest() {
        // No deadline while the handler runs: a timeout now finds the phase
        // and does nothing.
        phase_ = Phase::Handling;
        ++served_;
        keepAlive_ = parser_->keep_alive();
        HttpRequest request = std::move(parser_->request());
        request.remoteAddress = address_;
        method_ = request.method;
        target_ = request.target;
        path_ = request.path;
        if (core_.quick) {
            std::optional<FrontResponse> answer;
            try {
                answer = core_.quick(request);
            } catch (const std::exception& error) {
                Log().error("{} {}: {}", request.method, request.path, error.what());
                answer.emplace();
                answer->status = 500;
                answer->body = ErrorBody(500, "Internal error");
            }
            if (answer) {
                Write(std::move(*answer));
                return;
            }
        }
        asio::post(core_.workers, [self = Self(), request = std::move(request)]() mutable {
            FrontResponse response;
            try {
                response = self->core_.handler(request);
            } catch (const std::exception& error) {
                Log().error("{} {}: {}", request.method, request.path, error.what());
                response.status = 500;
                response.body = ErrorBody(500, "Internal error");
            }
            asio::post(self->executor(), [self, response = std::move(response)]() mutable {
                self->Write(std::move(response));
            });
        });
    }

    void Write(FrontResponse response) {
        if (phase_ == Phase::Closed) {
            return;
        }
        phase_ = Phase::Writing;
        Arm(core_.limits.requestSeconds);
        const bool keep = keepAlive_ && !stopping_ &&
                          !(core_.limits.requestsPerConnection > 0 &&
                            served_ >= core_.limits.requestsPerConnection);
        const int version = parser_ ? parser_->version() : 11;
        auto message = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(response.status), version);
        message->set(http::field::content_type, response.contentType);
        // Added, not set: a field may come twice (two cookies are two Set-Cookie fields).
        for (const auto& [name, value] : response.headers) {
            message->insert(name, value);
        }
        message->body() = std::move(response.body);
        message->keep_alive(keep);
        message->prepare_payload();
        if (method_ == "HEAD") {
            // The length of the answer a GET would get, and no body: a body
            // here would be read as the start of the next answer.
            message->body().clear();
        }
        WithStream([&](auto& stream) {
            http::async_write(
                stream, *message,
                [self = Self(), message, keep](beast::error_code ec, std::size_t bytes) {
                    self->Answered(message->result_int(), bytes);
                    const bool open = !ec && self->phase_ != Phase::Closed;
                    if (open && keep) {
                        self->WaitForRequest();
                    } else if (open && self->linger_) {
                        self->Linger();
                    } else {
                        self->Close();
                    }
                });
        });
    }

    void Answered(unsigned status, std::size_t bytes) {
        const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
        core_.Answered({method_.empty() ? std::string_view("-") : std::string_view(method_), path_,
                        static_cast<int>(status), seconds},
                       address_, bytes, target_);
    }

    void Linger() {
        phase_ = Phase::Lingering;
        Arm(kLingerTime);
        beast::error_code ignored;
        Socket().shutdown(tcp::socket::shutdown_send, ignored);
        drain_ = std::make_unique<std::array<char, 4096>>();
        Drain();
    }

    void Drain() {
        Socket().async_read_some(
            asio::buffer(*drain_), [self = Self()](beast::error_code ec, std::size_t n) {
                self->drained_ += n;
                if (ec || self->phase_ == Phase::Closed || self->drained_ > kLingerBytes) {
                    self->Close();
                    return;
                }
                self->Drain();
            });
    }

    tcp::socket socket_;  // moved into tls_ at the first byte of a TLS connection
    std::optional<TlsStream> tls_;
    // While `aside_`, tls_ belongs to the handshake strand; handshaking_ is
    // read and written on whichever strand runs the handshake.
    std::optional<asio::strand<asio::thread_pool::executor_type>> handshakeStrand_;
    bool aside_ = false;
    bool handshaking_ = false;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
    std::string method_, target_, path_;  // of the request being answered, for the log
    Phase phase_ = Phase::Idle;
    std::uint64_t timerGeneration_ = 0;
    Clock::time_point deadline_;
    bool timerWaiting_ = false;
    Clock::time_point started_ = Clock::now();
    int served_ = 0;
    int emptyLines_ = 0;
    bool keepAlive_ = false;
    bool stopping_ = false;
    bool timedOut_ = false;
    bool linger_ = false;
    // Only a refused request lingers: a buffer for every connection would
    // double what a silent one costs.
    std::unique_ptr<std::array<char, 4096>> drain_;
    std::size_t drained_ = 0;
};

// A connection beyond a limit: answered 503 at once and closed.
class RefusedConnection : public std::enable_shared_from_this<RefusedConnection> {
  public:
    RefusedConnection(FrontCore& core, tcp::socket socket)
        : core_(core), socket_(std::move(socket)), timer_(socket_.get_executor()) {
        ++core_.refusedInFlight;
    }
    ~RefusedConnection() { --core_.refusedInFlight; }

    void Start() {
        const std::string body = ErrorBody(503, "Too many connections");
        text_ =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: "
            "application/json\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        timer_.expires_after(kLingerTime);
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) {
                self->Close();
            }
        });
        asio::async_write(socket_, asio::buffer(text_),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) {
                                  self->Close();
                                  return;
                              }
                              beast::error_code ignored;
                              self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
                              self->Drain();
                          });
    }

  private:
    void Drain() {
        socket_.async_read_some(asio::buffer(drain_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec) {
                                        self->Close();
                                        return;
                                    }
                                    self->Drain();
                                });
    }
    void Close() {
        timer_.cancel();
        beast::error_code ignored;
        socket_.close(ignored);
    }

    FrontCore& core_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    std::string text_;
    std::array<char, 1024> drain_{};
};

void FrontCore::Accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) {
            return;
        }
        if (ec) {
            // Out of descriptors, most likely: try again shortly instead of spinning.
            Log().warn("accept failed: {}", ec.message());
            acceptRetry.expires_after(kAcceptRetry);
            acceptRetry.async_wait([this](beast::error_code waited) {
                if (!waited) {
                    Accept();
                }
            });
            return;
        }
        OnAccepted(std::move(socket));
        Accept();
    });
}

void FrontCore::Answered(const HttpFront::Answered& answer, const std::string& address,
                         std::size_t bytes, const std::string& target) {
    if (observer) {
        observer(answer);
    }
    if (accessLog->Enabled()) {
        accessLog->Write(fmt::format(
            "{} {} {} {} {} {} {:.1f}ms", TimeText::Iso(ToMillis(std::chrono::system_clock::now())),
            address, answer.method, target.empty() ? "-" : HttpRequest::LoggedTarget(target),
            answer.status, bytes, answer.seconds * 1000));
    }
}

// The allocator keeps what a crowd of connections freed for later use by
// the same threads; after a crowd has gone, it is given back to the system.
void FrontCore::TrimNowAndThen() {
    trimCheck.expires_after(kTrimCheck);
    trimCheck.async_wait([this](beast::error_code ec) {
        if (ec) {
            return;
        }
        if (closesSinceTrim.load() >= kClosesBeforeTrim) {
            closesSinceTrim = 0;
            malloc_trim(0);
        }
        TrimNowAndThen();
    });
}

void FrontCore::OnAccepted(tcp::socket socket) {
    beast::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    if (ec) {
        return;
    }
    // Answers go out in several writes; without this, delayed ACKs stall each one.
    socket.set_option(tcp::no_delay(true), ec);
    const std::string address = AddressText(peer.address());
    if (!Admit(address)) {
        ++refused;
        if (static_cast<std::size_t>(refusedInFlight.load()) < limits.maxRefusedInFlight) {
            std::make_shared<RefusedConnection>(*this, std::move(socket))->Start();
        }
        return;
    }
    std::shared_ptr<SessionBase> session;
    if (ssl) {
        session = std::make_shared<Session<true>>(*this, address, std::move(socket));
    } else {
        session = std::make_shared<Session<false>>(*this, address, std::move(socket));
    }
    Register(session);
    asio::post(session->executor(), [session] { session->Start(); });
}

bool FrontCore::Admit(const std::string& address) {
    std::lock_guard lock(mutex);
    if (stopRequested || open >= limits.maxConnections ||
        perAddress[address] >= limits.maxConnectionsPerAddress) {
        if (perAddress[address] == 0) {
            perAddress.erase(address);
        }
        return false;
    }
    ++open;
    openNow = open;
    ++perAddress[address];
    return true;
}

void FrontCore::Register(const std::shared_ptr<SessionBase>& session) {
    std::lock_guard lock(mutex);
    sessions.emplace(session.get(), session);
}

void FrontCore::HandshakeAside(int change) {
    std::lock_guard lock(mutex);
    handshakesAside += change;
    if (handshakesAside == 0) {
        changed.notify_all();
    }
}

void FrontCore::Release(SessionBase* session, const std::string& address) {
    std::lock_guard lock(mutex);
    sessions.erase(session);
    --open;
    openNow = open;
    ++closesSinceTrim;
    if (--perAddress[address] == 0) {
        perAddress.erase(address);
    }
    changed.notify_all();
}

template <class Work>
void FrontCore::ForEachSession(Work work) {
    std::vector<std::shared_ptr<SessionBase>> live;
    {
        std::lock_guard lock(mutex);
        for (const auto& [raw, weak] : sessions) {
            if (auto session = weak.lock()) {
                live.push_back(std::move(session));
            }
        }
    }
    for (auto& session : live) {
        asio::post(session->executor(), [session, work] { work(*session); });
    }
}

HttpFront::HttpFront(Handler handler, const FrontLimits& limits, const TlsFiles& tls)
    : core_(std::make_unique<FrontCore>(std::move(handler), limits, tls)) {
    core_->accessLog = std::make_shared<AccessLog>();
}

void HttpFront::SetQuickHandler(QuickHandler quick) { core_->quick = std::move(quick); }

void HttpFront::SetAnswerObserver(AnswerObserver observer) {
    core_->observer = std::move(observer);
}

void HttpFront::SetAccessLog(std::shared_ptr<AccessLog> log) { core_->accessLog = std::move(log); }

std::size_t HttpFront::OpenConnections() const { return core_->openNow.load(); }

std::uint64_t HttpFront::RefusedConnections() const { return core_->refused.load(); }

std::size_t HttpFront::TlsStates() const { return core_->tlsStates.load(); }

HttpFront::~HttpFront() {
    Stop();
    core_->workers.join();
    if (core_->handshakes) {
        core_->handshakes->join();
    }
}

int HttpFront::Bind(const std::string& host, int port) {
    beast::error_code ec;
    const asio::ip::address address = host == "localhost"
                                          ? asio::ip::address(asio::ip::address_v4::loopback())
                                          : asio::ip::make_address(host, ec);
    const std::string shown =
        (address.is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(port);
    if (ec) {
        throw std::runtime_error("not an IP address: " + host);
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto& acceptor = core_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (ec) {
        throw std::runtime_error("cannot listen on " + shown + ": " + ec.message());
    }
    // Restarts may bind over connections still in TIME_WAIT; SO_REUSEPORT is
    // never set, so a second server on this port fails here instead of
    // sharing the traffic.
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    acceptor.bind(endpoint, ec);
    if (ec == asio::error::address_in_use) {
        throw std::runtime_error(shown + " is in use: is another server running?");
    }
    if (ec) {
        throw std::runtime_error("cannot listen on " + shown + ": " + ec.message());
    }
    core_->backlog = SystemBacklog();
    acceptor.listen(core_->backlog, ec);
    if (ec) {
        throw std::runtime_error("cannot listen on " + shown + ": " + ec.message());
    }
    return acceptor.local_endpoint().port();
}

bool HttpFront::Listen() {
    {
        std::lock_guard lock(core_->mutex);
        if (core_->stopRequested) {
            return true;
        }
        if (!core_->acceptor.is_open()) {
            return false;
        }
        core_->running = true;
        core_->keepRunning.emplace(core_->io.get_executor());
    }
    asio::post(core_->acceptor.get_executor(), [core = core_.get()] {
        core->Accept();
        core->TrimNowAndThen();
    });
    bool failed = false;
    auto run = [this, &failed] {
        for (;;) {
            try {
                core_->io.run();
                return;
            } catch (const std::exception& error) {
                Log().error("HTTP front: {}", error.what());
                failed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < core_->limits.ioThreads; ++i) {
        threads.emplace_back(run);
    }
    run();
    for (auto& thread : threads) {
        thread.join();
    }
    {
        std::lock_guard lock(core_->mutex);
        core_->running = false;
    }
    return !failed;
}

void HttpFront::Stop() {
    FrontCore& core = *core_;
    {
        std::lock_guard lock(core.mutex);
        if (core.stopRequested) {
            return;
        }
        core.stopRequested = true;
        if (!core.running) {
            beast::error_code ignored;
            core.acceptor.close(ignored);
            return;
        }
    }
    // Waits for the close itself: a listening socket left open after Stop()
    // would take connections that nothing ever answers.
    std::promise<void> closed;
    asio::post(core.acceptor.get_executor(), [&core, &closed] {
        beast::error_code ignored;
        core.acceptor.close(ignored);
        core.acceptRetry.cancel();
        core.trimCheck.cancel();
        closed.set_value();
    });
    closed.get_future().wait();
    core.ForEachSession([](SessionBase& session) { session.StopGracefully(); });
    {
        std::unique_lock lock(core.mutex);
        if (!core.changed.wait_for(lock, std::chrono::seconds(core.limits.stopSeconds),
                                   [&] { return core.sessions.empty(); })) {
            Log().warn("stop deadline passed: closing {} connections", core.sessions.size());
        }
    }
    core.ForEachSession([](SessionBase& session) { session.Close(); });
    {
        // Time for the closes just posted to run; a connection whose handler
        // is still busy is closed when the io context goes.
        std::unique_lock lock(core.mutex);
        core.changed.wait_for(lock, std::chrono::milliseconds(200),
                              [&] { return core.sessions.empty(); });
        // Each was aborted by its close above and ends within a step of
        // its engine; one left in flight would hold the io context's work
        // in the handshake pool, and that pool's in the io context.
        core.changed.wait(lock, [&] { return core.handshakesAside == 0; });
    }
    core.keepRunning.reset();
    core.io.stop();
    core.accessLog->Flush();
}

bool HttpFront::IsTls() const { return core_->ssl.has_value(); }

bool HttpFront::IsRunning() const {
    std::lock_guard lock(core_->mutex);
    return core_->running;
}

int HttpFront::Backlog() const { return core_->backlog; }

const FrontLimits& HttpFront::limits() const { return core_->limits; }

}  // namespace citydrive::server
