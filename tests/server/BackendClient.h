#pragma once
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "service/EmbeddedServer.h"

namespace citydrive::server::testing {

// A clock the test moves by hand; the server reads it for expiry and for
// the future-timestamp check.
class ManualClock {
  public:
    ServerClock AsServerClock() {
        return [this] {
            return std::chrono::system_clock::time_point(
                std::chrono::milliseconds(nowMs_.fetch_add(stepMs_.load())));
        };
    }
    std::int64_t NowMs() const { return nowMs_.load(); }
    void Advance(std::chrono::milliseconds by) { nowMs_ += by.count(); }
    // From now on every reading of the server's moves the clock on by `step`,
    // so that time passes while requests wait in the server's queues.
    void AdvanceOnEveryReading(std::chrono::milliseconds step) { stepMs_ = step.count(); }

  private:
    std::atomic<std::int64_t> stepMs_{0};
    std::atomic<std::int64_t> nowMs_{std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count()};
};

struct Reply {
    int status = 0;  // 0: no answer at all
    std::string body;
    std::string date;  // the Date header
    nlohmann::ordered_json Json() const { return nlohmann::ordered_json::parse(body); }
};

// Speaks to a running backend over loopback HTTP, as the game does.
class BackendClient {
  public:
    BackendClient(const EmbeddedServer& server);

    Reply Get(const std::string& path, const std::string& jwt = "") const;
    Reply Post(const std::string& path, const std::string& body, const std::string& jwt = "") const;
    Reply Put(const std::string& path, const std::string& body, const std::string& jwt = "") const;

    // Registers and returns the login token; fails the test when refused.
    std::string Register(const std::string& email, const std::string& password = "Secret#123",
                         const std::string& referredBy = "") const;

    // Bodies signed exactly as the game signs them.
    nlohmann::ordered_json ScoreBody(std::int32_t score, const std::string& type,
                                     std::int64_t timestampMs) const;
    nlohmann::ordered_json WithdrawBody(const std::string& address, std::int32_t amount,
                                        const std::string& symbol, std::int64_t timestampMs) const;
    std::int64_t Total(const std::string& jwt) const;

  private:
    std::string host_;
    int port_;
    std::string privateKey_;
};

}  // namespace citydrive::server::testing
