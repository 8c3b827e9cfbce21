#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace citydrive::testing {

// A loopback listener that takes one connection, keeps the request head
// byte for byte (headers exactly as sent, empty values included) and answers
// 200 with an empty JSON object.
class RawHttpCapture {
  public:
    RawHttpCapture();
    ~RawHttpCapture();
    RawHttpCapture(const RawHttpCapture&) = delete;
    RawHttpCapture& operator=(const RawHttpCapture&) = delete;

    std::string Url(const std::string& path) const;
    // The request line and headers; empty until a request arrived.
    std::string Head() const;

  private:
    void Serve();

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string head_;
};

}  // namespace citydrive::testing
