#pragma once
#include <memory>
#include <string>
#include <vector>

namespace citydrive::testing {

// Captures the debug log for the life of the object, at every level.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool Contains(const std::string& fragment) const;
    std::string Joined() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace citydrive::testing
