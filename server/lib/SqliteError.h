#pragma once
#include <stdexcept>
#include <string>

namespace citydrive::server {

class SqliteError : public std::runtime_error {
  public:
    explicit SqliteError(const std::string& what, int code = 0)
        : std::runtime_error("sqlite: " + what), code_(code) {}
    // The extended result code, 0 when unknown.
    int code() const { return code_; }
    bool IsConstraint() const { return (code_ & 0xff) == 19; }  // SQLITE_CONSTRAINT

  private:
    int code_;
};

}  // namespace citydrive::server
